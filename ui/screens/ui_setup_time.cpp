/*
 * Shows the board's date and time in six labels and lets the user set them with twelve arrows.
 * OnInit reads the clock, builds the labels and arrows, and starts a refresh timer that rereads
 * the clock. The first arrow touch stops that timer for the rest of the showing, and a held arrow
 * steps its value on the ticks of a second timer. m_values is the state that both timers and the
 * arrows share, and ShowValues copies it into the labels. OnSave turns m_values into a time for
 * the hardware and system clocks and returns to the setup list.
 */
#include "ui_setup_time.h"

#include "ui_devices.h"
#include "ui_popup.h"
#include "ui_screen_parts.h"
#include "ui_setup.h"

#include "board.h"
#include "rvx_label.h"

#include <cstdio>
#include <cstring>

// Defaults to the board's clock; SetClock can replace it, and ReadClock falls back to board_time
// when it is null.
time_t (*UISetupTime::m_clock)() = board_time;

namespace {

// The theme buttons of the arrows: even index down, odd index up, by field.
const char* const kArrowNames[2 * UISetupTime::FIELDS] = {"TimeYearDown", "TimeYearUp", "TimeMonthDown",
    "TimeMonthUp", "TimeDayDown", "TimeDayUp", "TimeHourDown", "TimeHourUp", "TimeMinDown", "TimeMinUp", "TimeSecDown",
    "TimeSecUp"};
// Label places after the year's theme rectangle.
const int kLabelX[UISetupTime::FIELDS] = {0, 125, 191, 268, 333, 398};

// Any value below low gives high and any value above high gives low: with 1..12, 13 gives 1 and 0
// gives 12.
int Wrap(int value, int low, int high)
{
    if (value < low)
        return high;
    if (value > high)
        return low;
    return value;
}

}  // namespace

UISetupTime::UISetupTime() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Time");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg_time.bmp");
}

int UISetupTime::StepValue(FIELD field, int value, int delta)
{
    const int next = value + delta;
    switch (field) {
    case YEAR:
        if (next < 2000)
            return 2035;
        if (next > 2035)
            return 2012;
        return next;
    case MONTH: return Wrap(next, 1, 12);
    case DAY: return Wrap(next, 1, 31);
    case HOUR: return Wrap(next, 0, 23);
    case MINUTE:
    case SECOND: return Wrap(next, 0, 59);
    default: return value;
    }
}

const char* UISetupTime::GetText(FIELD field) const
{
    return m_labels[field] ? m_labels[field]->GetText() : "";
}

void UISetupTime::ReadClock()
{
    time_t now = m_clock ? m_clock() : board_time();
    struct tm local {};
    // localtime_r counts tm_year from 1900 and tm_mon from 0, hence the offsets: March 2024 is
    // tm_year 124, tm_mon 2.
    localtime_r(&now, &local);
    m_values[YEAR] = local.tm_year + 1900;
    m_values[MONTH] = local.tm_mon + 1;
    m_values[DAY] = local.tm_mday;
    m_values[HOUR] = local.tm_hour;
    m_values[MINUTE] = local.tm_min;
    m_values[SECOND] = local.tm_sec;
}

void UISetupTime::ShowValues()
{
    for (int i = 0; i < FIELDS; ++i) {
        if (!m_labels[i])
            continue;
        char text[16];
        std::snprintf(text, sizeof text, "%02d", i == YEAR ? m_values[i] - 2000 : m_values[i]);
        // Labels whose text has not changed are skipped, so each refresh tick repaints only the
        // fields that moved.
        if (std::strcmp(text, m_labels[i]->GetText()) == 0)
            continue;
        m_labels[i]->SetText(text);
        m_labels[i]->Redraw(false);
    }
}

void UISetupTime::AddControls()
{
    int size = GetThemeSize("setupTime");
    if (size > 0)
        SetFontSize(size);
    UIAddTitle(this, "LblTitle2Btn", "SetupItem4", "/usr/res/images/head_2btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupTime::OnPrev));
    UIAddThemeButton(this, "HeadRightSetup", nullptr, this, UIHandler(&UISetupTime::OnSave));
    static const char* const names[FIELDS] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};
    for (int i = 0; i < FIELDS; ++i) {
        // Only the year takes its place and image from the theme; the other five labels sit at
        // kLabelX on a fixed row.
        RVXRect rect = i == YEAR ? GetThemeRect("TimeYear") : RVXRect(kLabelX[i], 142, 49, 63);
        const char* image = i == YEAR ? GetThemePath("TimeYear") : "/usr/res/images/bar_2.bmp";
        RVXLabel* label = new RVXLabel(this, rect, "", image ? image : "/usr/res/images/bar_2.bmp", "default");
        label->SetName(names[i]);
        if (size > 0)
            label->SetFontSize(size);
        label->SetTextColor(GetThemeColor("TextColor"));
        label->SetTextRect(0, 0, rect.width, rect.height);
        label->SetTextAlign(static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
        m_labels[i] = label;
    }
    for (int i = 0; i < 2 * FIELDS; ++i) {
        // No click handler is set: the arrows act on touch down, up and motion so that holding one
        // can repeat.
        RVXButton* arrow = UIAddThemeButton(this, kArrowNames[i], nullptr, this, nullptr);
        arrow->RegTouchDownHandler(this, UIHandler(&UISetupTime::OnArrowDown));
        arrow->RegTouchUpHandler(this, UIHandler(&UISetupTime::OnArrowUp));
        arrow->RegTouchMotionHandler(this, static_cast<RVXButton::MotionHandler>(&UISetupTime::OnArrowMotion));
        // m_arrows keeps the kArrowNames order, so index 2*field is down and 2*field+1 is up;
        // OnArrowDown finds a button's index here.
        m_arrows[i] = arrow;
    }
    ShowValues();
}

void UISetupTime::OnInit()
{
    ReadClock();
    AddControls();
    m_refreshTimer = SetTimer(kRefreshMs, false);
    UIBase::OnInit();
}

void UISetupTime::OnHide()
{
    // Both timers stop before the children go, so no tick steps or shows values after the labels
    // are removed.
    StopRepeat();
    if (m_refreshTimer) {
        KillTimer(m_refreshTimer);
        m_refreshTimer = 0;
    }
    RemoveAllChilds();
    for (RVXLabel*& label : m_labels)
        label = nullptr;
    for (RVXButton*& arrow : m_arrows)
        arrow = nullptr;
    UIBase::OnHide();
}

void UISetupTime::OnChangeLanguage()
{
    if (IsVisible()) {
        StopRepeat();
        RemoveAllChilds();
        for (RVXLabel*& label : m_labels)
            label = nullptr;
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

bool UISetupTime::OnTimer(unsigned timerId)
{
    // 0 stands for no timer, so it must not match a cleared m_refreshTimer or m_repeatTimer.
    if (timerId == 0)
        return false;
    if (timerId == m_refreshTimer) {
        ReadClock();
        ShowValues();
        return true;
    }
    if (timerId == m_repeatTimer) {
        ApplyStep();
        return true;
    }
    return false;
}

void UISetupTime::ApplyStep()
{
    if (m_repeatArrow < 0)
        return;
    // The index splits into field and direction: arrow 7 is HOUR (7 / 2 = 3), and it steps up
    // because 7 is odd.
    FIELD field = static_cast<FIELD>(m_repeatArrow / 2);
    m_values[field] = StepValue(field, m_values[field], m_repeatArrow % 2 ? +1 : -1);
    ShowValues();
}

void UISetupTime::StopRepeat()
{
    if (m_repeatTimer) {
        KillTimer(m_repeatTimer);
        m_repeatTimer = 0;
    }
    // -1 marks that no arrow is held, which turns ApplyStep into a no-op.
    m_repeatArrow = -1;
}

// The first touch on an arrow ends the clock's refresh for this showing:
// from then on the values are the user's.
void UISetupTime::OnArrowDown(RVXButton* button)
{
    int index = -1;
    for (int i = 0; i < 2 * FIELDS; ++i)
        if (m_arrows[i] == button)
            index = i;
    // A touch on a button that is not in m_arrows is ignored.
    if (index < 0)
        return;
    if (m_refreshTimer) {
        KillTimer(m_refreshTimer);
        m_refreshTimer = 0;
    }
    StopRepeat();
    m_repeatArrow = index;
    // One step is taken at once on touch down; the repeat timer then steps again until StopRepeat
    // kills it on release or when the finger leaves the arrow.
    ApplyStep();
    m_repeatTimer = SetTimer(kRepeatMs, false);
}

void UISetupTime::OnArrowUp(RVXButton*) { StopRepeat(); }

void UISetupTime::OnArrowMotion(RVXButton* button, int x, int y)
{
    // Sliding the finger off the arrow ends the repeat, just as lifting it does.
    if (button && !button->Contains(x, y))
        StopRepeat();
}

// The values as they are go to mktime, which also settles a day the month
// does not have (31 February is 3 March); both clocks get that time.
void UISetupTime::OnSave(RVXButton*)
{
    StopRepeat();
    struct tm wanted {};
    wanted.tm_year = m_values[YEAR] - 1900;
    wanted.tm_mon = m_values[MONTH] - 1;
    wanted.tm_mday = m_values[DAY];
    wanted.tm_hour = m_values[HOUR];
    wanted.tm_min = m_values[MINUTE];
    wanted.tm_sec = m_values[SECOND];
    // The wanted time is taken as having no daylight saving.
    wanted.tm_isdst = 0;
    // mktime reads the fields as local time and normalizes them in place, so RtcSetTime receives
    // the settled fields.
    time_t when = mktime(&wanted);
    if (when == static_cast<time_t>(-1)) {
        std::fprintf(stderr, "%s: Can't convert the time!\n", "OnSave");
    } else {
        RtcSetTime(&wanted);
        struct timeval now {};
        now.tv_sec = when;
        if (board_settimeofday(&now) != 0)
            std::fprintf(stderr, "%s: Can't set the system time!\n", "OnSave");
    }
    // The confirmation closes by itself after 3000 ms, and RunModal waits for it before the screen
    // returns to the list.
    UIPopup popup(nullptr, 57, 38, GetThemeString("TimeSetOK"), nullptr, UIPopup::STYLE_OK, 3000);
    popup.Show();
    popup.RunModal();
    UIGoTo(this, m_setupObj);
}

void UISetupTime::OnPrev(RVXButton*)
{
    StopRepeat();
    UIGoTo(this, m_setupObj);
}
