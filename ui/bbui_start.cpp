// bbui's order of start-up and quit (see bbui_start.h).
#include "bbui_start.h"

#include "audio.h"
#include "board.h"
#include "gpio.h"
#include "gps.h"
#include "hvbbsetup.h"
#include "keypad.h"
#include "lcd.h"
#include "log.h"
#include "mcu.h"
#include "touch.h"
#include "watch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<void (*)(const char*, bool)> g_observer {nullptr};

int Setting(Le32 BbSetupRecord::*field, int fallback)
{
    return g_pBbSetupInst ? static_cast<int>(g_pBbSetupInst->*field) : fallback;
}

int StartAudio()
{
    AudioInit(22050, 1, 16);
    BbuiApplyAudioSettings();
    return 1;
}

// The touch thread starts with the LCD's automatic switch-off of the
// settings.
int StartTouch()
{
    int started = TouchInit();
    TouchSetHibernation(Setting(&BbSetupRecord::lcdOffTime, 0));
    return started;
}

// The device steps. From the watch step on, user events arrive.
const BbuiStep kSteps[] = {
    {"Audio", StartAudio, AudioExit},
    {"Gpio", GpioInit, GpioExit},
    {"Mcu", McuInit, McuExit},
    {"Lcd", LcdInit, LcdExit},
    {"Keypad", KeypadInit, KeypadExit},
    {"Touch", StartTouch, TouchExit},
    {"Gps", GpsInit, GpsExit},
    {"Log", LogInit, LogExit},
    {"Watch", WatchInit, WatchExit},
};
const int kStepCount = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);

void Note(const char* name, bool starting)
{
    if (auto observer = g_observer.load())
        observer(name, starting);
}

}  // namespace

const BbuiStep* BbuiSteps(int* count)
{
    if (count)
        *count = kStepCount;
    return kSteps;
}

void BbuiApplyAudioSettings()
{
    AudioSetMute(AUDIO_MIC, Setting(&BbSetupRecord::voiceRecording, 0) == 0);
    AudioSetVolume(AUDIO_SPEAKER, Setting(&BbSetupRecord::speakerVolume, 0) * 20);
}

void BbuiStartDevices()
{
    for (const BbuiStep& step : kSteps) {
        Note(step.name, true);
        step.start();
    }
}

void BbuiQuit()
{
    static std::atomic<bool> done {false};
    if (done.exchange(true))
        return;
    for (int i = kStepCount - 1; i >= 0; --i) {
        Note(kSteps[i].name, false);
        kSteps[i].stop();
    }
    Note("Setup", false);
    SetupExit();
    board_sync();
}

void BbuiErrorHandler()
{
    // The display can fail before the MCU link is opened; the reset must
    // reach the MCU all the same.
    McuInit();
    McuCpuReset();
    board_reboot();
    std::exit(1);
}

void BbuiSetStepObserver(void (*observer)(const char* name, bool starting))
{
    g_observer = observer;
}
