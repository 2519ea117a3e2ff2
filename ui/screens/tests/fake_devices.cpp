/*
 * Implements the device-service functions the screens call. Each one appends a "Name(args)" entry
 * to the shared Devices log held by State() and returns 1 or a configured result. The LCD,
 * backlight, touch-lock and hibernation calls also set the matching Devices fields, which the
 * query functions read back without logging. Note and Take both lock g_callsMutex, so entries from
 * popup worker threads and from the main thread go into one vector in arrival order. Format and
 * upgrade first wait in WaitWhileHeld while HoldWork(true) is in effect, so a test can look at a
 * popup in the middle of its work and then release it.
 */
#include "fake_devices.h"

#include "ui_devices.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <ctime>

namespace fake {

namespace {
// Atomic because the test thread sets it while the worker threads poll it.
std::atomic<bool> g_holdWork {false};
// The popups' workers note their calls while the main thread notes its own.
std::mutex g_callsMutex;
}

void HoldWork(bool hold) { g_holdWork = hold; }

void WaitWhileHeld()
{
    // Polls once a millisecond and returns at once when nothing is held.
    while (g_holdWork)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Devices& State()
{
    // Constructed on first use; Reset assigns over this one object, so references returned earlier
    // stay valid.
    static Devices devices;
    return devices;
}

// Restores every default (backlight on, hibernation -1, setCalibrationResult 1, empty log).
void Reset() { State() = Devices(); }

std::string Take()
{
    std::lock_guard<std::mutex> hold(g_callsMutex);
    std::string all;
    for (const std::string& call : State().calls)
        all += (all.empty() ? "" : " ") + call;
    State().calls.clear();
    return all;
}

namespace {

int Note(const std::string& call)
{
    std::lock_guard<std::mutex> hold(g_callsMutex);
    State().calls.push_back(call);
    // Returning 1 lets the int-returning calls pass Note's value straight back as their success
    // result.
    return 1;
}

std::string Args(int a) { return "(" + std::to_string(a) + ")"; }
// Args(2, 50) gives "(2,50)", so AudioSetVolume(2, 50) logs "AudioSetVolume(2,50)".
std::string Args(int a, int b) { return "(" + std::to_string(a) + "," + std::to_string(b) + ")"; }

}  // namespace
}  // namespace fake

using fake::Args;
using fake::Note;
using fake::State;

// Any nonzero mute is logged as 1.
int AudioSetMute(int index, int mute) { return Note("AudioSetMute" + Args(index, mute ? 1 : 0)); }
int AudioSetVolume(int index, int percent) { return Note("AudioSetVolume" + Args(index, percent)); }
// A null path logs "AudioPlayPCM()".
int AudioPlayPCM(const char* path) { return Note(std::string("AudioPlayPCM(") + (path ? path : "") + ")"); }
int AudioStopPCM() { return Note("AudioStopPCM"); }
int McuWdtReset(int seconds) { return Note("McuWdtReset" + Args(seconds)); }
int McuCpuReset() { return Note("McuCpuReset"); }
int McuPowerDown(int mode) { return Note("McuPowerDown" + Args(mode)); }
int McuSetWakeupTemperature(int celsius) { return Note("McuSetWakeupTemperature" + Args(celsius)); }
int McuSetWakeupVoltage(int decivolts) { return Note("McuSetWakeupVoltage" + Args(decivolts)); }
int GpioRequest(int line, const char* name) { return Note("GpioRequest(" + std::to_string(line) + "," + name + ")"); }
int GpioSetOutput(int line, int level) { return Note("GpioSetOutput" + Args(line, level)); }
int GpioSetValue(int line, int level) { return Note("GpioSetValue" + Args(line, level)); }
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
    // Only the first display point is logged.
    Note("TouchGetCalibration(" + std::to_string(display[0].x) + "," + std::to_string(display[0].y) + ")");
    return State().calibrationResult;
}
int TouchSetCalibration(const TouchPoint display[3], const TouchPoint raw[3], bool save)
{
    std::string call = "TouchSetCalibration(";
    // Each of the three pairs is logged as "dx,dy>rx,ry,", e.g. display (10,20) with raw (100,200)
    // adds "10,20>100,200,".
    for (int i = 0; i < 3; ++i)
        call += std::to_string(display[i].x) + "," + std::to_string(display[i].y) + ">" + std::to_string(raw[i].x) +
            "," + std::to_string(raw[i].y) + ",";
    Note(call + (save ? "save)" : "use)"));
    return State().setCalibrationResult;
}
void TouchResetCalibration(bool remove) { Note(remove ? "TouchResetCalibration(remove)" : "TouchResetCalibration"); }
// The maintenance work runs on the popups' worker threads (calls are noted
// under the log's mutex); the tests read the log after the workers ended.
int MaintFormatCard()
{
    fake::WaitWhileHeld();
    Note("MaintFormatCard");
    return State().formatResult;
}
std::string MaintFindUpgradePackage(const char* dir)
{
    // The search is not held; only format and upgrade wait.
    Note(std::string("MaintFindUpgradePackage(") + dir + ")");
    return State().upgradePackage;
}
int MaintUpgrade(const char* name)
{
    fake::WaitWhileHeld();
    Note(std::string("MaintUpgrade(") + name + ")");
    return State().upgradeResult;
}
int MaintCopyFileLog() { return Note("MaintCopyFileLog"); }
int SystemReboot() { return Note("SystemReboot"); }
int SystemHalt() { return Note("SystemHalt"); }
void SystemExit(int status) { Note("SystemExit" + Args(status)); }
int RtcSetTime(const struct tm* time)
{
    // Starts as "null" so a null time logs "RtcSetTime(null)"; a formatted time is 19 characters
    // and fits.
    char text[32] = "null";
    if (time)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", time);
    return Note(std::string("RtcSetTime(") + text + ")");
}
