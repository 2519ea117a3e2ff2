// The live view screen: its controls, touches on the pictures, its buttons
// and the ways out of it.
#include "ui_dvr.h"

#include "ui_devices.h"
#include "ui_filelist.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_popup.h"
#include "ui_screen_parts.h"
#include "ui_setup_format.h"

#include "zvbb_msg.h"

#include "hvbbsetup.h"
#include "rvx_app.h"
#include "rvx_label.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Within this window a second touch down counts as a double tap, but only with two channels
// recording. A single tap is therefore delivered to OnTouchDown and OnTouchUp this late, by the
// timer.
constexpr unsigned kDoubleTouchMs = 500;
constexpr unsigned kControlsMs = 3000;
// How long the LCD-off label stays on screen after the hibernation button, before the screen is
// switched off.
constexpr unsigned kHibernationMs = 3000;
constexpr unsigned kVolumeMs = 3000;
constexpr unsigned kMiniPopupMs = 3000;

// With no setup instance this gives 0. It is the switch-off time handed to TouchSetHibernation
// whenever the live view gives the LCD back to the touch service.
int LcdOffTime() { return g_pBbSetupInst ? static_cast<int>(g_pBbSetupInst->lcdOffTime) : 0; }
bool LcdSleeping() { return g_pBbAppInst && g_pBbAppInst->lcdSleep; }

}  // namespace

// The single instance: a second construction prints a message and ends the program with status 1.
UIDvr* UIDvr::m_globalDvr = nullptr;
std::thread::id UIDvr::m_mainThread;

UIDvr::UIDvr() : UIBase(nullptr, UIAreaWhole())
{
    if (m_globalDvr) {
        std::fprintf(stderr, "UIDvr Object already exists!\n");
        std::exit(1);
    }
    m_globalDvr = this;
    // The thread that builds the screen is recorded as the main thread.
    m_mainThread = std::this_thread::get_id();
    SetName("DVR");
    // The foreground colour becomes the video colour key, the colour OnDraw paints the window
    // with.
    SetFgColor(VideoColourKey());
    ResetPip();
}

UIDvr::~UIDvr()
{
    // Timers are killed first, so none can fire into a screen that is being destroyed.
    KillAllTimers();
    // The program ends with the live view shown: no recorder outlives it.
    if (m_globalDvr == this && m_pid > 0) {
        CtrlDvr(CTRL_STOP);
        CtrlDvr(CTRL_EXIT);
        m_status = STATUS_EXITED;
    }
    if (m_globalDvr == this)
        m_globalDvr = nullptr;
}

unsigned UIDvr::VideoColourKey()
{
    GR_SCREEN_INFO info {};
    {
        RVXLock lock;
        GrGetScreenInfo(&info);
    }
    // Chooses between two constants by the screen's rgb_format, so the key matches the window
    // system's byte order.
    return info.rgb_format ? 0xFFF09CC8 : 0xFFC89CF0;
}

// Quadrants run clockwise from the top left: 0 top-left, 1 top-right, 2 bottom-right, 3
// bottom-left. The middle lines belong to the right and lower halves. On an 800x480 screen, (400,
// 0) gives 1 and (100, 300) gives 3.
int UIDvr::GetRegion(int x, int y)
{
    const int w = RVXApp::GetScreenWidth(), h = RVXApp::GetScreenHeight();
    if (y < h / 2)
        return x < w / 2 ? 0 : 1;
    return x >= w / 2 ? 2 : 3;
}

void UIDvr::ResetPip()
{
    const int w = RVXApp::GetScreenWidth();
    // The small picture starts at (w/2, 0), which is region 1, the top-right quadrant, with no
    // full-screen state.
    m_pipX = w / 2;
    m_pipY = 0;
    m_pipRegion = GetRegion(m_pipX, m_pipY);
    m_fullScreen = FULL_NONE;
}

void UIDvr::OnMakeFile(const char* name, unsigned length)
{
    // Takes exactly `length` characters, so the name need not end in a NUL. A null name stores an
    // empty text and hides the file line.
    m_fileText.assign(name ? name : "", name ? length : 0);
    Redraw(false);
}

// --- timers -----------------------------------------------------------------

void UIDvr::StartTimer(TIMER timer, unsigned ms)
{
    // Stopping first keeps at most one timer of each kind alive.
    StopTimer(timer);
    m_timers[timer] = SetTimer(ms, true);
}

void UIDvr::StopTimer(TIMER timer)
{
    // A slot of 0 means not running; TimerRunning relies on this.
    if (m_timers[timer])
        KillTimer(m_timers[timer]);
    m_timers[timer] = 0;
}

void UIDvr::KillAllTimers()
{
    for (int t = 0; t < TIMERS; ++t)
        StopTimer(static_cast<TIMER>(t));
}

bool UIDvr::OnTimer(unsigned timerId)
{
    int which = -1;
    // Zero slots are skipped, so an id of 0 never matches a stopped timer.
    for (int t = 0; t < TIMERS; ++t)
        if (m_timers[t] && m_timers[t] == timerId)
            which = t;
    if (which < 0)
        return UIBase::OnTimer(timerId);
    // The slot is cleared before the handler runs, so TimerRunning is false inside it and the
    // handler may start the timer again.
    m_timers[which] = 0;  // one-shot: gone once it fired
    switch (which) {
    case TIMER_DOUBLE:
        // A single touch: delivered late, as a whole tap.
        if (OnTouchDown(m_touchX, m_touchY))
            OnTouchUp(m_touchX, m_touchY);
        break;
    case TIMER_CONTROLS: HideFiveControls(); break;
    // The label's time is over. m_hibernation stays true, so the next touch down goes through
    // HideHibernationLabel and wakes the screen.
    case TIMER_HIBERNATION:
        TouchSetHibernation(0);
        ScreenOff();
        if (m_lcdOffLabel)
            m_lcdOffLabel->Hide();
        break;
    case TIMER_VOLUME: ShowVolume(false); break;
    default: break;
    }
    return true;
}

// --- controls ---------------------------------------------------------------

void UIDvr::CreateControls()
{
    const int w = RVXApp::GetScreenWidth(), h = RVXApp::GetScreenHeight();
    const char* offText = GetThemeString("DvrLcdOffMsg");
    // A full-screen label on a background image, hidden until the hibernation button shows it.
    auto* label = new RVXLabel(this, RVXRect(0, 0, w, h), offText ? offText : "", "/usr/res/images/5-bg.bmp",
        "DvrLcdOffMsg");
    label->SetName("DvrLcdOffMsg");
    if (int size = GetThemeSize("TitleFontSize"))
        label->SetFontSize(size);
    label->SetTextAlign(static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE));
    label->SetHidden(true);
    m_lcdOffLabel = label;

    // Falls back to the screen's own font size when the theme gives 0.
    const int fontSize = GetThemeSize("DVRFontSize") ? GetThemeSize("DVRFontSize") : GetFontSize();
    m_menuButton = UIAddThemeButton(this, "DVRMenu", "DvrMenu", this, UIHandler(&UIDvr::OnQuit));
    m_parkingButton = UIAddThemeButton(this, "DVRPrk", "DvrParking", this, UIHandler(&UIDvr::OnParkingMode));
    m_muteButton = UIAddThemeButton(this, "DVRMute", "DvrMute", this, UIHandler(&UIDvr::OnMute));
    m_hiberButton = UIAddThemeButton(this, "DVRHiber", "DvrHiber", this, UIHandler(&UIDvr::OnHibernation));
    for (RVXButton* button : {m_menuButton, m_parkingButton, m_muteButton, m_hiberButton})
        button->SetFontSize(fontSize);
    // The speaker and volume-down buttons share one rectangle. OnSpk hides the speaker and shows
    // the volume pair in its place, with volume-up 48 pixels lower.
    m_spkButton = UIAddIconButton(this, RVXRect(422, 29, 54, 44), "/usr/res/images/button_vol_spk.bmp",
        "/usr/res/images/button_vol_spk_p.bmp", this, UIHandler(&UIDvr::OnSpk));
    m_volDownButton = UIAddIconButton(this, RVXRect(422, 29, 54, 44), "/usr/res/images/button_vol_down.bmp",
        "/usr/res/images/button_vol_down_p.bmp", this, UIHandler(&UIDvr::OnVolDown));
    m_volUpButton = UIAddIconButton(this, RVXRect(422, 77, 54, 44), "/usr/res/images/button_vol_up.bmp",
        "/usr/res/images/button_vol_up_p.bmp", this, UIHandler(&UIDvr::OnVolUp));
    m_volDownButton->SetHidden(true);
    m_volUpButton->SetHidden(true);
}

bool UIDvr::ControlsShown() const
{
    // The menu button alone stands for the whole group of controls.
    return m_menuButton && !m_menuButton->IsHidden() && m_menuButton->IsVisible();
}

void UIDvr::ShowControls()
{
    // The status bar is made opaque while the controls are up; HideFiveControls makes it
    // transparent again.
    if (m_indicatorObj)
        m_indicatorObj->SetTrans(false);
    ShowVolume(false);
    for (RVXButton* button : {m_menuButton, m_parkingButton, m_muteButton, m_hiberButton, m_spkButton})
        if (button)
            button->Show();
}

// Leaves the volume pair alone, so the controls timer does not cut short the volume timer.
void UIDvr::HideFiveControls()
{
    if (m_indicatorObj)
        m_indicatorObj->SetTrans(true);
    for (RVXButton* button : {m_menuButton, m_parkingButton, m_muteButton, m_hiberButton, m_spkButton})
        if (button)
            button->Hide();
}

void UIDvr::HideControls(bool opaqueBar)
{
    HideFiveControls();
    for (RVXButton* button : {m_volDownButton, m_volUpButton})
        if (button)
            button->Hide();
    // The bar was just made transparent; `opaqueBar` sets it back to opaque.
    if (opaqueBar && m_indicatorObj)
        m_indicatorObj->SetTrans(false);
}

void UIDvr::ShowVolume(bool show)
{
    for (RVXButton* button : {m_volDownButton, m_volUpButton}) {
        if (!button)
            continue;
        if (show)
            button->Show();
        else
            button->Hide();
    }
}

void UIDvr::HideHibernationLabel()
{
    // The pending switch-off is cancelled, so an early touch keeps the screen on.
    StopTimer(TIMER_HIBERNATION);
    if (m_lcdOffLabel)
        m_lcdOffLabel->Hide();
    if (m_indicatorObj)
        m_indicatorObj->Show();
    m_hibernation = false;
}

void UIDvr::ScreenOn()
{
    RVXLock lock;
    // The panel leaves sleep before the backlight comes on; ScreenOff does the reverse order.
    LcdExitSleep();
    LcdBacklightOn();
}

void UIDvr::ScreenOff()
{
    RVXLock lock;
    LcdBacklightOff();
    LcdEnterSleep();
}

// --- showing and hiding -----------------------------------------------------

void UIDvr::OnShow()
{
    // While the live view is up, the touch service's switch-off time is 0; OnHide restores the
    // setup value.
    if (!LcdSleeping()) {
        TouchSetHibernation(0);
        ScreenOn();
    }
    UIBase::OnShow();
}

void UIDvr::OnInit()
{
    // Touches stay locked from here until Leave, or OnHide after TV output, unlocks them.
    TouchLock();
    SetKeyFocus();
    if (m_indicatorObj)
        m_indicatorObj->Show();
    // OnDraw shows DvrStartMsg for as long as the status stays STATUS_STARTING.
    m_status = STATUS_STARTING;
    m_leaving = m_event = m_parking = m_hibernation = m_stopping = false;
    m_restart = false;
    m_tvoutConnected = false;
    m_moved = m_double = false;
    m_fileText.clear();
    ResetPip();
    // Controls are built on each init because OnHide removes all children. The recorder is started
    // only after they exist.
    CreateControls();
    CtrlDvr(CTRL_START);
    UIBase::OnInit();
}

void UIDvr::OnHide()
{
    KillAllTimers();
    RemoveAllChilds();
    m_lcdOffLabel = nullptr;
    // The pointers are cleared after the children go, so every null check elsewhere skips them.
    m_menuButton = m_parkingButton = m_muteButton = m_hiberButton = nullptr;
    m_spkButton = m_volDownButton = m_volUpButton = nullptr;
    TouchSetHibernation(LcdOffTime());
    // On leaving with TV output, the picture goes back to the LCD, the screen is woken and touches
    // are unlocked, unless the LCD is asleep.
    if (m_tvoutConnected) {
        RVXApp::Tv2Lcd();
        m_tvoutConnected = false;
        if (!LcdSleeping()) {
            ScreenOn();
            TouchUnlock();
        }
    } else if (m_hibernation) {
        m_hibernation = false;
        if (m_indicatorObj)
            m_indicatorObj->Show();
        if (!LcdSleeping())
            ScreenOn();
    }
    UIBase::OnHide();
}

void UIDvr::OnExit()
{
    KillAllTimers();
    // Stops and exits the recorder, as the destructor does, whenever a recorder pid exists.
    if (m_pid > 0) {
        CtrlDvr(CTRL_STOP);
        CtrlDvr(CTRL_EXIT);
        m_status = STATUS_EXITED;
    }
    UIBase::OnExit();
}

void UIDvr::DrawMessage(const char* text, int fontSize)
{
    if (!text)
        return;
    const unsigned colour = GetFgColor();
    const int size = GetFontSize();
    SetFontSize(fontSize);
    int w = 0, h = 0, base = 0;
    GetTextSize(text, w, h, base);
    SetFgColor(0xFFFFFFFF);
    // Centred in the height less 54 pixels. With a height of 480 and a text height of 20, the top
    // is (480-20-54)/2 = 203.
    DrawTextAlign(0, (height - h - 54) / 2, width, h, text, RVX_ALIGN_CENTER);
    SetFgColor(colour);
    SetFontSize(size);
}

void UIDvr::OnDraw()
{
    // Nothing is drawn during TV output or while leaving, except the stop message that Leave
    // paints.
    if (m_tvoutConnected || (m_leaving && !m_stopping))
        return;
    DrawRect(0, 0, width, height, true);
    if (m_stopping) {
        DrawMessage(GetThemeString("DvrStopMsg"), 16);
        return;
    }
    if (m_status == STATUS_STARTING) {
        DrawMessage(GetThemeString("DvrStartMsg"), 18);
        return;
    }
    if (!m_fileText.empty()) {
        const unsigned colour = GetFgColor();
        SetFgColor(0xFFFFFFFF);
        // The file name sits at the bottom left, 17 pixels above the bottom edge.
        DrawText(1, height - 17, m_fileText.c_str());
        SetFgColor(colour);
    }
}

// --- touches ----------------------------------------------------------------

bool UIDvr::AcceptEvent(rvx_event* ev)
{
    if (!UIBase::AcceptEvent(ev))
        return false;
    // The double-tap logic applies only with a running recorder on two channels; otherwise touches
    // pass straight through.
    const bool twoChannels = m_pid > 0 && m_ch == 2;
    switch (ev->type) {
    case RVX_EVENT_TOUCHDOWN:
        if (m_leaving)
            return false;
        if (m_tvoutConnected) {
            // A touch during TV output only tells the recorder the output was removed.
            CtrlDvr(CTRL_TVOUT_REMOVED);
            return false;
        }
        // A touch that wakes the screen, from hibernation or a dark backlight, is swallowed and
        // does nothing else.
        if (m_hibernation) {
            HideHibernationLabel();
            TouchSetHibernation(LcdOffTime());
            ScreenOn();
            return false;
        }
        if (!LcdIsBacklight()) {
            TouchSetHibernation(LcdOffTime());
            ScreenOn();
            return false;
        }
        if ((UISplash::GetGlobal() && UISplash::GetGlobal()->IsVisible()) || m_restart)
            return false;
        m_moved = false;
        if (!twoChannels)
            return true;
        // Example: down at 0 ms starts the window, up at 100 ms is swallowed, and down at 300 ms
        // sets m_double. The up at 400 ms then calls OnTouchDouble. With no second down, the timer
        // replays the tap at 500 ms.
        if (!TimerRunning(TIMER_DOUBLE)) {
            m_touchX = ev->param1;
            m_touchY = ev->param2;
            m_double = false;
            StartTimer(TIMER_DOUBLE, kDoubleTouchMs);
        } else {
            StopTimer(TIMER_DOUBLE);
            m_double = true;
            m_touchX = ev->param1;
            m_touchY = ev->param2;
        }
        return false;
    case RVX_EVENT_TOUCHUP:
        if (m_leaving)
            return false;
        if (!twoChannels)
            return true;
        // Up inside the window is swallowed; the timer will deliver the whole tap.
        if (TimerRunning(TIMER_DOUBLE))
            return false;
        if (m_double) {
            m_double = false;
            OnTouchDouble(ev->param1, ev->param2);
            return false;
        }
        return true;
    case RVX_EVENT_TOUCHMOTION:
        if (m_leaving)
            return false;
        // OnTouchUp uses m_moved to tell a drag from a tap on the small picture.
        m_moved = true;
        if (!twoChannels)
            return true;
        m_double = false;
        // Motion ends any double tap. A pending first touch is delivered now, so the gesture
        // becomes a drag.
        if (TimerRunning(TIMER_DOUBLE)) {
            StopTimer(TIMER_DOUBLE);
            OnTouchDown(m_touchX, m_touchY);
            OnTouchMotion(ev->param1, ev->param2);
        }
        return false;
    default: return true;
    }
}

bool UIDvr::OnTouchDown(int x, int y)
{
    StopTimer(TIMER_CONTROLS);
    if (m_pid > 0 && m_ch == 2) {
        // In full screen, any single touch returns to the normal layout.
        if (m_fullScreen != FULL_NONE) {
            ChangeFullScreen(x, y);
            return true;
        }
        // A touch on the small picture captures the pointer for a drag and hides the controls.
        if (GetRegion(x, y) == m_pipRegion) {
            SetCapture();
            HideControls();
            return true;
        }
    }
    ShowControls();
    // Anywhere else, the controls show for kControlsMs.
    StartTimer(TIMER_CONTROLS, kControlsMs);
    return true;
}

bool UIDvr::OnTouchUp(int x, int y)
{
    // Acts only when the drag began on the small picture.
    if (GetCapture() != this)
        return false;
    const int q = GetRegion(x, y);
    if (q != m_pipRegion) {
        const int w = RVXApp::GetScreenWidth(), h = RVXApp::GetScreenHeight();
        m_pipRegion = q;
        // The small picture moves to the corner of the release quadrant: 2 gives (w/2, h/2), 3
        // gives (0, h/2).
        m_pipX = q == 1 || q == 2 ? w / 2 : 0;
        m_pipY = q >= 2 ? h / 2 : 0;
        CtrlDvr(CTRL_DISPLAY, nullptr);
    } else if (!m_moved) {
        CtrlDvr(CTRL_DISPLAY, this);
    }
    ReleaseCapture();
    return true;
}

bool UIDvr::OnTouchDouble(int x, int y)
{
    StopTimer(TIMER_CONTROLS);
    HideControls();
    ChangeFullScreen(x, y);
    return true;
}

void UIDvr::ChangeFullScreen(int x, int y)
{
    if (m_fullScreen != FULL_NONE) {
        // Leaving the full-screen state: FULL_SWAPPED passes this screen and FULL_PIP passes
        // nullptr.
        CtrlDvr(CTRL_DISPLAY, m_fullScreen == FULL_SWAPPED ? this : nullptr);
        m_fullScreen = FULL_NONE;
        return;
    }
    if (GetRegion(x, y) == m_pipRegion) {
        // The small picture fills the screen: both windows full size, the
        // one on top hides the other.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pid > 0) {
            // The width is rounded down to a multiple of 16: 810 gives 800. Both groups of five
            // words end in that width and the height.
            const int w = RVXApp::GetScreenWidth() / 16 * 16, h = RVXApp::GetScreenHeight();
            const std::int32_t words[10] = {0, 0, 0, w, h, 0, 0, 0, w, h};
            Send(ZVBB_DVR_DISPLAY_SET, words, sizeof words);
        }
        m_fullScreen = FULL_PIP;
        return;
    }
    // The other picture comes to the front over the full screen.
    SwapLayers();
    m_fullScreen = FULL_SWAPPED;
}

// --- buttons ----------------------------------------------------------------

void UIDvr::OnSpk(RVXButton*)
{
    if (m_spkButton)
        m_spkButton->Hide();
    ShowVolume(true);
    StartTimer(TIMER_VOLUME, kVolumeMs);
}

void UIDvr::OnVolUp(RVXButton*)
{
    // Each press restarts the volume window, so the pair stays while being used.
    StopTimer(TIMER_VOLUME);
    CtrlDvr(CTRL_VOL_UP);
    StartTimer(TIMER_VOLUME, kVolumeMs);
}

void UIDvr::OnVolDown(RVXButton*)
{
    StopTimer(TIMER_VOLUME);
    CtrlDvr(CTRL_VOL_DOWN);
    StartTimer(TIMER_VOLUME, kVolumeMs);
}

void UIDvr::OnMute(RVXButton*)
{
    StopTimer(TIMER_CONTROLS);
    HideControls();
    if (m_pid > 0)
        CtrlDvr(g_pBbSetupInst && g_pBbSetupInst->voiceRecording ? CTRL_MIC_OFF : CTRL_MIC_ON);
}

void UIDvr::ShowMiniPopup(const char* key)
{
    const char* text = GetThemeString(key);
    const int w = GetThemeSize("PopupMiniWidth"), h = GetThemeSize("PopupMiniHeight");
    // Centred on the screen; closes itself after kMiniPopupMs. A missing theme string shows an
    // empty text.
    auto* popup = UISplash::Create<UIPopupMini>(nullptr, (RVXApp::GetScreenWidth() - w) / 2,
        (RVXApp::GetScreenHeight() - h) / 2, text ? text : "", nullptr, kMiniPopupMs);
    popup->Show();
}

void UIDvr::ShowBoxPopup(const char* key, int style, unsigned autoCloseMs, const char* name)
{
    const char* text = GetThemeString(key);
    auto* popup = UISplash::Create<UIPopup>(nullptr, (RVXApp::GetScreenWidth() - UIPopup::kWidth) / 2,
        (RVXApp::GetScreenHeight() - UIPopup::kHeight) / 2, text ? text : "", nullptr, style, autoCloseMs);
    if (name)
        popup->SetName(name);
    // Only the format reminder in STYLE_MOVE_OK gets handlers: OK acknowledges the reminder, and
    // the move button leaves for the format screen.
    if (style == UIPopup::STYLE_MOVE_OK && std::string(key) == "DvrFormatMsg") {
        popup->RegOkHandler(this, &UIDvr::OnIgnoreFormat);
        popup->RegMoveHandler(this, &UIDvr::OnMoveFormat);
    }
    popup->Show();
}

void UIDvr::DestroyPopup()
{
    if (UISplash::GetGlobal())
        UISplash::DestroyGlobal();
}

void UIDvr::OnParkingMode(RVXButton*)
{
    StopTimer(TIMER_CONTROLS);
    HideControls();
    // Parking changes are refused with a message while an event is being recorded.
    if (m_event) {
        ShowMiniPopup("DvrEventMsg");
        return;
    }
    if (m_pid > 0)
        CtrlDvr(g_pBbAppInst && g_pBbAppInst->dvrMode == 2 ? CTRL_PARKING_OUT : CTRL_PARKING_IN);
}

void UIDvr::OnHibernation(RVXButton*)
{
    StopTimer(TIMER_HIBERNATION);
    StopTimer(TIMER_CONTROLS);
    if (m_indicatorObj)
        m_indicatorObj->Hide();
    HideControls();
    if (m_lcdOffLabel)
        m_lcdOffLabel->Show();
    m_hibernation = true;
    // The screen stays lit with the label until TIMER_HIBERNATION switches it off.
    TouchSetHibernation(0);
    ScreenOn();
    StartTimer(TIMER_HIBERNATION, kHibernationMs);
}

void UIDvr::OnQuit(RVXButton*)
{
    StopTimer(TIMER_CONTROLS);
    // Leaving is refused during event recording, as with parking.
    if (m_event) {
        HideControls();
        ShowMiniPopup("DvrEventMsg");
        return;
    }
    Leave(LEAVE_MENU);
}

void UIDvr::OnMoveFormat(UIPopup*) { Leave(LEAVE_FORMAT); }

void UIDvr::OnMovePlayer(UIPopup*) { Leave(LEAVE_PLAYER); }

void UIDvr::OnIgnoreFormat(UIPopup*) { CtrlDvr(CTRL_REMINDER_ACK); }

void UIDvr::Leave(LEAVE to)
{
    TouchLock();
    // m_leaving makes AcceptEvent swallow touches and OnDraw stay blank from here on.
    m_leaving = true;
    if (m_indicatorObj)
        m_indicatorObj->Stop();
    KillAllTimers();
    if (m_pid > 0) {
        // The stop message stays on screen while the recorder closes its file.
        m_stopping = true;
        // OnDraw is called directly, so the message is painted before the stop and exit calls run.
        OnDraw();
        CtrlDvr(CTRL_STOP);
        CtrlDvr(CTRL_EXIT);
        m_status = STATUS_EXITED;
        m_stopping = false;
    }
    if (m_indicatorObj) {
        m_indicatorObj->SetTrans(false);
        m_indicatorObj->Show();
    }
    // LEAVE_PLAYER with no file list set falls back to the menu.
    RVXObj* target = m_menuObj;
    if (to == LEAVE_FORMAT) {
        target = m_formatObj;
    } else if (to == LEAVE_PLAYER && m_fileListObj) {
        char path[64];
        // Builds "/mnt/mmc/PARK", which fits the 64-byte buffer.
        std::snprintf(path, sizeof path, "%s/%s", "/mnt/mmc", "PARK");
        m_fileListObj->SetMode(UIFileList::MODE_PARKING);
        m_fileListObj->SetPath(path);
        target = m_fileListObj;
    }
    UIGoTo(this, target);
    // Touches stay locked if the LCD is asleep.
    if (!LcdSleeping())
        TouchUnlock();
}
