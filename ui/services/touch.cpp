// The touch panel thread, the LCD idle switch and the calibration calls.
#include "touch.h"
#include "util.h"

#include "program_ports.h"
#include "service_wiring.h"

#include "board.h"

#include <fcntl.h>
#include <sys/select.h>

#include <cstdio>
#include <vector>

// Returns 1 without reopening when the thread already runs, so a second TouchInit leaves the first
// device and thread in place.
int TouchService::Start(const char* device)
{
    if (m_threadStarted)
        return 1;
    m_fd = board_open(device, O_RDONLY);
    if (m_fd < 0) {
        std::fprintf(stderr, "%s: Can't open touch device!\n", "TouchInit");
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The idle span counts from start, so the LCD goes dark only after a full time-out without
        // touches, not at once from an old activity time.
        m_lastActivity = m_ports.clock->NowMs();
    }
    // Set before the thread exists, because Run leaves its loop as soon as it reads false.
    m_run = true;
    auto body = [](void* self) -> void* {
        static_cast<TouchService*>(self)->Run();
        return nullptr;
    };
    // On failure the flag is cleared and the device closed, leaving the service as it was before
    // Start, so Start may be tried again.
    if (!UtilStartThread(&m_thread, 0x20000, body, this)) {
        std::fprintf(stderr, "%s: Can't create touch thread!\n", "TouchInit");
        m_run = false;
        board_close(m_fd);
        m_fd = -1;
        return 0;
    }
    m_threadStarted = true;
    return 1;
}

void TouchService::Stop()
{
    if (!m_threadStarted)
        return;
    // Run looks at the flag at least once a second, since its select waits at most one second, so
    // the join returns within about that time.
    m_run = false;
    pthread_join(m_thread, nullptr);
    m_threadStarted = false;
    board_close(m_fd);
    m_fd = -1;
    // Wakes the LCD whatever its state, so the screen is not left dark once the thread that would
    // wake it has ended.
    UiDisplayLock display(*m_ports.ui);
    m_ports.devices->LcdExitSleep();
    m_ports.devices->LcdBacklightOn();
}

void TouchService::Run()
{
    while (m_run) {
        CheckIdle();
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_fd, &readable);
        // The one-second wait keeps the idle check and the run flag looked at even when no record
        // arrives.
        struct timeval wait {1, 0};
        if (board_select(m_fd + 1, &readable, nullptr, nullptr, &wait) <= 0)
            continue;
        // Up to four records per read; a read shorter than one record is ignored, and a partial
        // trailing record is dropped by the integer division, e.g. two and a half records' worth
        // gives a count of 2.
        InputRecord records[4];
        ssize_t got = board_read(m_fd, records, sizeof records);
        if (got < static_cast<ssize_t>(sizeof(InputRecord)))
            continue;
        Process(records, static_cast<int>(got / static_cast<ssize_t>(sizeof(InputRecord))));
    }
}

void TouchService::CheckIdle()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // UiMsSince keeps the span right across the counter's wrap; a time-out of 0 turns the dark
    // switch off.
    if (m_timeoutMs == 0 || UiMsSince(m_ports.clock->NowMs(), m_lastActivity) <= m_timeoutMs)
        return;
    // Switch only what is still lit: the panel takes half a second to go
    // to sleep, and the display lock is held meanwhile.
    if (m_screenOff && m_ports.devices->LcdIsSleep() && !m_ports.devices->LcdIsBacklight())
        return;
    // Runs with the touch mutex held and takes the display lock inside it, in the stated lock
    // order; a screen flagged off whose panel still reports awake or lit is switched off again.
    ScreenDark();
    m_screenOff = true;
}

void TouchService::Process(const InputRecord* records, int count)
{
    // Actions are gathered under the mutex and posted after it is released, so PostEvent never
    // runs while the touch mutex is held.
    std::vector<TouchAction> actions;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (int i = 0; i < count; ++i) {
            size_t before = actions.size();
            bool processed = false;
            m_filter.Feed(records[i], m_screenOff, &actions, &processed);
            // A wake request is carried out here and removed, so only posting actions reach the
            // loop below; the flag clears at once, so later records of the same read are fed with
            // the screen on.
            if (actions.size() > before && actions.back().what == TouchAction::WakeLcd) {
                actions.pop_back();
                ScreenWake();
                m_screenOff = false;
            }
            // Only completed pen records and samples count as activity; stray or half-assembled
            // records do not delay the dark switch.
            if (processed)
                m_lastActivity = m_ports.clock->NowMs();
        }
    }
    for (const TouchAction& action : actions) {
        // The lock flag is read per action, outside the mutex; while locked the events are
        // dropped, though the wake above has already happened.
        if (!m_locked)
            m_ports.ui->PostEvent(UI_EVENT_TOUCH, static_cast<unsigned>(action.kind), static_cast<unsigned>(action.x),
                static_cast<unsigned>(action.y));
    }
}

void TouchService::ScreenDark()
{
    UiDisplayLock display(*m_ports.ui);
    m_ports.devices->LcdBacklightOff();
    m_ports.devices->LcdEnterSleep();
}

void TouchService::ScreenWake()
{
    UiDisplayLock display(*m_ports.ui);
    m_ports.devices->LcdExitSleep();
    m_ports.devices->LcdBacklightOn();
}

void TouchService::SetHibernation(int seconds)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // Zero or negative seconds give 0, meaning never dark; e.g. 30 gives 30000 ms, and the span
    // restarts from now.
    m_timeoutMs = seconds > 0 ? static_cast<unsigned>(seconds) * 1000u : 0u;
    if (m_timeoutMs == 0)
        m_screenOff = false;
    m_lastActivity = m_ports.clock->NowMs();
}

bool TouchService::ScreenOff()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_screenOff;
}

// Loads the saved raw points for the current screen size, builds the matrix against the given
// display points, and installs it only when both succeed; returns 1 or 0.
int TouchService::GetCalibration(const TouchPoint display[3])
{
    TouchPoint raw[3];
    if (!LoadCalibrationPoints(m_ports.ui->ScreenWidth(), m_ports.ui->ScreenHeight(), raw))
        return 0;
    TouchMatrix matrix;
    // A nonzero result counts as failure, and the filter keeps its previous matrix.
    if (setCalibrationMatrix(display, raw, &matrix) != 0)
        return 0;
    std::lock_guard<std::mutex> hold(m_mutex);
    m_filter.SetMatrix(matrix);
    return 1;
}

int TouchService::SetCalibration(const TouchPoint display[3], const TouchPoint raw[3], bool save)
{
    TouchMatrix matrix;
    if (setCalibrationMatrix(display, raw, &matrix) != 0)
        return 0;
    // The matrix is built first, so points that give no matrix are never saved; the result of the
    // save is not checked.
    if (save)
        SaveCalibrationPoints(m_ports.ui->ScreenWidth(), m_ports.ui->ScreenHeight(), raw);
    std::lock_guard<std::mutex> hold(m_mutex);
    m_filter.SetMatrix(matrix);
    return 1;
}

void TouchService::ResetCalibration(bool remove)
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Without a matrix the filter maps raw coordinates through unchanged.
        m_filter.ClearMatrix();
    }
    if (remove)
        RemoveCalibrationFile(m_ports.ui->ScreenWidth(), m_ports.ui->ScreenHeight());
}

bool TouchService::Calibrated()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_filter.Calibrated();
}

TouchService& UiTouchService()
{
    ServicePorts& ports = UiServicePorts();
    // Built once on the first call; the ports' touch pointer is set again on every call.
    static TouchService service(ports);
    ports.touch = &service;
    return service;
}

namespace {

TouchService& ProgramTouch()
{
    // Each public wrapper installs the program ports first, then uses the single service object.
    UiServicesUseProgramPorts();
    return UiTouchService();
}

}  // namespace

int TouchInit()
{
    return ProgramTouch().Start();
}

int TouchExit()
{
    // Always reports 1, since Stop does nothing when no thread runs.
    ProgramTouch().Stop();
    return 1;
}

void TouchLock()
{
    ProgramTouch().Lock();
}

void TouchUnlock()
{
    ProgramTouch().Unlock();
}

void TouchSetHibernation(int seconds)
{
    ProgramTouch().SetHibernation(seconds);
}

int TouchGetCalibration(const TouchPoint display[3])
{
    return ProgramTouch().GetCalibration(display);
}

int TouchSetCalibration(const TouchPoint display[3], const TouchPoint raw[3], bool save)
{
    return ProgramTouch().SetCalibration(display, raw, save);
}

void TouchResetCalibration(bool remove)
{
    ProgramTouch().ResetCalibration(remove);
}
