/*
 * Edits the temperature safeguard as a working copy: an on/off flag and an index into each fixed
 * Celsius table. OnInit and an SD insert load that copy from the global setup record, and only
 * OnSave writes it back with SetupSave. OnInit also loads the bar picture once and builds the
 * controls. OnHide removes the controls and clears the pointers to them. SetTemperature sets the
 * on/off pair and attaches the arrow handlers only while the guard is on, so the values can be
 * stepped only then. OnDraw paints the labels and both values, and a step repaints just its value
 * bar.
 */
#include "ui_safeguard_temp.h"

#include "ui_menu.h"
#include "ui_safeguard_mode.h"
#include "ui_screen_parts.h"
#include "ui_setting_parts.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

#include <cstdio>

// Both tables rise in steps of 5. The arrow limits 8 and 6 are the last indices of these 9 and 7
// entries.
const int UISafeGuardTemp::m_onTable[9] = {20, 25, 30, 35, 40, 45, 50, 55, 60};
const int UISafeGuardTemp::m_offTable[7] = {70, 75, 80, 85, 90, 95, 100};

namespace {

constexpr int kWakeUpY = 177;
constexpr int kCutOffY = 232;

struct Arrow {
    int x, y;
    bool up;
    void (UISafeGuardTemp::*handler)(RVXButton*);
};
// The order is down and up for the wake-up row, then the same for the cut-off row. The arrows sit
// at x 204 and 383, on either side of the value bar at x 258 to 378.
const Arrow kArrows[4] = {
    {204, kWakeUpY, false, &UISafeGuardTemp::OnWakeUpDown},
    {383, kWakeUpY, true, &UISafeGuardTemp::OnWakeUpUp},
    {204, kCutOffY, false, &UISafeGuardTemp::OnCutOffDown},
    {383, kCutOffY, true, &UISafeGuardTemp::OnCutOffUp},
};

// Each picture uses its theme path item when the theme has one. Otherwise it falls back on the
// fixed right or left arrow picture, and the two pictures fall back separately.
UIArrowLook ThemeLook(bool up)
{
    const char* normal = UIBase::GetThemePath(up ? "SafeUp" : "SafeDown");
    const char* pressed = UIBase::GetThemePath(up ? "SafeUpP" : "SafeDownP");
    const UIArrowLook& fallback = up ? kUIArrowRight : kUIArrowLeft;
    return {normal ? normal : fallback.up, pressed ? pressed : fallback.down};
}

}  // namespace

UISafeGuardTemp::UISafeGuardTemp() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SafeGuardTemp");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

UISafeGuardTemp::~UISafeGuardTemp()
{
    // Both 0xFFFF and 0 mean that no bar picture is held. OnInit and UIDrawBarValue test for the
    // same two values.
    if (m_bar != 0xFFFF && m_bar != 0)
        RVXApp::FreeImage(m_bar);
}

void UISafeGuardTemp::Load()
{
    // With no setup record, the working copy keeps its earlier values, which start as off, 20 and
    // 70.
    if (!g_pBbSetupInst)
        return;
    m_on = g_pBbSetupInst->tempGuard != 0;
    // Between steps, a value rounds up and a value past the end stops at the end. A stored 33
    // gives index 3 (35), and a stored 65 gives index 8 (60). A cut-off of 65 gives index 0 (70).
    m_onIndex = UITableIndex(m_onTable, 9, g_pBbSetupInst->tempWakeUp);
    m_offIndex = UITableIndex(m_offTable, 7, g_pBbSetupInst->tempCutOff);
}

void UISafeGuardTemp::AddControls()
{
    if (int size = GetThemeSize("setupSafeTemp"))
        SetFontSize(size);
    UIAddTitle(this, "LblTitle2Btn", "SafeTempTitle", "SafeGuardTitle");
    UIAddThemeButton(this, "HeadLeftSafeMode", nullptr, this, UIHandler(&UISafeGuardTemp::OnPrev));
    UIAddThemeButton(this, "HeadRightSafeMode", nullptr, this, UIHandler(&UISafeGuardTemp::OnSave));
    // DressToggle sets this font size only when it is above 0.
    int toggleSize = GetThemeSize("SafeTempTitle");
    m_onButton = UIAddThemeToggle(this, "SafeGuardOn", "ButtonOn", toggleSize, this,
        UIHandler(&UISafeGuardTemp::OnTempOn));
    m_offButton = UIAddThemeToggle(this, "SafeGuardOff", "ButtonOff", toggleSize, this,
        UIHandler(&UISafeGuardTemp::OnTempOff));
    // The arrows are created with no handler. SetTemperature below gives them their handler or
    // leaves them without one, according to m_on.
    for (int i = 0; i < 4; ++i)
        m_arrows[i] = UIAddArrow(this, kArrows[i].x, kArrows[i].y, ThemeLook(kArrows[i].up), this, nullptr);
    SetTemperature(m_on);
}

void UISafeGuardTemp::SetTemperature(bool on)
{
    m_on = on;
    UIShowChoice(m_onButton, m_offButton, on);
    for (int i = 0; i < 4; ++i)
        UIEnableArrow(m_arrows[i], ThemeLook(kArrows[i].up), on, this, UIHandler(kArrows[i].handler));
}

void UISafeGuardTemp::OnInit()
{
    Load();
    // The picture is loaded once and kept across hides. The destructor frees it.
    if (m_bar == 0xFFFF || m_bar == 0)
        m_bar = RVXApp::LoadImage("/usr/res/images/bar.bmp", 0);
    AddControls();
    UIBase::OnInit();
}

void UISafeGuardTemp::OnHide()
{
    RemoveAllChilds();
    // UIShowChoice and UIEnableArrow skip null buttons, so a later SetTemperature does not reach
    // the removed controls.
    m_onButton = m_offButton = nullptr;
    for (RVXButton*& arrow : m_arrows)
        arrow = nullptr;
    UIBase::OnHide();
}

void UISafeGuardTemp::OnDraw()
{
    UIBase::OnDraw();
    const RVX_ALIGN centred = static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE);
    SetFgColor(GetThemeColor("DefaultTextColor"));
    if (const char* text = GetThemeString("SafeMode"))
        DrawTextAlign(55, 67, 97, 49, text, centred);
    if (const char* text = GetThemeString("SafeTempSetting"))
        DrawTextAlign(0, 122, 480, 49, text, centred);
    if (const char* text = GetThemeString("SafePowerOn"))
        DrawTextAlign(55, kWakeUpY, 97, 49, text, centred);
    if (const char* text = GetThemeString("SafePowerOff"))
        DrawTextAlign(55, kCutOffY, 97, 49, text, centred);
    // Russian texts carry no degree sign.
    const bool russian = g_pBbSetupInst && g_pBbSetupInst->language == 2;
    // The values come from the working copy, so unsaved steps show at once.
    const int values[2] = {GetWakeUp(), GetCutOff()};
    const int ys[2] = {kWakeUpY, kCutOffY};
    for (int i = 0; i < 2; ++i) {
        char text[16];
        // For example, 100 gives "100℃": six bytes plus the terminator, well inside 16.
        std::snprintf(text, sizeof text, russian ? "%d" : "%d\u2103", values[i]);
        UIDrawBarValue(this, RVXRect(258, ys[i], 120, 49), m_bar, text, GetThemeColor("TextColor"));
    }
}

void UISafeGuardTemp::RedrawValue(int y)
{
    // This is the same rectangle as one value bar in OnDraw, so only that bar and its number
    // repaint.
    GR_RECT area {258, y, 120, 49};
    Redraw(area, false);
}

void UISafeGuardTemp::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISafeGuardTemp::OnSdInsert()
{
    UIBase::OnSdInsert();
    if (!IsVisible())
        return;
    // Reloading drops any unsaved edits in favour of the stored record.
    Load();
    SetTemperature(m_on);
    Redraw(true);
}

void UISafeGuardTemp::OnTempOn(RVXButton*) { SetTemperature(true); }
void UISafeGuardTemp::OnTempOff(RVXButton*) { SetTemperature(false); }

void UISafeGuardTemp::OnWakeUpDown(RVXButton*)
{
    // At either end the index stays put, but the value is still redrawn.
    if (m_onIndex > 0)
        --m_onIndex;
    RedrawValue(kWakeUpY);
}

void UISafeGuardTemp::OnWakeUpUp(RVXButton*)
{
    if (m_onIndex < 8)
        ++m_onIndex;
    RedrawValue(kWakeUpY);
}

void UISafeGuardTemp::OnCutOffDown(RVXButton*)
{
    if (m_offIndex > 0)
        --m_offIndex;
    RedrawValue(kCutOffY);
}

void UISafeGuardTemp::OnCutOffUp(RVXButton*)
{
    if (m_offIndex < 6)
        ++m_offIndex;
    RedrawValue(kCutOffY);
}

void UISafeGuardTemp::OnSave(RVXButton*)
{
    if (g_pBbSetupInst) {
        g_pBbSetupInst->tempGuard = m_on ? 1 : 0;
        // The indices are always valid here, because Load and the arrow handlers keep them within
        // 0 to 8 and 0 to 6.
        g_pBbSetupInst->tempWakeUp = m_onTable[m_onIndex];
        g_pBbSetupInst->tempCutOff = m_offTable[m_offIndex];
        SetupSave();
    }
    // OnPrev leaves without writing anything. Because the next OnInit reloads, unsaved changes are
    // discarded.
    UIGoTo(this, m_safeGuardModeObj);
}

void UISafeGuardTemp::OnPrev(RVXButton*) { UIGoTo(this, m_safeGuardModeObj); }
