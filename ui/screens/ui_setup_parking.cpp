/*
 * Edits a working copy of three parking settings and writes it back on save. Load copies the saved
 * values into m_report, m_motion and m_timeIndex. AddControls builds the header buttons, two
 * toggle pairs and two arrows; the toggle and arrow handlers change only the working copy and
 * repaint. OnSave stores the copy and calls SetupSave, while OnPrev leaves without storing, and
 * both return to the setup list in m_setupObj. OnInit must call Load before AddControls, because
 * AddControls ends by showing the loaded choices.
 */
#include "ui_setup_parking.h"

#include "ui_screen_parts.h"
#include "ui_setting_parts.h"
#include "ui_setup.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

#include <cstdio>

// Indexed by m_timeIndex, which the arrows keep in 0..3; index 2, for example, gives 15 minutes.
const int UISetupParking::m_times[4] = {5, 10, 15, 20};

namespace {

constexpr int kReportY = 83;
constexpr int kModeY = 148;
constexpr int kTimeY = 213;

}  // namespace

UISetupParking::UISetupParking() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("Parking");
    SetFgColor(GetThemeColor("DefaultTextColor"));
    LoadImage("/usr/res/images/bg.bmp");
}

UISetupParking::~UISetupParking()
{
    // 0xFFFF and 0 both mean that no bar image is held, so only an image that was loaded is freed.
    if (m_bar != 0xFFFF && m_bar != 0)
        RVXApp::FreeImage(m_bar);
}

void UISetupParking::Load()
{
    if (!g_pBbSetupInst)
        return;
    m_report = g_pBbSetupInst->parkingReport != 0;
    // Only a stored 1 counts as motion and impact; any other value shows impact only.
    m_motion = g_pBbSetupInst->parkingMotion == 1;
    m_timeIndex = UITableIndex(m_times, 4, g_pBbSetupInst->parkingTime);
}

void UISetupParking::AddControls()
{
    int size = GetThemeSize("setupParking");
    if (size > 0)
        SetFontSize(size);
    UIAddTitle(this, "LblTitle2Btn", "SetupItem0", "/usr/res/images/head_2btn.bmp");
    UIAddThemeButton(this, "HeadLeftSetup", nullptr, this, UIHandler(&UISetupParking::OnPrev));
    UIAddThemeButton(this, "HeadRightSetup", nullptr, this, UIHandler(&UISetupParking::OnSave));
    // The first toggle of each pair is the one whose handler sets the flag true; ShowChoices
    // passes each pair together with its flag.
    m_toggles[0] = UIAddToggle(this, 204, kReportY, "ButtonOn", size, this, UIHandler(&UISetupParking::OnReportOn));
    m_toggles[1] = UIAddToggle(this, 325, kReportY, "ButtonOff", size, this, UIHandler(&UISetupParking::OnReportOff));
    m_toggles[2] =
        UIAddToggle(this, 204, kModeY, "ParkingMdEvt", 18, this, UIHandler(&UISetupParking::OnMotionAndImpact));
    m_toggles[3] = UIAddToggle(this, 325, kModeY, "ParkingEvent", 18, this, UIHandler(&UISetupParking::OnImpactOnly));
    UIAddArrow(this, 204, kTimeY, kUIArrowLeft, this, UIHandler(&UISetupParking::OnTimeDown));
    UIAddArrow(this, 383, kTimeY, kUIArrowRight, this, UIHandler(&UISetupParking::OnTimeUp));
    ShowChoices();
}

void UISetupParking::ShowChoices()
{
    UIShowChoice(m_toggles[0], m_toggles[1], m_report);
    UIShowChoice(m_toggles[2], m_toggles[3], m_motion);
}

void UISetupParking::OnInit()
{
    Load();
    // The image is loaded once and kept across showings; the destructor frees it.
    if (m_bar == 0xFFFF || m_bar == 0)
        m_bar = RVXApp::LoadImage("/usr/res/images/bar.bmp", 0);
    AddControls();
    UIBase::OnInit();
}

void UISetupParking::OnHide()
{
    RemoveAllChilds();
    // The buttons went with the children, so the pointers are cleared rather than left pointing at
    // them.
    for (RVXButton*& toggle : m_toggles)
        toggle = nullptr;
    UIBase::OnHide();
}

void UISetupParking::OnDraw()
{
    UIBase::OnDraw();
    UIDrawRowLabel(this, kReportY, "ParkingEnm");
    UIDrawRowLabel(this, kModeY, "ParkingMode");
    UIDrawRowLabel(this, kTimeY, "ParkingTime");
    const char* unit = GetThemeString("TimeMinite");
    char text[64];
    // A missing unit string leaves just the number, as in "15 ".
    std::snprintf(text, sizeof text, "%d %s", GetTime(), unit ? unit : "");
    UIDrawBarValue(this, RVXRect(258, kTimeY, 120, 49), m_bar, text, GetThemeColor("TextColor"));
}

void UISetupParking::OnChangeLanguage()
{
    if (IsVisible()) {
        RemoveAllChilds();
        AddControls();
        Redraw(true);
    }
    UIBase::OnChangeLanguage();
}

void UISetupParking::OnSdInsert()
{
    UIBase::OnSdInsert();
    if (!IsVisible())
        return;
    // Rereads the working copy from the saved settings, so unsaved edits are replaced.
    Load();
    ShowChoices();
    Redraw(true);
}

void UISetupParking::OnReportOn(RVXButton*)
{
    m_report = true;
    ShowChoices();
}

void UISetupParking::OnReportOff(RVXButton*)
{
    m_report = false;
    ShowChoices();
}

void UISetupParking::OnMotionAndImpact(RVXButton*)
{
    m_motion = true;
    ShowChoices();
}

void UISetupParking::OnImpactOnly(RVXButton*)
{
    m_motion = false;
    ShowChoices();
}

void UISetupParking::OnTimeDown(RVXButton*)
{
    // Stops at the first entry instead of wrapping, and only the value's rectangle is repainted.
    if (m_timeIndex > 0)
        --m_timeIndex;
    GR_RECT area {258, kTimeY, 120, 49};
    Redraw(area, false);
}

void UISetupParking::OnTimeUp(RVXButton*)
{
    if (m_timeIndex < 3)
        ++m_timeIndex;
    GR_RECT area {258, kTimeY, 120, 49};
    Redraw(area, false);
}

void UISetupParking::OnSave(RVXButton*)
{
    if (g_pBbSetupInst) {
        // Stored as 1 or 0 to match what Load reads back; the time is stored as minutes, not as
        // the index.
        g_pBbSetupInst->parkingReport = m_report ? 1 : 0;
        g_pBbSetupInst->parkingMotion = m_motion ? 1 : 0;
        g_pBbSetupInst->parkingTime = GetTime();
        SetupSave();
    }
    UIGoTo(this, m_setupObj);
}

void UISetupParking::OnPrev(RVXButton*) { UIGoTo(this, m_setupObj); }
