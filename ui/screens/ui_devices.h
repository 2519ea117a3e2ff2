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
    __has_include("watch.h")
#include "audio.h"
#include "lcd.h"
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

// MCU: the watchdog and the CPU reset.
int McuWdtReset(int seconds);
int McuCpuReset();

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

// Power and system watch: its power checks paused around long file work.
void WatchLock();
void WatchUnlock();
#endif

// The real-time clock: set from the date and time screen.
#if __has_include("rtc.h")
#include "rtc.h"
#else
struct tm;
int RtcSetTime(const struct tm* time);
#endif
