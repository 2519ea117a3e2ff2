// The live view's reaction to the recorder's reports (user events of the
// watch thread), and the restart they complete.
#include "ui_dvr.h"

#include "ui_devices.h"
#include "ui_indicator.h"
#include "ui_menu.h"
#include "ui_popup.h"
#include "ui_screen_parts.h"

#include "hvbbsetup.h"
#include "rvx_app.h"

#include <cstdio>
#include <cstdlib>

namespace {

// User event numbers of the recorder's reports.
enum {
    kRecStart = 3,
    kRecStop = 4,
    kDvrExit = 5,
    kRecError = 6,
    kEventStart = 7,
    kEventDone = 8,
    kParkingIn = 9,
    kParkingOut = 10,
    kTvoutDetected = 11,
    kTvoutRemoved = 12,
    kSetupChanged = 13,
    kFileMade = 14,
    kFormatReminder = 15,
};

// In order: how long the controls stay up after recording starts or TV out is removed, the parking
// report popup's timeout, and the format reminder popup's timeout.
constexpr unsigned kControlsMs = 3000;
constexpr unsigned kReportMs = 10000;
constexpr unsigned kReminderMs = 60000;

// Without the setup record the hibernation time is 0, and without the app record the LCD counts as
// awake.
int LcdOffTime() { return g_pBbSetupInst ? static_cast<int>(g_pBbSetupInst->lcdOffTime) : 0; }
bool LcdSleeping() { return g_pBbAppInst && g_pBbAppInst->lcdSleep; }

}  // namespace

// While the user is leaving, every recorder report that changes the screen is dropped. During a
// restart the start, stop and exit reports still pass, because they carry the restart through, and
// the other screen-changing reports are dropped. Event start and end, setup changes and the
// restart request are handled in any state, and every event is also passed on to UIBase.
bool UIDvr::OnUser(unsigned type, unsigned data, unsigned length)
{
    const bool busy = m_leaving || m_restart;
    // A report about a recorder that the user already left: the live view
    // stopped and reaped it itself.
    const bool ignore = m_leaving;
    switch (type) {
    case kRecStart:
        if (!ignore)
            OnRecStart();
        break;
    case kRecStop:
        if (!ignore)
            OnRecStop();
        break;
    case kDvrExit:
        if (!ignore)
            OnDvrExit();
        break;
    case kRecError:
        if (!busy)
            OnRecError();
        break;
    case kEventStart: m_event = true; break;
    case kEventDone: m_event = false; break;
    case kParkingIn:
        if (!busy && !m_tvoutConnected && !m_hibernation)
            OnParkingIn();
        break;
    case kParkingOut:
        if (!busy && !m_tvoutConnected && !m_hibernation)
            OnParkingOut();
        break;
    case kTvoutDetected:
        if (!busy && !m_tvoutConnected)
            OnTvoutDetected();
        break;
    case kTvoutRemoved:
        if (!busy && m_tvoutConnected)
            OnTvoutRemoved();
        break;
    case kSetupChanged: SetupSave(); break;
    case kFileMade:
        if (!busy) {
            // When busy the name is not taken at all. Otherwise it is owned here and freed after
            // OnMakeFile, and a null name skips the call.
            if (char* name = static_cast<char*>(TakeEventData(data))) {
                OnMakeFile(name, length);
                std::free(name);
            }
        }
        break;
    case kFormatReminder:
        if (!busy && !m_tvoutConnected && !m_hibernation)
            OnFormatReminder();
        break;
    // Posted by RestartDvr from another thread so that the restart runs on this one.
    case USER_RESTART: RestartOnThisThread(); break;
    default: break;
    }
    return UIBase::OnUser(type, data, length);
}

// Also clears a stale TV-out flag and rearms the controls timer. It unlocks the touch that
// RestartOnThisThread locked, unless the LCD sleeps.
void UIDvr::OnRecStart()
{
    m_status = STATUS_RECORDING;
    m_event = false;
    m_tvoutConnected = false;
    Redraw(false);
    StartTimer(TIMER_CONTROLS, kControlsMs);
    TouchSetHibernation(LcdOffTime());
    if (!LcdSleeping())
        TouchUnlock();
}

// During a restart the stop report reaps the recorder but leaves m_restart set; only OnDvrExit
// clears it and starts the new recorder.
void UIDvr::OnRecStop()
{
    m_status = STATUS_STOPPED;
    if (m_restart) {
        CtrlDvr(CTRL_EXIT);
        m_status = STATUS_EXITED;
    }
}

// CTRL_EXIT runs even when OnRecStop already reaped the recorder; with m_pid at 0 it only clears
// dvrMode. The restart's CTRL_START reads the rear camera setting again, so a changed camera gets
// its own configuration.
void UIDvr::OnDvrExit()
{
    CtrlDvr(CTRL_EXIT);
    m_status = STATUS_EXITED;
    if (m_restart) {
        m_restart = false;
        m_fileText.clear();
        ResetPip();
        CtrlDvr(CTRL_START);
        Redraw(false);
        return;
    }
    // The recorder ended by itself (card pulled, fatal error): the menu.
    m_leaving = true;
    if (m_indicatorObj) {
        m_indicatorObj->SetTrans(false);
        m_indicatorObj->Show();
    }
    UIGoTo(this, m_menuObj);
    if (!LcdSleeping())
        TouchUnlock();
}

// The recorder is reaped and every timer, popup and control is removed before the error box is
// shown. Then the MCU is reset, and m_process reboots the board and exits with status 1.
void UIDvr::OnRecError()
{
    TouchLock();
    CtrlDvr(CTRL_EXIT);
    KillAllTimers();
    DestroyPopup();
    HideControls();
    if (m_tvoutConnected) {
        RVXApp::Tv2Lcd();
        m_tvoutConnected = false;
    }
    ShowBoxPopup("DvrErrorMsg", UIPopup::STYLE_NONE, 0, nullptr);
    McuCpuReset();
    m_process->Reboot();
    m_process->Exit(1);
}

void UIDvr::OnParkingIn()
{
    m_parking = true;
    StopTimer(TIMER_CONTROLS);
    HideControls();
    TouchSetHibernation(0);
    ScreenOff();
}

void UIDvr::OnParkingOut()
{
    m_parking = false;
    // Without a setup record, or with parking reports off, the screen only wakes.
    if (!g_pBbSetupInst || !g_pBbSetupInst->parkingReport) {
        TouchSetHibernation(LcdOffTime());
        ScreenOn();
        return;
    }
    StopTimer(TIMER_CONTROLS);
    DestroyPopup();
    HideControls();
    // From here on g_pBbAppInst is dereferenced, so it must not be null.
    const BbAppRecord& app = *g_pBbAppInst;
    const int events = app.parkEventCount, motions = app.parkMotionCount;
    // A nonzero parking event or motion count offers the move button, which opens OnMovePlayer;
    // when both are zero the popup has a plain OK. The popup is centred on the screen and closes
    // after kReportMs.
    const int style = events || motions ? UIPopup::STYLE_MOVE_OK : UIPopup::STYLE_OK;
    auto* popup = UISplash::Create<UIPopupReport>(nullptr, (RVXApp::GetScreenWidth() - UIPopup::kWidth) / 2,
        (RVXApp::GetScreenHeight() - UIPopup::kHeight) / 2, static_cast<time_t>(app.parkStartTime), events, motions,
        static_cast<time_t>(app.parkEndTime), style, kReportMs);
    if (style == UIPopup::STYLE_MOVE_OK)
        popup->RegMoveHandler(this, &UIDvr::OnMovePlayer);
    popup->Show();
}

void UIDvr::OnTvoutDetected()
{
    m_hibernation = false;
    m_tvoutConnected = true;
    StopTimer(TIMER_HIBERNATION);
    TouchSetHibernation(0);
    ScreenOff();
    StopTimer(TIMER_CONTROLS);
    DestroyPopup();
    if (m_indicatorObj)
        m_indicatorObj->Hide();
    HideControls(true);
    if (m_lcdOffLabel)
        m_lcdOffLabel->Hide();
    // On a two-channel recorder a switched picture is swapped back first (a non-null arg asks for
    // the swap). Then the picture moves to the TV, the small window is reset and the windows are
    // sent again without a swap.
    if (IsSwitchPip())
        CtrlDvr(CTRL_DISPLAY, this);
    RVXApp::Lcd2Tv();
    ResetPip();
    CtrlDvr(CTRL_DISPLAY);
}

// Undoes OnTvoutDetected: the windows are sent again for the LCD before the flag is cleared. The
// screen, its hibernation timer and the touch come back only if the LCD does not sleep.
void UIDvr::OnTvoutRemoved()
{
    RVXApp::Tv2Lcd();
    ResetPip();
    CtrlDvr(CTRL_DISPLAY);
    if (!LcdSleeping()) {
        TouchSetHibernation(LcdOffTime());
        ScreenOn();
        TouchUnlock();
    }
    m_tvoutConnected = false;
    if (m_indicatorObj)
        m_indicatorObj->Show();
    ShowControls();
    Redraw(false);
    StartTimer(TIMER_CONTROLS, kControlsMs);
}

void UIDvr::OnFormatReminder()
{
    StopTimer(TIMER_CONTROLS);
    DestroyPopup();
    HideControls();
    // The reminder stays up for at most kReminderMs.
    ShowBoxPopup("DvrFormatMsg", UIPopup::STYLE_MOVE_OK, kReminderMs, "PopupFormat");
}

// --- restart ----------------------------------------------------------------

void UIDvr::RestartDvr()
{
    // Nothing to restart while the recorder does not run: the next start
    // chooses the configuration anyway (and the touch must not stay locked).
    if (m_pid <= 0)
        return;
    // Off the main thread the restart is posted as USER_RESTART, and OnUser runs it; a failed post
    // is only logged, and no restart happens.
    if (std::this_thread::get_id() != m_mainThread) {
        // The screen is the main thread's: hand the restart over.
        if (!RVXApp::PostEvent(GR_EVENT_TYPE_USER_NOTIFY, USER_RESTART, 0, 0))
            std::fprintf(stderr, "%s: Can't post the restart!\n", "RestartDvr");
        return;
    }
    // On the main thread the restart runs at once, and only when the live view exists.
    if (m_globalDvr)
        m_globalDvr->RestartOnThisThread();
}

// Begins the restart. m_restart makes OnUser drop most reports, the touch stays locked until
// OnRecStart, and TV out returns to the LCD. The rest happens in OnRecStop and OnDvrExit when the
// recorder reports stopping and exiting. Nothing happens when no recorder runs or while the user
// is leaving.
void UIDvr::RestartOnThisThread()
{
    if (m_pid <= 0 || m_leaving)
        return;
    m_restart = true;
    TouchLock();
    if (m_tvoutConnected) {
        RVXApp::Tv2Lcd();
        m_tvoutConnected = false;
    } else if (m_hibernation) {
        HideHibernationLabel();
    }
    if (!LcdSleeping()) {
        TouchSetHibernation(0);
        ScreenOn();
    }
    CtrlDvr(CTRL_STOP);
    m_status = STATUS_STOPPED;
}
