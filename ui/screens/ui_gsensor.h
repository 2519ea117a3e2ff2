// G-sensor settings: impact sensitivity while driving and parked, and the motion-detection sensitivity.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;

class UIGsensor : public UIBase {
public:
    UIGsensor();
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);

private:
    void AddControls();

    UIMenu* m_menuObj = nullptr;
};
