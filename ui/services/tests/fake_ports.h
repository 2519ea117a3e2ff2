// Fakes of the device threads' ports: a clock the test moves, a board that
// records every call, a channel fed by the test, a toolkit that keeps the
// posted events, and recorder and player controls.
#pragma once

#include "service_ports.h"
#include "service_wiring.h"
#include "ui_timer.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Thrown where the board would not come back: CPU reset, process end.
struct BoardGone {
    std::string how;
};

class FakeClock : public UiClock {
public:
    UiMs NowMs() override { return now; }
    void Advance(std::uint32_t ms) { now += ms; }
    UiMs now = 0;
};

class FakeDevices : public ServiceDevices {
public:
    explicit FakeDevices(FakeClock& clock) : m_clock(clock) {}

    int GpioRequest(int line, const char* name) override;
    int GpioFree(int line) override;
    int GpioSetInput(int line) override;
    int GpioSetOutput(int line, int level) override;
    int GpioGetValue(int line) override;
    int GpioSetValue(int line, int level) override;
    int McuGetVersion(std::uint8_t* value) override { return Read(version, value); }
    int McuGetBatteryVoltage(std::uint8_t* value) override { return Read(battery, value); }
    int McuGetTemperature(signed char* celsius) override;
    int McuGetDcVoltage(std::uint8_t* value) override { return Read(dcVoltage, value); }
    int McuWdtReset(int seconds) override;
    int McuCpuReset() override;
    int McuPowerDown(int mode) override;
    int McuSetWakeupTemperature(int value) override;
    int McuSetWakeupVoltage(int value) override;
    int LcdEnterSleep() override;
    int LcdExitSleep() override;
    bool LcdIsSleep() override { return lcdSleep; }
    int LcdBacklightOn() override;
    int LcdBacklightOff() override;
    bool LcdIsBacklight() override { return backlight; }
    int Tw9900DetectVideo() override { return video; }
    int LogStart() override;
    int LogStop() override;
    int LogPut(const char* text) override;
    int UnmountLazy(const char* path) override;
    int Halt() override;
    int Reboot() override;
    void ExitProcess(int status) override;
    void SleepMs(unsigned ms) override;

    // Calls in order ("GpioSetValue 156 0", "LogPut Power On" ...).
    std::vector<std::string> calls;
    bool Called(const std::string& call) const;
    // The calls that start with `prefix`, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

    std::map<int, int> levels;  // GPIO lines
    int version = 7, battery = 45, temperature = 30, dcVoltage = 125;  // -1: read fails
    int video = 0;
    bool lcdSleep = false, backlight = true;
    bool cpuResetReturns = false;  // McuCpuReset returns instead of resetting
    std::function<void()> onSleep;  // runs after each SleepMs
    const bool* displayHeld = nullptr;  // LCD switches must come under the display lock

private:
    int Read(int source, std::uint8_t* value);
    void Log(const std::string& call) { calls.push_back(call); }
    FakeClock& m_clock;
};

class FakeChannel : public UiEventChannel {
public:
    explicit FakeChannel(FakeClock& clock) : m_clock(clock) {}
    bool Open() override { return openable; }
    void Close() override {}
    // Delivers the next queued message, or waits out the time-out.
    bool Receive(ZVBBIpcMsg* message, int timeoutMs) override;
    void Push(std::int32_t id, const void* data = nullptr, int length = 0);

    std::deque<ZVBBIpcMsg> queue;
    bool openable = true;

private:
    FakeClock& m_clock;
};

struct PostedEvent {
    int type;
    unsigned p1, p2, p3;
    UiMs at;
};

class FakeUi : public UiPort {
public:
    explicit FakeUi(FakeClock& clock) : m_clock(clock) {}
    bool PostEvent(int type, unsigned p1, unsigned p2, unsigned p3) override;
    void LockDisplay() override { ++displayLocks; held = true; }
    void UnlockDisplay() override { held = false; }
    bool OnTv() override { return onTv; }
    void Tv2Lcd() override { onTv = false; ++tvToLcd; }
    void ShowPowerDownPopup(int x, int y, const char* key) override;
    int ScreenWidth() override { return 480; }
    int ScreenHeight() override { return 320; }

    std::vector<PostedEvent> events;
    std::vector<std::string> popups;  // "57,38 CutOffMsg"
    bool accept = true;                // PostEvent succeeds
    bool onTv = false;
    bool held = false;
    int displayLocks = 0;
    int tvToLcd = 0;

private:
    FakeClock& m_clock;
};

class FakeRecorder : public RecorderControl {
public:
    explicit FakeRecorder(FakeChannel& channel) : m_channel(channel) {}
    int Pid() override { return pid; }
    int Status() override { return status; }
    int Channels() override { return channels; }
    int CtrlDvr(int code, void* arg) override;
    void RestartDvr() override { ++restarts; }

    int pid = 0, status = -1, channels = 1;
    std::vector<int> controls;
    int restarts = 0;

private:
    FakeChannel& m_channel;
};

class FakePlayer : public PlayerControl {
public:
    explicit FakePlayer(FakeChannel& channel) : m_channel(channel) {}
    int Pid() override { return pid; }
    int Status() override { return status; }
    bool CtrlPlayer(int code, void* data) override;

    int pid = 0, status = 2;
    std::vector<int> controls;

private:
    FakeChannel& m_channel;
};

// A whole set of fakes wired into a ServicePorts, with records of their own.
struct FakeBoard {
    FakeBoard();
    FakeClock clock;
    FakeDevices devices {clock};
    FakeChannel channel {clock};
    FakeUi ui {clock};
    FakeRecorder recorder {channel};
    FakePlayer player {channel};
    BbSetupRecord setup {};
    BbAppRecord app {};
    ServicePorts ports;
};
