// Setting the date and time of the board's clocks.
// A screen of the system setup list: six values shown from the system clock
// until an arrow is touched, then edited (an arrow held down repeats its
// step); saving sets the hardware clock and the system clock.
//
// Thread contract: the UI's main thread.
#pragma once

#include "ui_base.h"

#include <ctime>

class RVXButton;
class RVXLabel;
class UIMenu;
class UISetup;

class UISetupTime : public UIBase {
public:
    // The six values, in the order of the labels.
    enum FIELD { YEAR = 0, MONTH, DAY, HOUR, MINUTE, SECOND, FIELDS };
    static constexpr unsigned kRefreshMs = 500;
    static constexpr unsigned kRepeatMs = 400;

    UISetupTime();
    // The wall clock the values are read from (the board's by default).
    static void SetClock(time_t (*clock)()) { m_clock = clock; }
    void SetMenuObj(UIMenu* target) { m_menuObj = target; }
    void SetSetupSystemObj(UISetup* target) { m_setupObj = target; }

    void OnInit() override;
    void OnHide() override;
    void OnChangeLanguage() override;
    bool OnTimer(unsigned timerId) override;
    void OnPrev(RVXButton* button);
    void OnSave(RVXButton* button);
    void OnArrowDown(RVXButton* button);
    void OnArrowUp(RVXButton* button);
    void OnArrowMotion(RVXButton* button, int x, int y);

    // One step of a value with its wrap-around: year 2000..2035 (up beyond
    // 2035 gives 2012), month 1..12, day 1..31, hour 0..23, minute and
    // second 0..59.
    static int StepValue(FIELD field, int value, int delta);
    int GetValue(FIELD field) const { return m_values[field]; }
    // The text of a label: two digits, the year without its century.
    const char* GetText(FIELD field) const;

private:
    void AddControls();
    void ReadClock();
    void ShowValues();
    void ApplyStep();
    void StopRepeat();

    UIMenu* m_menuObj = nullptr;
    UISetup* m_setupObj = nullptr;
    int m_values[FIELDS] = {2000, 1, 1, 0, 0, 0};
    RVXLabel* m_labels[FIELDS] = {};
    RVXButton* m_arrows[2 * FIELDS] = {};
    unsigned m_refreshTimer = 0;
    unsigned m_repeatTimer = 0;
    int m_repeatArrow = -1;
    static time_t (*m_clock)();
};
