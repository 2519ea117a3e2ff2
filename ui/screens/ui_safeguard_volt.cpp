/*
 * Edits the battery safeguard as a working copy: on/off, the 12 V or 24 V system, and the wake-up
 * and cut-off voltages as integers in tenths of a volt. The bounds follow the system: 120 to 130
 * and 118 to 128 for 12 V, and 120 more for 24 V. Load clamps the stored values into those bounds
 * and puts the cut-off below the wake-up. The arrow handlers keep both rules after that. Switching
 * systems shifts both voltages by 120 (12.0 V). Only OnSave writes the copy back. Turning the
 * guard off takes the handlers from the arrows and from both system buttons.
 */
#include "ui_safeguard_volt.h"

#include "ui_menu.h"
#include "ui_safeguard_mode.h"
#include "ui_screen_parts.h"
#include "ui_setting_parts.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWakeUpY = 177;
constexpr int kCutOffY = 232;
const char* const kButtonUp = "/usr/res/images/button.bmp";
const char* const kButtonDown = "/usr/res/images/button_p.bmp";

struct Arrow {
    int x, y;
    bool up;
    void (UISafeGuardVolt::*handler)(RVXButton*);
};
const Arrow kArrows[4] = {
    {204, kWakeUpY, false, &UISafeGuardVolt::OnWakeUpDown},
    {383, kWakeUpY, true, &UISafeGuardVolt::OnWakeUpUp},
    {204, kCutOffY, false, &UISafeGuardVolt::OnCutOffDown},
    {383, kCutOffY, true, &UISafeGuardVolt::OnCutOffUp},
};

UIArrowLook ThemeLook(bool up)
{
    const char* normal = UIBase::GetThemePath(up ? "SafeUp" : "SafeDown");
    const char* pressed = UIBase::GetThemePath(up ? "SafeUpP" : "SafeDownP");
    const UIArrowLook& fallback = up ? kUIArrowRight : kUIArrowLeft;
    return {normal ? normal : fallback.up, pressed ? pressed : fallback.down};
}

}  // namespace

UISafeGuardVolt::UISafeGuardVolt() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SafeGuardVolt");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

UISafeGuardVolt::~UISafeGuardVolt()
{
    if (m_bar != 0xFFFF && m_bar != 0)
        RVXApp::FreeImage(m_bar);
}

void UISafeGuardVolt::SetBounds()
{
    // For 24 V the bounds are wake-up 240 to 250 and cut-off 238 to 248.
    const int base = m_system == 1 ? 240 : 120;
    m_wakeUpMin = base;
    m_wakeUpMax = base + 10;
    m_cutOffMin = base - 2;
    m_cutOffMax = base + 8;
}

// A stored pair outside the system's bounds (written by an older program or
// by hand) is brought inside them, cut-off below wake-up, so that every
// value the arrows can reach is one the watch thread may be given.
void UISafeGuardVolt::Load()
{
    if (!g_pBbSetupInst)
        return;
    m_on = g_pBbSetupInst->voltGuard != 0;
    // Any stored system other than 1 is taken as 12 V.
    m_system = g_pBbSetupInst->batterySystem == 1 ? 1 : 0;
    SetBounds();
    // std::clamp needs its minimum not above its maximum, which SetBounds ensures.
    m_wakeUp = std::clamp<int>(g_pBbSetupInst->voltWakeUp, m_wakeUpMin, m_wakeUpMax);
    m_cutOff = std::clamp<int>(g_pBbSetupInst->voltCutOff, m_cutOffMin, m_cutOffMax);
    // For example, stored 121 and 125 on 12 V give wake-up 121 and cut-off 120. The result stays
    // within the cut-off bounds, since it is at least base - 1 and at most 127.
    if (m_cutOff >= m_wakeUp)
        m_cutOff = m_wakeUp - 1;
}

void UISafeGuardVolt::AddControls()
{
    if (int size = GetThemeSize("setupSafeVolt"))
        SetFontSize(size);
    UIAddTitle(this, "LblTitle2Btn", "SafeVoltTitle", "SafeGuardTitle");
    UIAddThemeButton(this, "HeadLeftSafeMode", nullptr, this, UIHandler(&UISafeGuardVolt::OnPrev));
    UIAddThemeButton(this, "HeadRightSafeMode", nullptr, this, UIHandler(&UISafeGuardVolt::OnSave));
    int toggleSize = GetThemeSize("SafeVoltTitle");
    m_onButton = UIAddThemeToggle(this, "SafeGuardOn", "ButtonOn", toggleSize, this,
        UIHandler(&UISafeGuardVolt::OnVoltOn));
    m_offButton = UIAddThemeToggle(this, "SafeGuardOff", "ButtonOff", toggleSize, this,
        UIHandler(&UISafeGuardVolt::OnVoltOff));
    // Both the names and the texts are fixed, so they do not change with the language.
    const char* const names[2] = {"12V", "24V"};
    for (int i = 0; i < 2; ++i) {
        // These are toggles at x 204 and x 325 on the system row. They are created with no
        // handler, and SetSwitch attaches one.
        RVXButton* button =
            UIAddIconButton(this, RVXRect(i == 0 ? 204 : 325, 122, 107, 49), kButtonUp, kButtonDown, this, nullptr);
        button->SetName(names[i]);
        button->SetText(names[i]);
        if (toggleSize > 0)
            button->SetFontSize(toggleSize);
        button->SetTextColor(0xFFFFFFFF);
        button->SetToggle(true);
        m_systemButtons[i] = button;
    }
    for (int i = 0; i < 4; ++i)
        m_arrows[i] = UIAddArrow(this, kArrows[i].x, kArrows[i].y, ThemeLook(kArrows[i].up), this, nullptr);
    SetSwitch(m_on);
}

void UISafeGuardVolt::SetSwitch(bool on)
{
    m_on = on;
    UIShowChoice(m_onButton, m_offButton, on);
    // The 12 V button is shown pressed when m_system is 0.
    UIShowChoice(m_systemButtons[0], m_systemButtons[1], m_system == 0);
    for (int i = 0; i < 4; ++i)
        UIEnableArrow(m_arrows[i], ThemeLook(kArrows[i].up), on, this, UIHandler(kArrows[i].handler));
    // The system buttons reuse UIEnableArrow with their own pictures. While the guard is off, they
    // show the pressed picture and have no handler.
    const UIArrowLook look = {kButtonUp, kButtonDown};
    UIEnableArrow(m_systemButtons[0], look, on, this, UIHandler(&UISafeGuardVolt::On12V));
    UIEnableArrow(m_systemButtons[1], look, on, this, UIHandler(&UISafeGuardVolt::On24V));
}

void UISafeGuardVolt::OnInit()
{
    Load();
    if (m_bar == 0xFFFF || m_bar == 0)
        m_bar = RVXApp::LoadImage("/usr/res/images/bar.bmp", 0);
    AddControls();
    UIBase::OnInit();
}

void UISafeGuardVolt::OnHide()
{
    RemoveAllChilds();
    m_onButton = m_offButton = nullptr;
    m_systemButtons[0] = m_systemButtons[1] = nullptr;
    for (RVXButton*& arrow : m_arrows)
        arrow = nullptr;
    UIBase::OnHide();
}

void UISafeGuardVolt::OnDraw()
{
    UIBase::OnDraw();
    const RVX_ALIGN centred = static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE);
    SetFgColor(GetThemeColor("DefaultTextColor"));
    const struct {
        const char* name;
        int y;
    } labels[4] = {{"SafeMode", 67}, {"SafeVoltSetting", 122}, {"SafePowerOn", kWakeUpY}, {"SafePowerOff", kCutOffY}};
    for (const auto& label : labels)
        if (const char* text = GetThemeString(label.name))
            DrawTextAlign(55, label.y, 97, 49, text, centred);
    const int values[2] = {m_wakeUp, m_cutOff};
    const int ys[2] = {kWakeUpY, kCutOffY};
    for (int i = 0; i < 2; ++i) {
        char text[16];
        // For example, 125 gives "12.5V" and 250 gives "25.0V".
        std::snprintf(text, sizeof text, "%.1fV", values[i] / 10.0);
        UIDrawBarValue(this, RVXRect(258, ys[i], 120, 49), m_bar, text, GetThemeColor("TextColor"));
    }
}

void UISafeGuardVolt::RedrawValues()
{
    // One rectangle spans both value rows, from y 177 to 281, because switching systems changes
    // both values. Every step handler redraws it.
    GR_RECT area {258, kWakeUpY, 120, kCutOffY + 49 - kWakeUpY};
    Redraw(area, false);
}

void UISafeGuardVolt::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISafeGuardVolt::OnSdInsert()
{
    UIBase::OnSdInsert();
    if (!IsVisible())
        return;
    Load();
    SetSwitch(m_on);
    Redraw(true);
}

void UISafeGuardVolt::OnVoltOn(RVXButton*) { SetSwitch(true); }
void UISafeGuardVolt::OnVoltOff(RVXButton*) { SetSwitch(false); }

void UISafeGuardVolt::On12V(RVXButton*)
{
    if (m_system == 1) {
        m_system = 0;
        // The bounds move by the same 120, so the pair stays inside them and keeps its order. For
        // example, 24.5/24.0 becomes 12.5/12.0.
        m_wakeUp -= 120;
        m_cutOff -= 120;
        SetBounds();
    }
    // This sets the pressed look of the pair even when the system was already 12 V.
    UIShowChoice(m_systemButtons[0], m_systemButtons[1], true);
    RedrawValues();
}

void UISafeGuardVolt::On24V(RVXButton*)
{
    if (m_system == 0) {
        m_system = 1;
        m_wakeUp += 120;
        m_cutOff += 120;
        SetBounds();
    }
    UIShowChoice(m_systemButtons[0], m_systemButtons[1], false);
    RedrawValues();
}

void UISafeGuardVolt::OnWakeUpUp(RVXButton*)
{
    // Raising the wake-up cannot meet the cut-off, so only the maximum is checked.
    if (m_wakeUp < m_wakeUpMax)
        ++m_wakeUp;
    RedrawValues();
}

void UISafeGuardVolt::OnWakeUpDown(RVXButton*)
{
    if (m_wakeUp > m_wakeUpMin) {
        --m_wakeUp;
        // A step that would reach the cut-off is undone. With wake-up 121 and cut-off 120, the
        // value goes to 120 and comes back to 121.
        if (m_cutOff >= m_wakeUp)
            m_wakeUp = m_cutOff + 1;
    }
    RedrawValues();
}

void UISafeGuardVolt::OnCutOffUp(RVXButton*)
{
    if (m_cutOff < m_cutOffMax) {
        ++m_cutOff;
        // This mirrors OnWakeUpDown. With cut-off 120 and wake-up 121, the step to 121 is undone
        // back to 120.
        if (m_cutOff >= m_wakeUp)
            m_cutOff = m_wakeUp - 1;
    }
    RedrawValues();
}

void UISafeGuardVolt::OnCutOffDown(RVXButton*)
{
    // Lowering the cut-off cannot meet the wake-up, so only the minimum is checked.
    if (m_cutOff > m_cutOffMin)
        --m_cutOff;
    RedrawValues();
}

void UISafeGuardVolt::OnSave(RVXButton*)
{
    if (g_pBbSetupInst) {
        g_pBbSetupInst->voltGuard = m_on ? 1 : 0;
        // The system is stored as 0 or 1, the same coding Load reads.
        g_pBbSetupInst->batterySystem = m_system;
        g_pBbSetupInst->voltWakeUp = m_wakeUp;
        g_pBbSetupInst->voltCutOff = m_cutOff;
        SetupSave();
    }
    UIGoTo(this, m_safeGuardModeObj);
}

void UISafeGuardVolt::OnPrev(RVXButton*) { UIGoTo(this, m_safeGuardModeObj); }
