// The temperature safeguard: in parking mode the camera powers itself down above a cut-off temperature
// and wakes below a wake-up temperature.
//
// The screen edits a working copy (on/off and an index into each table);
// the right header button saves it, the left one discards it.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISafeGuardMode;

class UISafeGuardTemp : public UIBase {
public:
    // Degrees Celsius offered for waking up and for cutting off.
    static const int m_onTable[9];
    static const int m_offTable[7];

    UISafeGuardTemp();
    ~UISafeGuardTemp() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSafeGuardModeObj(UISafeGuardMode* target) { m_safeGuardModeObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    void OnSdInsert() override;
    void OnPrev(RVXButton* button);
    void OnSave(RVXButton* button);
    void OnTempOn(RVXButton* button);
    void OnTempOff(RVXButton* button);
    void OnWakeUpDown(RVXButton* button);
    void OnWakeUpUp(RVXButton* button);
    void OnCutOffDown(RVXButton* button);
    void OnCutOffUp(RVXButton* button);

    // The working copy.
    bool IsOn() const { return m_on; }
    int GetWakeUp() const { return m_onTable[m_onIndex]; }
    int GetCutOff() const { return m_offTable[m_offIndex]; }

private:
    void Load();
    void AddControls();
    void SetTemperature(bool on);
    void RedrawValue(int y);

    UIMenu* m_menuObj = nullptr;
    UISafeGuardMode* m_safeGuardModeObj = nullptr;
    bool m_on = false;
    int m_onIndex = 0;
    int m_offIndex = 0;
    RVXButton* m_onButton = nullptr;
    RVXButton* m_offButton = nullptr;
    RVXButton* m_arrows[4] = {};
    unsigned m_bar = 0xFFFF;
};
