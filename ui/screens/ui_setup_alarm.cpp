/*
 * Edits the format reminder as a working copy (m_on, m_index) loaded from the shared setup record.
 * OnSave writes it back and calls SetupSave; OnPrev discards it, and both return to the setup
 * list. OnInit loads the record and the bar picture, then builds the controls. OnHide removes the
 * controls and clears the pointers that SetAlarm uses. SetAlarm keeps the period arrows working
 * only while the reminder is on, and each period change redraws only the value bar.
 */
#include "ui_setup_alarm.h"

#include "ui_screen_parts.h"
#include "ui_setting_parts.h"
#include "ui_setup.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

#include <cstdio>

// The arrow handlers keep m_index within 0..3, so GetDays reads only these four entries.
const int UISetupAlarm::m_days[4] = {7, 10, 15, 20};

namespace {

constexpr int kSwitchY = 100;
constexpr int kDaysY = 184;

}  // namespace

UISetupAlarm::UISetupAlarm() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SetupAlarm");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

UISetupAlarm::~UISetupAlarm()
{
    // Both 0xFFFF (never loaded) and 0 count as no image, so only a loaded bar is freed.
    if (m_bar != 0xFFFF && m_bar != 0)
        RVXApp::FreeImage(m_bar);
}

void UISetupAlarm::Load()
{
    // With no setup record the working copy keeps its current values; at first that is on, index
    // 0, which is 7 days.
    if (!g_pBbSetupInst)
        return;
    m_on = g_pBbSetupInst->formatReminder != 0;
    m_index = UITableIndex(m_days, 4, g_pBbSetupInst->formatReminderDays);
}

void UISetupAlarm::AddControls()
{
    int size = GetThemeSize("setupAlarm");
    if (size > 0)
        SetFontSize(size);
    RVXLabel* title = UIAddTitle(this, "LblTitle2Btn", "SetupItem2", "/usr/res/images/head_2btn.bmp");
    if (int titleSize = GetThemeSize("setupAlarmTitle"))
        title->SetFontSize(titleSize);
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupAlarm::OnPrev));
    UIAddThemeButton(this, "HeadRightSetup", nullptr, this, UIHandler(&UISetupAlarm::OnSave));
    // This pair shows the chosen state in the lighter picture.
    const char* up = "/usr/res/images/button_p.bmp";
    const char* down = "/usr/res/images/button.bmp";
    m_onButton = UIAddToggle(this, 204, kSwitchY, "ButtonOn", size, this, UIHandler(&UISetupAlarm::OnAlarmOn));
    m_offButton = UIAddToggle(this, 325, kSwitchY, "ButtonOff", size, this, UIHandler(&UISetupAlarm::OnAlarmOff));
    m_onButton->LoadIcon(up, down, nullptr);
    m_offButton->LoadIcon(up, down, nullptr);
    // The arrows are created without handlers; SetAlarm hands the handlers to UIEnableArrow
    // together with the on state.
    m_arrows[0] = UIAddArrow(this, 204, kDaysY, kUIArrowLeft, this, nullptr);
    m_arrows[1] = UIAddArrow(this, 383, kDaysY, kUIArrowRight, this, nullptr);
    // This must come after the toggles and arrows exist, because SetAlarm works through their
    // pointers.
    SetAlarm(m_on);
}

void UISetupAlarm::SetAlarm(bool on)
{
    m_on = on;
    UIShowChoice(m_onButton, m_offButton, on);
    UIEnableArrow(m_arrows[0], kUIArrowLeft, on, this, UIHandler(&UISetupAlarm::OnDaysDown));
    UIEnableArrow(m_arrows[1], kUIArrowRight, on, this, UIHandler(&UISetupAlarm::OnDaysUp));
}

void UISetupAlarm::OnInit()
{
    Load();
    // The bar is loaded only once; OnHide keeps it and the destructor frees it.
    if (m_bar == 0xFFFF || m_bar == 0)
        m_bar = RVXApp::LoadImage("/usr/res/images/bar.bmp", 0);
    // Load runs first so that the SetAlarm call at the end of AddControls shows the stored state.
    AddControls();
    UIBase::OnInit();
}

void UISetupAlarm::OnHide()
{
    RemoveAllChilds();
    // These are cleared together with the removed controls, so that no pointer to a removed
    // control is left behind.
    m_onButton = m_offButton = nullptr;
    m_arrows[0] = m_arrows[1] = nullptr;
    UIBase::OnHide();
}

void UISetupAlarm::OnDraw()
{
    UIBase::OnDraw();
    UIDrawRowLabel(this, kSwitchY, "AlarmCycleSetting");
    UIDrawRowLabel(this, kDaysY, "AlarmCycle");
    const char* unit = GetThemeString("TimeDay");
    char text[64];
    // For example, index 2 gives "15 " followed by the theme's day unit; a missing unit leaves
    // only the number and the space.
    std::snprintf(text, sizeof text, "%d %s", GetDays(), unit ? unit : "");
    UIDrawBarValue(this, RVXRect(258, kDaysY, 120, 49), m_bar, text, GetThemeColor("TextColor"));
}

void UISetupAlarm::OnChangeLanguage()
{
    // Rebuilding the controls picks up the new theme's texts; AddControls ends in SetAlarm(m_on),
    // so unsaved edits are kept.
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupAlarm::OnSdInsert()
{
    UIBase::OnSdInsert();
    if (!IsVisible())
        return;
    // Re-reads the record, which drops any unsaved edit, then shows it again.
    Load();
    SetAlarm(m_on);
    Redraw(true);
}

// Switching on starts again from the saved period.
void UISetupAlarm::OnAlarmOn(RVXButton*)
{
    if (g_pBbSetupInst)
        m_index = UITableIndex(m_days, 4, g_pBbSetupInst->formatReminderDays);
    SetAlarm(true);
    GR_RECT area {258, kDaysY, 120, 49};
    Redraw(area, false);
}

void UISetupAlarm::OnAlarmOff(RVXButton*) { SetAlarm(false); }

void UISetupAlarm::OnDaysDown(RVXButton*)
{
    // The period stops at 7 days; a further left tap only redraws the bar.
    if (m_index > 0)
        --m_index;
    GR_RECT area {258, kDaysY, 120, 49};
    Redraw(area, false);
}

void UISetupAlarm::OnDaysUp(RVXButton*)
{
    // The period stops at 20 days.
    if (m_index < 3)
        ++m_index;
    GR_RECT area {258, kDaysY, 120, 49};
    Redraw(area, false);
}

void UISetupAlarm::OnSave(RVXButton*)
{
    if (g_pBbSetupInst) {
        // While the reminder is off the stored period is left as it was, so the next OnAlarmOn
        // starts again from it.
        g_pBbSetupInst->formatReminder = m_on ? 1 : 0;
        if (m_on)
            g_pBbSetupInst->formatReminderDays = GetDays();
        SetupSave();
    }
    // The screen returns to the list even when there is no record to save into.
    UIGoTo(this, m_setupObj);
}

void UISetupAlarm::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
