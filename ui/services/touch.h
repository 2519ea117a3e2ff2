// The touch panel service: a thread that reads the TSC2007 through
// "/dev/input/event1", filters and calibrates its samples and posts touch
// events (type 27: kind 1 down, 2 up, 3 motion, x, y) to the toolkit; it
// switches the LCD off after the idle time and back on at the next touch.
//
// Thread contract: the touch thread owns the device and the filter. The
// idle time-out, the last activity and the screen-off flag are shared with
// the main and watch threads under the touch mutex; LCD switching takes the
// display lock inside it (touch mutex first). The lock flag is atomic.
#pragma once

#include "calibrate.h"
#include "input_record.h"
#include "touch_filter.h"
#include "ui_timer.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

struct ServicePorts;

enum { UI_EVENT_TOUCH = 27, UI_EVENT_USER = 28 };

class TouchService {
public:
    explicit TouchService(ServicePorts& ports) : m_ports(ports) {}
    ~TouchService() { Stop(); }

    // Opens the device and starts the thread: 1, or 0 with a line on the
    // error stream.
    int Start(const char* device = "/dev/input/event1");
    // Ends the thread, closes the device, wakes the LCD and backlight.
    void Stop();

    // While locked no touch event is posted; a touch still wakes the LCD.
    void Lock() { m_locked = true; }
    void Unlock() { m_locked = false; }
    bool Locked() const { return m_locked; }

    // Idle time before the LCD goes dark, 0 = never; counts from now.
    void SetHibernation(int seconds);
    bool ScreenOff();

    int GetCalibration(const TouchPoint display[3]);
    int SetCalibration(const TouchPoint display[3], const TouchPoint raw[3], bool save);
    void ResetCalibration(bool remove);
    bool Calibrated();

    // One step of the thread each, for the thread and for tests: the idle
    // check, and the records of one read.
    void CheckIdle();
    void Process(const InputRecord* records, int count);

private:
    void Run();
    void ScreenDark();
    void ScreenWake();

    ServicePorts& m_ports;
    std::mutex m_mutex;  // the touch mutex
    TouchFilter m_filter;
    std::atomic<bool> m_locked {false};
    unsigned m_timeoutMs = 0;
    UiMs m_lastActivity = 0;
    bool m_screenOff = false;

    int m_fd = -1;
    std::atomic<bool> m_run {false};
    pthread_t m_thread {};
    bool m_threadStarted = false;
};

// The program's touch service over UiServicePorts().
// The program's touch service object (also before TouchInit).
TouchService& UiTouchService();
int TouchInit();
int TouchExit();
void TouchLock();
void TouchUnlock();
void TouchSetHibernation(int seconds);
int TouchGetCalibration(const TouchPoint display[3]);
int TouchSetCalibration(const TouchPoint display[3], const TouchPoint raw[3], bool save);
void TouchResetCalibration(bool remove);
