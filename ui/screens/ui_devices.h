// The device services of bbui (ui/services) that the screens call. The
// screen tests link a recording fake of exactly these functions in their
// place (tests/fake_devices.cpp).
//
// Thread contract: each service states its own; the screens call them from
// the UI's main thread, the LCD ones while holding RVXApp::m_mutex.
#pragma once

// Indexes of AudioSetMute and AudioSetVolume.
enum { UI_AUDIO_SPEAKER = 0, UI_AUDIO_HEADPHONE = 1, UI_AUDIO_MICROPHONE = 2 };

#if __has_include("audio.h") && __has_include("lcd.h") && __has_include("mcu.h") && __has_include("touch.h") && \
    __has_include("watch.h") && __has_include("gpio.h") && __has_include("maintenance.h")
#include "audio.h"
#include "gpio.h"
#include "lcd.h"
#include "maintenance.h"
#include "mcu.h"
#include "touch.h"
#include "watch.h"
#else
// The same declarations, for a tree that does not carry the services.

// Audio: the mixer of the board's codec, the key beep.
int AudioSetMute(int index, int mute);
int AudioSetVolume(int index, int percent);
int AudioPlayPCM(const char* path);
int AudioStopPCM();

// MCU: the watchdog, the CPU reset, the power-down and its wake-up limits.
int McuWdtReset(int seconds);
int McuCpuReset();
int McuPowerDown(int mode);
int McuSetWakeupTemperature(int celsius);
int McuSetWakeupVoltage(int decivolts);

// GPIO lines (the service's test output of the admin screen).
int GpioRequest(int line, const char* name);
int GpioSetOutput(int line, int level);
int GpioSetValue(int line, int level);

// LCD panel and backlight.
int LcdEnterSleep();
int LcdExitSleep();
int LcdIsSleep();
int LcdBacklightOn();
int LcdBacklightOff();
int LcdIsBacklight();

// Touch panel: event lock, the LCD's automatic switch-off, calibration.
struct TouchPoint {
    int x = 0;
    int y = 0;
};
void TouchLock();
void TouchUnlock();
void TouchSetHibernation(int seconds);
int TouchGetCalibration(const TouchPoint display[3]);
int TouchSetCalibration(const TouchPoint display[3], const TouchPoint raw[3], bool save);
void TouchResetCalibration(bool remove);

// Power and system watch: its power checks paused around long file work.
void WatchLock();
void WatchUnlock();

// The maintenance work: card format, upgrade, log copy, reboot, halt, end.
#include <string>
enum { MAINT_OK = 1, MAINT_FAILED = 2 };
int MaintFormatCard();
std::string MaintFindUpgradePackage(const char* dir);
int MaintUpgrade(const char* name);
int MaintCopyFileLog();
int SystemReboot();
int SystemHalt();
void SystemExit(int status);
#endif

// The real-time clock: set from the date and time screen.
#if __has_include("rtc.h")
#include "rtc.h"
#else
struct tm;
int RtcSetTime(const struct tm* time);
#endif
