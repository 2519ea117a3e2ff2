#include "fake_devices.h"

#include "ui_devices.h"

#include <ctime>

namespace fake {

Devices& State()
{
    static Devices devices;
    return devices;
}

void Reset() { State() = Devices(); }

std::string Take()
{
    std::string all;
    for (const std::string& call : State().calls)
        all += (all.empty() ? "" : " ") + call;
    State().calls.clear();
    return all;
}

namespace {

int Note(const std::string& call)
{
    State().calls.push_back(call);
    return 1;
}

std::string Args(int a) { return "(" + std::to_string(a) + ")"; }
std::string Args(int a, int b) { return "(" + std::to_string(a) + "," + std::to_string(b) + ")"; }

}  // namespace
}  // namespace fake

using fake::Args;
using fake::Note;
using fake::State;

int AudioSetMute(int index, int mute) { return Note("AudioSetMute" + Args(index, mute ? 1 : 0)); }
int AudioSetVolume(int index, int percent) { return Note("AudioSetVolume" + Args(index, percent)); }
int AudioPlayPCM(const char* path) { return Note(std::string("AudioPlayPCM(") + (path ? path : "") + ")"); }
int AudioStopPCM() { return Note("AudioStopPCM"); }
int McuWdtReset(int seconds) { return Note("McuWdtReset" + Args(seconds)); }
int McuCpuReset() { return Note("McuCpuReset"); }
int LcdEnterSleep()
{
    State().lcdAsleep = true;
    return Note("LcdEnterSleep");
}
int LcdExitSleep()
{
    State().lcdAsleep = false;
    return Note("LcdExitSleep");
}
int LcdIsSleep() { return State().lcdAsleep; }
int LcdBacklightOn()
{
    State().backlight = true;
    return Note("LcdBacklightOn");
}
int LcdBacklightOff()
{
    State().backlight = false;
    return Note("LcdBacklightOff");
}
int LcdIsBacklight() { return State().backlight; }
void TouchLock()
{
    State().touchLocked = true;
    Note("TouchLock");
}
void TouchUnlock()
{
    State().touchLocked = false;
    Note("TouchUnlock");
}
void TouchSetHibernation(int seconds)
{
    State().hibernation = seconds;
    Note("TouchSetHibernation" + Args(seconds));
}
void WatchLock() { Note("WatchLock"); }
void WatchUnlock() { Note("WatchUnlock"); }
int TouchGetCalibration(const TouchPoint display[3])
{
    Note("TouchGetCalibration(" + std::to_string(display[0].x) + "," + std::to_string(display[0].y) + ")");
    return State().calibrationResult;
}
int RtcSetTime(const struct tm* time)
{
    char text[32] = "null";
    if (time)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", time);
    return Note(std::string("RtcSetTime(") + text + ")");
}
