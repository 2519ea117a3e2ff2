// The car-battery safeguard: in parking mode the camera powers itself down below a cut-off voltage
// and wakes above a wake-up voltage (12 V or 24 V systems).
//
// The screen edits a working copy (on/off, system, both voltages in 0.1 V)
// within the bounds of the system; the right header button saves it, the
// left one discards it.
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
    ~UISafeGuardVolt() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSafeGuardModeObj(UISafeGuardMode* target) { m_safeGuardModeObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    void OnSdInsert() override;
    void OnPrev(RVXButton* button);
    void OnSave(RVXButton* button);
    void OnVoltOn(RVXButton* button);
    void OnVoltOff(RVXButton* button);
    void On12V(RVXButton* button);
    void On24V(RVXButton* button);
    void OnWakeUpDown(RVXButton* button);
    void OnWakeUpUp(RVXButton* button);
    void OnCutOffDown(RVXButton* button);
    void OnCutOffUp(RVXButton* button);

    // The working copy.
    bool IsOn() const { return m_on; }
    int GetSystem() const { return m_system; }
    int GetWakeUp() const { return m_wakeUp; }
    int GetCutOff() const { return m_cutOff; }

private:
    void Load();
    void AddControls();
    void SetSwitch(bool on);
    void SetBounds();
    void RedrawValues();

    UIMenu* m_menuObj = nullptr;
    UISafeGuardMode* m_safeGuardModeObj = nullptr;
    bool m_on = false;
    int m_system = 0;  // 0 12 V, 1 24 V
    int m_wakeUp = 0;
    int m_cutOff = 0;
    int m_wakeUpMin = 120, m_wakeUpMax = 130;
    int m_cutOffMin = 118, m_cutOffMax = 128;
    RVXButton* m_onButton = nullptr;
    RVXButton* m_offButton = nullptr;
    RVXButton* m_systemButtons[2] = {};
    RVXButton* m_arrows[4] = {};
    unsigned m_bar = 0xFFFF;
};
