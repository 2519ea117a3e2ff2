// The car-battery safeguard: in parking mode the camera powers itself down below a cut-off voltage
// and wakes above a wake-up voltage (12 V or 24 V systems).
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISafeGuardMode;

class UISafeGuardVolt : public UIBase {
public:
    UISafeGuardVolt();
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSafeGuardModeObj(UISafeGuardMode* target) { m_safeGuardModeObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);

private:
    void AddControls();

    UIMenu* m_menuObj = nullptr;
    UISafeGuardMode* m_safeGuardModeObj = nullptr;
};
