// The temperature safeguard: in parking mode the camera powers itself down above a cut-off temperature
// and wakes below a wake-up temperature.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISafeGuardMode;

class UISafeGuardTemp : public UIBase {
public:
    UISafeGuardTemp();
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
