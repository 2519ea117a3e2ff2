// The card format reminder and its period.
// A screen of the system setup list editing a working copy: the right
// header button saves it, the left one discards it. While the reminder is
// off its period cannot be changed.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

class RVXButton;
class UIMenu;
class UISetup;

class UISetupAlarm : public UIBase {
public:
    // Calendar-day changes offered between reminders.
    static const int m_days[4];

    UISetupAlarm();
    ~UISetupAlarm() override;
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnDraw() override;
    void OnChangeLanguage() override;
    void OnSdInsert() override;
    void OnPrev(RVXButton* button);
    void OnSave(RVXButton* button);
    void OnAlarmOn(RVXButton* button);
    void OnAlarmOff(RVXButton* button);
    void OnDaysDown(RVXButton* button);
    void OnDaysUp(RVXButton* button);

    // The working copy.
    bool IsOn() const { return m_on; }
    int GetDays() const { return m_days[m_index]; }

private:
    void Load();
    void AddControls();
    void SetAlarm(bool on);

    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
    bool m_on = true;
    int m_index = 0;
    RVXButton* m_onButton = nullptr;
    RVXButton* m_offButton = nullptr;
    RVXButton* m_arrows[2] = {};
    unsigned m_bar = 0xFFFF;
};
