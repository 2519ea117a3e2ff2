/*
 * Edits a working copy of the input-voltage offset, in tenths of a volt, and previews the reading
 * it would give. Load copies the saved offset, the arrows move it within kMin..kMax, and OnSave
 * stores it and calls SetupSave, while OnPrev leaves without storing. A timer started in OnInit
 * repaints the preview row every kPreviewMs so the live reading stays current; OnHide stops it.
 */
#include "ui_setup_volt_calib.h"

#include "ui_screen_parts.h"
#include "ui_setting_parts.h"
#include "ui_setup.h"

#include "hvbbsetup.h"
#include "rvx_app.h"
#include "rvx_label.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRowY = 148;
constexpr int kPreviewY = 202;

}  // namespace

UISetupVoltCalib::UISetupVoltCalib() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("SetupVoltCalib");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

UISetupVoltCalib::~UISetupVoltCalib()
{
    if (m_bar != 0xFFFF && m_bar != 0)
        RVXApp::FreeImage(m_bar);
}

void UISetupVoltCalib::Load()
{
    if (g_pBbSetupInst)
        m_offset = std::clamp<int>(g_pBbSetupInst->voltCalibration, kMin, kMax);
}

// The shared reading already carries the saved offset (the watch thread adds
// it), so the preview takes the saved one out before adding the edited one.
void UISetupVoltCalib::GetPreview(char* out, size_t size) const
{
    if (!g_pBbAppInst || !g_pBbSetupInst || g_pBbAppInst->dcVoltage < 0) {
        std::snprintf(out, size, "--.-V");
        return;
    }
    int raw = g_pBbAppInst->dcVoltage - g_pBbSetupInst->voltCalibration;
    // Example: a reading of 125 with 5 saved and 8 edited gives 120 + 8 = 128, drawn as "12.8V".
    std::snprintf(out, size, "%.1fV", (raw + m_offset) / 10.0);
}

void UISetupVoltCalib::AddControls()
{
    // Laid out as the language screen, in its font size.
    if (int size = GetThemeSize("setupLanguage"))
        SetFontSize(size);
    const char* text = GetThemeString("VoltCalib");
    RVXLabel* title = new RVXLabel(this, RVXRect(93, 0, 294, 55), text ? text : "VoltCalib",
        "/usr/res/images/head_2btn.bmp", "default");
    title->SetName("Title");
    title->SetFontSize(24);
    title->SetTextColor(GetThemeColor("TitleTextColor"));
    title->SetTextRect(0, 0, 294, 55);
    title->SetTextAlign(static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
    UIAddIconButton(this, RVXRect(0, 0, 93, 55), "/usr/res/images/head_l_back.bmp",
        "/usr/res/images/head_l_back_p.bmp", this, UIHandler(&UISetupVoltCalib::OnPrev));
    UIAddIconButton(this, RVXRect(387, 0, 93, 55), "/usr/res/images/head_right.bmp",
        "/usr/res/images/head_right_p.bmp", this, UIHandler(&UISetupVoltCalib::OnSave));
    UIAddArrow(this, 204, kRowY, kUIArrowLeft, this, UIHandler(&UISetupVoltCalib::OnDown));
    UIAddArrow(this, 383, kRowY, kUIArrowRight, this, UIHandler(&UISetupVoltCalib::OnUp));
}

void UISetupVoltCalib::OnInit()
{
    Load();
    if (m_bar == 0xFFFF || m_bar == 0)
        m_bar = RVXApp::LoadImage("/usr/res/images/bar.bmp", 0);
    AddControls();
    m_timer = SetTimer(kPreviewMs, false);
    UIBase::OnInit();
}

void UISetupVoltCalib::OnHide()
{
    if (m_timer) {
        KillTimer(m_timer);
        m_timer = 0;
    }
    RemoveAllChilds();
    UIBase::OnHide();
}

void UISetupVoltCalib::OnDraw()
{
    UIBase::OnDraw();
    const char* label = GetThemeString("VoltCalib");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    DrawTextAlign(0, kRowY, 204, 49, label ? label : "VoltCalib",
        static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
    char text[24];
    // The offset is drawn signed in volts: -3 becomes "-0.3V".
    std::snprintf(text, sizeof text, "%.1fV", m_offset / 10.0);
    UIDrawBarValue(this, RVXRect(258, kRowY, 120, 49), m_bar, text, 0xFFFFFFFF);
    GetPreview(text, sizeof text);
    UIDrawBarValue(this, RVXRect(258, kPreviewY, 120, 49), 0xFFFF, text, GetThemeColor("TextColor"));
}

void UISetupVoltCalib::RedrawValues()
{
    // One rectangle spans from the offset row down through the preview row: 202 + 49 - 148 = 103
    // pixels high.
    GR_RECT area {258, kRowY, 120, kPreviewY + 49 - kRowY};
    Redraw(area, false);
}

bool UISetupVoltCalib::OnTimer(unsigned timerId)
{
    // A zero m_timer means no timer is running, so no id may match it.
    if (!m_timer || timerId != m_timer)
        return false;
    GR_RECT area {258, kPreviewY, 120, 49};
    Redraw(area, false);
    return true;
}

void UISetupVoltCalib::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupVoltCalib::OnSdInsert()
{
    UIBase::OnSdInsert();
    if (!IsVisible())
        return;
    // Rereads the saved offset, which replaces any unsaved edit.
    Load();
    RedrawValues();
}

void UISetupVoltCalib::OnDown(RVXButton*)
{
    // Stops at kMin instead of wrapping; both rows are repainted because the preview depends on
    // the offset.
    if (m_offset > kMin)
        --m_offset;
    RedrawValues();
}

void UISetupVoltCalib::OnUp(RVXButton*)
{
    if (m_offset < kMax)
        ++m_offset;
    RedrawValues();
}

void UISetupVoltCalib::OnSave(RVXButton*)
{
    if (g_pBbSetupInst) {
        g_pBbSetupInst->voltCalibration = m_offset;
        SetupSave();
    }
    UIGoTo(this, m_setupObj);
}

void UISetupVoltCalib::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
