/*
 * Edits the LCD-off time as an index into m_times, loaded from the setup record. The arrows step
 * the index within 0..3 and redraw only the value bar. OnSave stores the time, calls SetupSave,
 * applies it through TouchSetHibernation and returns to the list; OnPrev discards the change. The
 * bar picture is loaded once and freed in the destructor.
 */
#include "ui_setup_lcd.h"

#include "ui_devices.h"
#include "ui_screen_parts.h"
#include "ui_setting_parts.h"
#include "ui_setup.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

#include <cstdio>

// The arrow handlers keep m_index within 0..3.
const int UISetupLCD::m_times[4] = {30, 60, 180, 300};

namespace {

constexpr int kRowY = 148;

}  // namespace

UISetupLCD::UISetupLCD() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SetupLCD");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

UISetupLCD::~UISetupLCD()
{
    // Both 0xFFFF and 0 count as no image, so only a loaded bar is freed.
    if (m_bar != 0xFFFF && m_bar != 0)
        RVXApp::FreeImage(m_bar);
}

void UISetupLCD::FormatTime(int seconds, char* out, size_t size)
{
    // Up to 60 the time is shown in seconds, and above that in whole minutes: 30 gives 30 and 60
    // gives 60 with the second unit, while 180 gives 3 and 300 gives 5 with the minute unit.
    const char* unit = GetThemeString(seconds <= 60 ? "TimeSecond" : "TimeMinite");
    std::snprintf(out, size, "%d %s", seconds <= 60 ? seconds : seconds / 60, unit ? unit : "");
}

void UISetupLCD::Load()
{
    if (g_pBbSetupInst)
        m_index = UITableIndex(m_times, 4, g_pBbSetupInst->lcdOffTime);
}

void UISetupLCD::AddControls()
{
    if (int size = GetThemeSize("LCDSleep"))
        SetFontSize(size);
    RVXLabel* title = UIAddTitle(this, "LblTitle2Btn", "SetupItem1", "/usr/res/images/head_2btn.bmp");
    if (int size = GetThemeSize("LCDSleepTitle"))
        title->SetFontSize(size);
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupLCD::OnPrev));
    UIAddThemeButton(this, "HeadRightSetup", nullptr, this, UIHandler(&UISetupLCD::OnSave));
    UIAddArrow(this, 204, kRowY, kUIArrowLeft, this, UIHandler(&UISetupLCD::OnTimeDown));
    UIAddArrow(this, 383, kRowY, kUIArrowRight, this, UIHandler(&UISetupLCD::OnTimeUp));
}

void UISetupLCD::OnInit()
{
    Load();
    // The bar is loaded only on the first showing and kept across hides.
    if (m_bar == 0xFFFF || m_bar == 0)
        m_bar = RVXApp::LoadImage("/usr/res/images/bar.bmp", 0);
    AddControls();
    UIBase::OnInit();
}

void UISetupLCD::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupLCD::OnDraw()
{
    UIBase::OnDraw();
    UIDrawRowLabel(this, kRowY, "LcdSleep");
    char text[64];
    FormatTime(GetTime(), text, sizeof text);
    UIDrawBarValue(this, RVXRect(258, kRowY, 120, 49), m_bar, text, GetThemeColor("TextColor"));
}

void UISetupLCD::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupLCD::OnSdInsert()
{
    UIBase::OnSdInsert();
    if (!IsVisible())
        return;
    // Re-reads the record, which drops any unsaved change.
    Load();
    Redraw(true);
}

void UISetupLCD::OnTimeDown(RVXButton*)
{
    // The time stops at 30 seconds.
    if (m_index > 0)
        --m_index;
    GR_RECT area {258, kRowY, 120, 49};
    Redraw(area, false);
}

void UISetupLCD::OnTimeUp(RVXButton*)
{
    // The time stops at 300 seconds.
    if (m_index < 3)
        ++m_index;
    GR_RECT area {258, kRowY, 120, 49};
    Redraw(area, false);
}

void UISetupLCD::OnSave(RVXButton*)
{
    if (g_pBbSetupInst) {
        g_pBbSetupInst->lcdOffTime = GetTime();
        SetupSave();
    }
    // The time is applied even when there is no record, so the live timeout follows the choice
    // even though nothing is stored.
    TouchSetHibernation(GetTime());
    UIGoTo(this, m_setupObj);
}

void UISetupLCD::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
