/*
 * Builds a service screen whose buttons act at once on the MCU, the system and the recorder, or
 * change fields of the shared settings and app records, which stay unsaved until OnClose calls
 * SetupSave. OnInit takes the watch lock and creates every button from the current values. OnHide
 * removes them, restores the touch sleep time and releases the lock, so each show rebuilds them.
 * Taps on the background step through a static colour table whose last entry is the video colour
 * key. OnDvr selects that key in its branch for a recorder with no process.
 */
#include "ui_admin.h"

#include "ui_devices.h"
#include "ui_dvr.h"
#include "ui_popup.h"
#include "ui_screen_parts.h"

#include "hvbbsetup.h"
#include "rvx_app.h"
#include "rvx_button.h"
#include "service_wiring.h"

#include <cstdio>
#include <ctime>
#include <string>

#ifndef ZV_UI_BUILD_TIME
// Without a build time from the build, the footer formats time 0 in UTC.
#define ZV_UI_BUILD_TIME 0
#endif

// Shared by every instance and refilled by each constructor: entries 0..16 come from kColors,
// entry kColorKey (17) is the video colour key.
unsigned UIAdmin::m_colorTbl[UIAdmin::m_colorCnt] = {};

namespace {

struct Rgb {
    unsigned r, g, b;
};

// Black, navy, green, teal, maroon, brown, purple, silver, grey, blue,
// lime, cyan, red, magenta, yellow, white, dark grey; the colour key last.
const Rgb kColors[UIAdmin::m_colorCnt - 1] = {{0, 0, 0}, {0, 0, 128}, {0, 128, 0}, {0, 128, 128}, {128, 0, 0},
    {128, 64, 0}, {128, 0, 128}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255},
    {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255}, {0x20, 0x20, 0x20}};

// Formats the footer once, on first use, from ZV_UI_BUILD_TIME in UTC; returning a reference lets
// SetBuildLine replace the text for later draws.
std::string& BuildLine()
{
    static std::string line = [] {
        time_t when = static_cast<time_t>(ZV_UI_BUILD_TIME);
        struct tm utc {};
        gmtime_r(&when, &utc);
        char text[64];
        std::strftime(text, sizeof text, "Build %Y-%m-%d %H:%M:%S UTC", &utc);
        return std::string(text);
    }();
    return line;
}

// The recorder control from the service ports; RecorderRuns counts any positive process id as a
// running recorder.
RecorderControl& Recorder() { return UiServicePorts().Recorder(); }

bool RecorderRuns() { return Recorder().Pid() > 0; }

}  // namespace

UIAdmin::UIAdmin() : UIBase(nullptr, UIAreaBelowBar())
{
    SetName("admin");
    SetFontSize(10);
    SetFgColor(0xFFFFFFFF);
    FillColors();
}

void UIAdmin::FillColors()
{
    GR_SCREEN_INFO info {};
    GrGetScreenInfo(&info);
    for (int i = 0; i < m_colorCnt - 1; ++i) {
        const Rgb& c = kColors[i];
        // The screen's rgb_format decides which end red goes to; navy {0,0,128} becomes 0xFF000080
        // when it is set and 0xFF800000 when it is zero.
        m_colorTbl[i] = 0xFF000000u | (info.rgb_format ? (c.r << 16 | c.g << 8 | c.b) : (c.b << 16 | c.g << 8 | c.r));
    }
    // The last entry follows the DVR screen's key, so the video shows through where it is drawn.
    m_colorTbl[kColorKey] = UIDvr::VideoColourKey();
}

// Indexes outside 0..17, such as -1 or 18, give opaque black instead of reading past the table.
unsigned UIAdmin::GetColor(int index) { return index >= 0 && index < m_colorCnt ? m_colorTbl[index] : 0xFF000000; }

// A null text leaves an empty footer line.
void UIAdmin::SetBuildLine(const char* text) { BuildLine() = text ? text : ""; }

void UIAdmin::OnShow()
{
    // Hibernation 0 keeps touch awake while this screen is shown; OnHide puts the configured off
    // time back.
    TouchSetHibernation(0);
    RVXLock lock;
    LcdExitSleep();
    LcdBacklightOn();
}

RVXButton* UIAdmin::AddButton(int x, int y, const char* name, const char* label,
    void (UIAdmin::*handler)(RVXButton*))
{
    // Every button is 45 by 20 and a child of this screen, so RemoveAllChilds in OnHide takes it
    // away with the rest.
    RVXButton* button = new RVXButton(this, RVXRect(x, y, 45, 20), label, "default");
    button->SetName(name);
    button->SetFontSize(10);
    button->RegTouchUpHandler(this, UIHandler(handler));
    return button;
}

RVXButton* UIAdmin::AddToggle(int x, int y, const char* name, int value, void (UIAdmin::*handler)(RVXButton*))
{
    // The label and the pressed state both start from the same value, which ToggleValue later
    // reads back.
    RVXButton* button = AddButton(x, y, name, value ? "On" : "Off", handler);
    button->SetToggle(true);
    button->SetPressed(value != 0);
    return button;
}

void UIAdmin::OnInit()
{
    // Paired with WatchUnlock in OnHide; the two must stay balanced across show and hide.
    WatchLock();
    m_testLevel = false;
    AddButton(110, 35, "Reset", "Run", &UIAdmin::OnReset);
    AddButton(110, 60, "PowerDownVolt", "Run", &UIAdmin::OnPowerDownVolt);
    AddButton(110, 85, "PowerDownTemp", "Run", &UIAdmin::OnPowerDownTemp);
    AddButton(110, 110, "Reboot", "Run", &UIAdmin::OnReboot);
    AddButton(110, 135, "Halt", "Run", &UIAdmin::OnHalt);
    // The middle column of settings exists only when both records exist; without them only the
    // left and right columns appear.
    if (g_pBbSetupInst && g_pBbAppInst) {
        const BbSetupRecord& s = *g_pBbSetupInst;
        char number[16];
        AddToggle(260, 35, "testMode", g_pBbAppInst->debugDisplay, &UIAdmin::OnTestMode);
        // The button shows the stored value as its label, e.g. frontBitRate 2 gives "2"; Cycle
        // steps it from there.
        std::snprintf(number, sizeof number, "%d", static_cast<int>(s.frontBitRate));
        AddButton(260, 60, "videoQuality", number, &UIAdmin::OnVideoQuality);
        AddToggle(260, 85, "frontCameraRotate", s.frontRotate, &UIAdmin::OnFrontCameraRotate);
        AddToggle(260, 110, "frontCameraFlip", s.frontMirror, &UIAdmin::OnFrontCameraFlip);
        AddToggle(260, 135, "rearCameraRotate", s.rearRotate, &UIAdmin::OnRearCameraRotate);
        AddToggle(260, 160, "rearCameraFlip", s.rearMirror, &UIAdmin::OnRearCameraFlip);
        std::snprintf(number, sizeof number, "%d", static_cast<int>(s.repeatMode));
        AddButton(260, 185, "repeatMode", number, &UIAdmin::OnRepeatMode);
        AddToggle(260, 210, "pmAutoEnterEnable", s.parkingAutoEnter, &UIAdmin::OnPmAutoEnterEnable);
    }
    // The label reflects the recorder state at the moment the screen is shown.
    AddButton(410, 35, "Recording", RecorderRuns() ? "Start" : "Stop", &UIAdmin::OnDvr);
    AddButton(410, 60, "FileLogCopy", "Run", &UIAdmin::OnFileLogCopy);
    // Placed 35 pixels above the bottom edge and larger than the other buttons.
    RVXButton* close = new RVXButton(this, RVXRect(415, height - 35, 60, 30), "Close", "default");
    close->SetName("Close");
    close->SetFontSize(10);
    close->RegTouchUpHandler(this, UIHandler(&UIAdmin::OnClose));
    UIBase::OnInit();
}

void UIAdmin::OnHide()
{
    RemoveAllChilds();
    // The configured off time comes back, or 0 when there is no settings record.
    TouchSetHibernation(g_pBbSetupInst ? g_pBbSetupInst->lcdOffTime : 0);
    WatchUnlock();
    UIBase::OnHide();
}

void UIAdmin::OnDraw()
{
    // m_color is changed by background taps and by OnDvr.
    SetFgColor(GetColor(m_color));
    DrawRect(0, 0, width, height, true);
    SetFgColor(0xFFFFFFFF);
    char text[32];
    std::snprintf(text, sizeof text, "Ver. %d", g_pBbAppInst ? static_cast<int>(g_pBbAppInst->mcuVersion) : 0);
    DrawText(10, 10, text);
    // Each label sits two pixels below the y of its button and to the left of its column.
    static const struct {
        int x, y;
        const char* text;
    } kLabels[] = {{10, 37, "Reset"}, {10, 62, "Power-Down (Volt)"}, {10, 87, "Power-Down (Temp)"},
        {10, 112, "Reboot"}, {10, 137, "Halt"}, {160, 37, "testMode"}, {160, 62, "videoQuality"},
        {160, 87, "frontCameraRotate"}, {160, 112, "frontCameraFlip"}, {160, 137, "rearCameraRotate"},
        {160, 162, "rearCameraFlip"}, {160, 187, "repeatMode"}, {160, 212, "pmAutoEnterEnable"},
        {310, 37, "Recording"}, {310, 62, "File-Log Copy"}};
    for (const auto& label : kLabels)
        DrawText(label.x, label.y, label.text);
    DrawText(10, height - 24, "Zelvra two-channel dashboard camera");
    DrawText(10, height - 12, BuildLine().c_str());
}

bool UIAdmin::OnTouchDown(int, int)
{
    // With the backlight off, a touch drives the test line instead of changing the colour.
    if (!LcdIsBacklight()) {
        // The line is requested only until a request returns 1; a failed request is tried again on
        // the next touch.
        if (!m_testLineRequested)
            m_testLineRequested = GpioRequest(kTestLine, "GPB_03") == 1;
        // The current level is written before it flips, so touches give 0, 1, 0, ... starting from
        // the false that OnInit sets.
        GpioSetOutput(kTestLine, m_testLevel ? 1 : 0);
        m_testLevel = !m_testLevel;
        return true;
    }
    // Over the video the colour key stays.
    if (RecorderRuns())
        return true;
    // Steps 0..17 and wraps, e.g. 17 to 0, passing the colour key on the way.
    m_color = (m_color + 1) % m_colorCnt;
    Redraw(false);
    return true;
}

void UIAdmin::OnSdInsert()
{
    // Card events change neither the display nor the touch state here.
    if (!g_pBbAppInst) {
        UIBase::OnSdInsert();
        return;
    }
    // Setting lcdSleep makes the base skip waking the display; afterwards the previous value is
    // restored.
    int sleep = g_pBbAppInst->lcdSleep;
    g_pBbAppInst->lcdSleep = 1;
    UIBase::OnSdInsert();
    g_pBbAppInst->lcdSleep = sleep;
}

void UIAdmin::OnSdRemove()
{
    if (!g_pBbAppInst) {
        UIBase::OnSdRemove();
        return;
    }
    int sleep = g_pBbAppInst->lcdSleep;
    g_pBbAppInst->lcdSleep = 1;
    UIBase::OnSdRemove();
    g_pBbAppInst->lcdSleep = sleep;
}

void UIAdmin::OnReset(RVXButton*) { McuCpuReset(); }

void UIAdmin::OnPowerDownVolt(RVXButton*)
{
    // Uses the low byte of voltWakeUp, or 0 without settings, and sets it before the power-down
    // call.
    McuSetWakeupVoltage(g_pBbSetupInst ? g_pBbSetupInst->voltWakeUp & 0xFF : 0);
    McuPowerDown(2);
}

void UIAdmin::OnPowerDownTemp(RVXButton*)
{
    McuSetWakeupTemperature(0);
    McuPowerDown(1);
}

void UIAdmin::OnReboot(RVXButton*) { SystemReboot(); }

void UIAdmin::OnHalt(RVXButton*) { SystemHalt(); }

namespace {

// A toggle's pressed state, as the field's value and the button's label.
int ToggleValue(RVXButton* button)
{
    // Reads the pressed state the toggle holds when its handler runs, so the stored field, the
    // label and the button agree.
    int on = button->GetPressed() ? 1 : 0;
    button->SetText(on ? "On" : "Off");
    button->Redraw(false);
    return on;
}

}  // namespace

int UIAdmin::Cycle(RVXButton* button, int value)
{
    // Values 0 and 1 step up; 2 and anything outside 0..2 wrap to 0, e.g. 2 to 0 and 5 to 0.
    int next = value >= 0 && value < 2 ? value + 1 : 0;
    char text[16];
    std::snprintf(text, sizeof text, "%d", next);
    button->SetText(text);
    button->Redraw(false);
    return next;
}

void UIAdmin::OnTestMode(RVXButton* button)
{
    if (g_pBbAppInst)
        g_pBbAppInst->debugDisplay = ToggleValue(button);
}

void UIAdmin::OnVideoQuality(RVXButton* button)
{
    if (g_pBbSetupInst)
        g_pBbSetupInst->frontBitRate = Cycle(button, g_pBbSetupInst->frontBitRate);
}

void UIAdmin::OnFrontCameraRotate(RVXButton* button)
{
    if (g_pBbSetupInst)
        g_pBbSetupInst->frontRotate = ToggleValue(button);
}

void UIAdmin::OnFrontCameraFlip(RVXButton* button)
{
    if (g_pBbSetupInst)
        g_pBbSetupInst->frontMirror = ToggleValue(button);
}

void UIAdmin::OnRearCameraRotate(RVXButton* button)
{
    if (g_pBbSetupInst)
        g_pBbSetupInst->rearRotate = ToggleValue(button);
}

void UIAdmin::OnRearCameraFlip(RVXButton* button)
{
    if (g_pBbSetupInst)
        g_pBbSetupInst->rearMirror = ToggleValue(button);
}

void UIAdmin::OnRepeatMode(RVXButton* button)
{
    if (g_pBbSetupInst)
        g_pBbSetupInst->repeatMode = Cycle(button, g_pBbSetupInst->repeatMode);
}

void UIAdmin::OnPmAutoEnterEnable(RVXButton* button)
{
    if (g_pBbSetupInst)
        g_pBbSetupInst->parkingAutoEnter = ToggleValue(button);
}

void UIAdmin::OnDvr(RVXButton* button)
{
    RecorderControl& recorder = Recorder();
    // No recorder process: this branch switches to the colour key and redraws everything so the
    // key covers the screen.
    if (recorder.Pid() <= 0) {
        recorder.CtrlDvr(0, nullptr);
        button->SetText("Start");
        // The video shows through the colour key.
        m_color = kColorKey;
        Redraw(true);
        return;
    }
    // A running recorder gets these two control calls in this order, and only the button is
    // redrawn.
    recorder.CtrlDvr(1, nullptr);
    recorder.CtrlDvr(2, nullptr);
    button->SetText("Stop");
    button->Redraw(false);
}

void UIAdmin::OnFileLogCopy(RVXButton*)
{
    // The mini popup is centred, e.g. width 200 on a 480-wide screen gives x = 140.
    int w = GetThemeSize("PopupMiniWidth"), h = GetThemeSize("PopupMiniHeight");
    UIPopupMini* popup = UISplash::Create<UIPopupMini>(nullptr, (RVXApp::GetScreenWidth() - w) / 2,
        (RVXApp::GetScreenHeight() - h) / 2, "Copying...", nullptr, 0);
    popup->Show();
    // The copy runs on the UI thread before this returns, so the popup stays up for its whole
    // length.
    MaintCopyFileLog();
    // Gone, unless something replaced it meanwhile (then it is gone already).
    if (UISplash::GetGlobal() == popup)
        UISplash::DestroyGlobal();
}

void UIAdmin::OnClose(RVXButton*)
{
    // Every change made on this screen reaches storage only here.
    SetupSave();
    UIGoTo(this, m_returnObj);
}
