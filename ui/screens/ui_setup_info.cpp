/*
 * Shows the product, software and hardware version texts from the shared app record, each as a row
 * label and a bar. OnTouchDown counts taps on the hardware-version bar. A touch anywhere else, or
 * a tap kTapGapMs or more after the previous one, restarts the count, and the tenth tap opens the
 * admin screen. OnInit resets the count at every showing. The clock is static and shared by every
 * instance.
 */
#include "ui_setup_info.h"

#include "ui_admin.h"
#include "ui_screen_parts.h"
#include "ui_setting_parts.h"
#include "ui_setup.h"

#include "board.h"
#include "hvbbsetup.h"
#include "rvx_app.h"

#include <cstring>
#include <string>

// Null until SetClock is called; NowMs then falls back to the board's uptime.
std::uint32_t (*UISetupInfo::m_clock)() = nullptr;

namespace {

const int kRowY[3] = {83, 148, 213};

std::uint32_t NowMs(std::uint32_t (*clock)())
{
    // The uptime is narrowed to 32 bits, so it wraps in the same way as a clock set through
    // SetClock.
    return clock ? clock() : static_cast<std::uint32_t>(board_uptime_ms());
}

// A text of the shared record, which need not end inside its field.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

UISetupInfo::UISetupInfo() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Info");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

UISetupInfo::~UISetupInfo()
{
    if (m_bar != 0xFFFF && m_bar != 0)
        RVXApp::FreeImage(m_bar);
}

void UISetupInfo::AddControls()
{
    if (int size = GetThemeSize("setupInfo"))
        SetFontSize(size);
    UIAddTitle(this, "LblTitle1Btn", "SetupItem8", "/usr/res/images/head_1btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupInfo::OnPrev));
}

void UISetupInfo::OnInit()
{
    m_taps = 0;
    if (m_bar == 0xFFFF || m_bar == 0)
        m_bar = RVXApp::LoadImage("/usr/res/images/bar_info.bmp", 0);
    AddControls();
    UIBase::OnInit();
}

void UISetupInfo::OnHide()
{
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupInfo::OnDraw()
{
    UIBase::OnDraw();
    const char* const labels[3] = {"InfoProduct", "InfoSWVer", "InfoHWVer"};
    std::string values[3];
    // Without an app record all three values stay empty, and only the labels and bars are drawn.
    if (BbAppRecord* app = g_pBbAppInst) {
        values[0] = FieldText(app->productText, sizeof app->productText);
        values[1] = FieldText(app->swVersionText, sizeof app->swVersionText);
        values[2] = FieldText(app->hwVersionText, sizeof app->hwVersionText);
    }
    for (int row = 0; row < 3; ++row) {
        UIDrawRowLabel(this, kRowY[row], labels[row]);
        UIDrawBarValue(this, RVXRect(204, kRowY[row], 228, 49), m_bar, values[row].c_str(),
            GetThemeColor("TextColor"));
    }
}

void UISetupInfo::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

// Screen coordinates: the hardware-version bar is x 204..431, y 239..287.
bool UISetupInfo::OnTouchDown(int x, int y)
{
    const std::uint32_t now = NowMs(m_clock);
    // These bounds are the third bar: 228 wide from x 204 and 49 high.
    const bool onBar = x >= 204 && x <= 431 && y >= 239 && y <= 287;
    if (!onBar) {
        m_taps = 0;
        return true;
    }
    // Unsigned subtraction spans the wrap: a last tap at 0xFFFFFF00 and now 0x100 give 512, which
    // is not under 500, so the count restarts.
    if (m_taps > 0 && static_cast<std::uint32_t>(now - m_lastTap) >= kTapGapMs)
        m_taps = 0;
    m_lastTap = now;
    // The tenth tap makes m_taps 10, which is not below kTaps, so control falls through.
    if (++m_taps < kTaps)
        return true;
    // The count restarts even when no admin screen is set.
    m_taps = 0;
    if (m_adminObj)
        UIGoTo(this, m_adminObj);
    return true;
}

void UISetupInfo::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
