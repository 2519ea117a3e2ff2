// The device services of bbui (ui/services) that the screens call. The
// screens know the services only through these functions, so the screen
// tests link a recording fake in their place (tests/fake_devices.cpp).
//
// Thread contract: each service states its own; the screens call them from
// the UI's main thread, the LCD ones while holding RVXApp::m_mutex.
#pragma once

// Audio (the mixer of the board's codec, the key beep).
enum { UI_AUDIO_SPEAKER = 0, UI_AUDIO_HEADPHONE = 1, UI_AUDIO_MICROPHONE = 2 };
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

// Touch panel: event lock and the LCD's automatic switch-off.
int TouchLock();
int TouchUnlock();
int TouchSetHibernation(int seconds);

// Power and system watch: its power checks paused around long file work.
int WatchLock();
int WatchUnlock();

// Touch calibration: a point on the screen or in raw touch units.
struct UiTouchPoint {
    int x;
    int y;
};
int TouchGetCalibration(const UiTouchPoint display[3]);
