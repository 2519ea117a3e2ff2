// The safeguard chooser: the temperature or the car-battery safeguard.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISafeGuardTemp;
class UISafeGuardVolt;

class UISafeGuardMode : public UIBase {
public:
    UISafeGuardMode();
    // Call the setters before the screen is shown, because each button passes its target as it
    // stands when touched.
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSafeTempObj(UISafeGuardTemp* target) { m_tempObj = target; }
    void SetSafeVoltObj(UISafeGuardVolt* target) { m_voltObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    void OnPrev(RVXButton* button);
    void OnTemp(RVXButton* button);
    void OnVolt(RVXButton* button);

private:
    void AddControls();

    // The screen only passes these pointers to UIGoTo and never deletes them.
    UIMenu* m_menuObj = nullptr;
    UISafeGuardTemp* m_tempObj = nullptr;
    UISafeGuardVolt* m_voltObj = nullptr;
};
