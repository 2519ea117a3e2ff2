// The offset of the input-voltage reading.
// A screen of the system setup list: its title under the header and the
// way back to the list.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISetup;

class UISetupVoltCalib : public UIBase {
public:
    UISetupVoltCalib();
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);

private:
    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
};
