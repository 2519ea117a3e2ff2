// The power and system watch: one thread for the life of the program that
// watches the external power input and the rear camera, reads the MCU and
// applies the power safeguards and the backup-battery charging rule, turns
// the reports on the UI event channel into user events (type 28) for the
// screens, posts a watchdog tick every 10 s, and powers the device down in
// order.
//
// Thread contract: the watch thread owns the timers and the channel. It
// writes the shared status record and reads the settings record without a
// lock; the lock flag is atomic (set by the main thread around long file
// work); LCD switching is done under the display lock.
#pragma once

#include "ui_timer.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

struct ServicePorts;
struct ZVBBIpcMsg;

// User event numbers (p1 of event type 28).
enum UiUserEvent {
    UI_USER_WATCHDOG = 0,
    UI_USER_SD_REMOVED = 1,
    UI_USER_SD_INSERTED = 2,
    UI_USER_REC_START = 3,
    UI_USER_REC_STOP = 4,
    UI_USER_DVR_EXIT = 5,
    UI_USER_REC_ERROR = 6,
    UI_USER_EVENT_START = 7,
    UI_USER_EVENT_DONE = 8,
    UI_USER_PARKING_IN = 9,
    UI_USER_PARKING_OUT = 10,
    UI_USER_TVOUT_DETECTED = 11,
    UI_USER_TVOUT_REMOVED = 12,
    UI_USER_SETUP_CHANGED = 13,
    UI_USER_FILE_MADE = 14,    // p2 ticket of the file name (UiEventDataTake), p3 its length
    UI_USER_FORMAT_REMINDER = 15,
    UI_USER_PLAYER_PLAYING = 16,
    UI_USER_PLAYER_STOPPED = 17,
    UI_USER_PLAYER_EOS = 18,
    UI_USER_PLAYER_LENGTH = 19,
    UI_USER_PLAYER_POSITION = 20,
    UI_USER_PLAYER_TRACKS = 21,
    UI_USER_PLAYER_FRAME_DONE = 22,  // p2 ticket of the message data copy
    UI_USER_PLAYER_23 = 23,
    UI_USER_PLAYER_EXIT = 24,
};

// Why the device powers down.
enum WatchPowerDownMode { WATCH_POWER_LOST = 0, WATCH_OVER_TEMPERATURE = 1, WATCH_LOW_BATTERY = 2 };

// GPIO lines of the watch.
enum WatchLine {
    WATCH_LINE_DC_DETECT = 198,
    WATCH_LINE_PWR_EN = 157,
    WATCH_LINE_CHG_OFF = 156,
};

class Watch {
public:
    explicit Watch(ServicePorts& ports) : m_ports(ports) {}
    ~Watch() { Stop(); }

    // Start-up of the service: log, power lines, rear camera, channel.
    // 1 on success, 0 when the channel cannot be opened.
    int Prepare();
    // Prepare, then the thread: 1, or 0 with a line on the error stream.
    int Start();
    // Ends the thread, closes the channel, frees the lines, stops the log.
    void Stop();

    void Lock() { m_locked = true; }
    void Unlock() { m_locked = false; }

    // One cycle of the thread (for the thread and for tests): false when
    // the thread must end.
    bool Cycle();

private:
    void Run();
    bool WatchPin();
    bool WatchMcu();
    bool WatchIpc();
    bool PostUser(int event, unsigned data, unsigned length);
    bool PostUserBuffer(int event, void* buffer, unsigned length);
    void PowerDown(int mode);
    void BackToLcd();
    void WaitForReport(std::int32_t id);
    void SafeguardNotice(const char* popupKey);

    ServicePorts& m_ports;
    std::atomic<bool> m_locked {false};
    std::atomic<bool> m_run {false};
    pthread_t m_thread {};
    bool m_threadStarted = false;
    bool m_channelOpen = false;

    UiMs m_now = 0;
    UiTimer m_powerLost;
    UiTimer m_cameraChange;
    UiTimer m_overTemperature;
    UiTimer m_lcdSleepChange;
    UiTimer m_lowVoltage;
    // Charging may switch at once the first time, then after its hold-off.
    bool m_chargeChanged = false;
    UiMs m_chargeChangeAt = 0;
    bool m_ticked = false;
    UiMs m_lastTick = 0;
};

// The program's watch over UiServicePorts().
int WatchInit();
int WatchExit();
void WatchLock();
void WatchUnlock();
