// What the watch, touch and keypad threads reach outside themselves, as
// small interfaces: the board's device services, the UI event channel, the
// toolkit, and the recorder and player controls of the live view and player
// screens. The program wires the real ones (service_ports.cpp and the
// screens); tests wire fakes with a clock of their own.
//
// Thread contract: every operation here may be called from the device
// threads. The implementations serialise what needs it themselves (the MCU
// link, the recorder and player controls); LCD switching is done by the
// callers under the display lock (UiPort::LockDisplay).
#pragma once

#include "zvbb_msg.h"

#include <cstdint>

// The board's device services as the threads use them: GPIO lines, the
// power MCU, the LCD panel and backlight, the rear camera's video status,
// the log client, and the system actions of a power-down.
class ServiceDevices {
public:
    virtual ~ServiceDevices() = default;

    // 1 on success, 0 on failure; GpioGetValue: the level or -1.
    virtual int GpioRequest(int line, const char* name) = 0;
    virtual int GpioFree(int line) = 0;
    virtual int GpioSetInput(int line) = 0;
    virtual int GpioSetOutput(int line, int level) = 0;
    virtual int GpioGetValue(int line) = 0;
    virtual int GpioSetValue(int line, int level) = 0;

    // Register reads: 1 and the byte, or 0.
    virtual int McuGetVersion(std::uint8_t* value) = 0;
    virtual int McuGetBatteryVoltage(std::uint8_t* value) = 0;
    // Two's complement: -5 degrees is the byte 0xFB.
    virtual int McuGetTemperature(signed char* celsius) = 0;
    virtual int McuGetDcVoltage(std::uint8_t* value) = 0;
    virtual int McuWdtReset(int seconds) = 0;
    // Does not return while the MCU works: it resets the CPU. 0 when it did not.
    virtual int McuCpuReset() = 0;
    // Retry until the MCU confirms.
    virtual int McuPowerDown(int mode) = 0;
    virtual int McuSetWakeupTemperature(int value) = 0;
    virtual int McuSetWakeupVoltage(int value) = 0;

    virtual int LcdEnterSleep() = 0;
    virtual int LcdExitSleep() = 0;
    virtual bool LcdIsSleep() = 0;
    virtual int LcdBacklightOn() = 0;
    virtual int LcdBacklightOff() = 0;
    virtual bool LcdIsBacklight() = 0;

    // 1 video, 0 no video, -1 status unreadable.
    virtual int Tw9900DetectVideo() = 0;

    virtual int LogStart() = 0;
    virtual int LogStop() = 0;
    virtual int LogPut(const char* text) = 0;

    // Lazy unmount of a mounted file system.
    virtual int UnmountLazy(const char* path) = 0;
    // "halt" and "reboot" of the board (never of a host running the simulator).
    virtual int Halt() = 0;
    virtual int Reboot() = 0;
    // Ends the program; never returns outside tests.
    virtual void ExitProcess(int status) = 0;
    virtual void SleepMs(unsigned ms) = 0;
};

// The UI event channel (key 0xA003): reports of the recorder, the player
// program and the card monitor.
class UiEventChannel {
public:
    virtual ~UiEventChannel() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // One message within `timeoutMs`; false when none came.
    virtual bool Receive(ZVBBIpcMsg* message, int timeoutMs) = 0;
};

// The toolkit as the device threads see it.
class UiPort {
public:
    virtual ~UiPort() = default;
    // RVXApp::PostEvent: false when the event could not be queued.
    virtual bool PostEvent(int type, unsigned p1, unsigned p2, unsigned p3) = 0;
    // The display lock (RVXApp::m_mutex) that every LCD switch is made under.
    virtual void LockDisplay() = 0;
    virtual void UnlockDisplay() = 0;
    // The picture is on the TV output (frame-buffer mode 2).
    virtual bool OnTv() = 0;
    // Takes the picture back to the LCD.
    virtual void Tv2Lcd() = 0;
    // The power-down notice: a popup at (x, y) with the theme string `key`,
    // style 0, no time-out. The program ends right after it.
    virtual void ShowPowerDownPopup(int x, int y, const char* key) = 0;
    // The screen size, which names the touch calibration file.
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
};

// Holds the display lock of a UiPort for a scope.
class UiDisplayLock {
public:
    explicit UiDisplayLock(UiPort& ui) : m_ui(ui) { m_ui.LockDisplay(); }
    ~UiDisplayLock() { m_ui.UnlockDisplay(); }
    UiDisplayLock(const UiDisplayLock&) = delete;
    UiDisplayLock& operator=(const UiDisplayLock&) = delete;

private:
    UiPort& m_ui;
};

// The recorder control of the live view (UIDvr's class-wide state and
// controls). The live view implements it; until it registers one, the
// recorder counts as not running.
class RecorderControl {
public:
    virtual ~RecorderControl() = default;
    // UIDvr::m_pid: greater than 0 while the recorder runs.
    virtual int Pid() = 0;
    // UIDvr::m_status: -1 starting, 0 recording, 1 stopped, 2 exited.
    virtual int Status() = 0;
    // UIDvr::m_ch: 1 front camera only, 2 front and rear.
    virtual int Channels() = 0;
    // UIDvr::CtrlDvr(status, arg); serialises itself.
    virtual int CtrlDvr(int status, void* arg) = 0;
    // UIDvr::RestartDvr(): again with the configuration for the cameras now connected.
    virtual void RestartDvr() = 0;
};

// The player control of the player screen (UIPlayer's class-wide state).
class PlayerControl {
public:
    virtual ~PlayerControl() = default;
    // UIPlayer::m_pid: greater than 0 while the player program runs.
    virtual int Pid() = 0;
    // UIPlayer::m_status: 0 playing, 4 resumed ...
    virtual int Status() = 0;
    // UIPlayer::CtrlPlayer(code, data); serialises itself.
    virtual bool CtrlPlayer(int code, void* data) = 0;
};

// The controls the threads use while no screen has registered its own: no
// recorder and no player run.
RecorderControl& NoRecorderControl();
PlayerControl& NoPlayerControl();
