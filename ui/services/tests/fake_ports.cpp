// The fakes of the device threads' ports.
#include "fake_ports.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::string Join(const std::string& name, std::initializer_list<std::string> parts)
{
    std::string call = name;
    for (const std::string& part : parts)
        call += " " + part;
    return call;
}

// Decimal text of an int for Join; a negative value keeps its sign, so -1 gives "-1".
std::string N(int value)
{
    return std::to_string(value);
}

}  // namespace

int FakeDevices::GpioRequest(int line, const char* name)
{
    Log(Join("GpioRequest", {N(line), name}));
    return 1;
}

int FakeDevices::GpioFree(int line)
{
    Log(Join("GpioFree", {N(line)}));
    return 1;
}

int FakeDevices::GpioSetInput(int line)
{
    Log(Join("GpioSetInput", {N(line)}));
    return 1;
}

// Besides recording the call, it stores the level, so a later GpioGetValue on the same line reads
// back what the code under test drove.
int FakeDevices::GpioSetOutput(int line, int level)
{
    Log(Join("GpioSetOutput", {N(line), N(level)}));
    levels[line] = level;
    return 1;
}

// Not recorded in calls. A line that no GpioSetOutput or GpioSetValue has touched reads -1, which
// tells it apart from a line driven low.
int FakeDevices::GpioGetValue(int line)
{
    auto it = levels.find(line);
    return it == levels.end() ? -1 : it->second;
}

int FakeDevices::GpioSetValue(int line, int level)
{
    Log(Join("GpioSetValue", {N(line), N(level)}));
    levels[line] = level;
    return 1;
}

// Serves every byte-sized Mcu getter from its field. A negative field (the header's -1) fails the
// read with 0 and leaves *value untouched. Otherwise only the low byte is stored, so 45 reads as
// 45 and 300 would read as 44.
int FakeDevices::Read(int source, std::uint8_t* value)
{
    if (source < 0)
        return 0;
    *value = static_cast<std::uint8_t>(source);
    return 1;
}

int FakeDevices::McuWdtReset(int seconds)
{
    Log(Join("McuWdtReset", {N(seconds)}));
    return 1;
}

// Goes through the same byte read, then reinterprets the byte as signed char. Fields from 128 to
// 255 therefore come back negative, e.g. 250 gives -6.
int FakeDevices::McuGetTemperature(signed char* celsius)
{
    std::uint8_t byte = 0;
    if (!Read(temperature, &byte))
        return 0;
    *celsius = static_cast<signed char>(byte);
    return 1;
}

// The call is logged before anything else, so it shows up in calls either way. By default it
// throws BoardGone, since nothing follows a real reset. With cpuResetReturns set it returns 0, so
// a test can follow the code that runs after the call.
int FakeDevices::McuCpuReset()
{
    Log("McuCpuReset");
    if (!cpuResetReturns)
        throw BoardGone {"McuCpuReset"};
    return 0;
}

int FakeDevices::McuPowerDown(int mode)
{
    Log(Join("McuPowerDown", {N(mode)}));
    return 1;
}

int FakeDevices::McuSetWakeupTemperature(int value)
{
    Log(Join("McuSetWakeupTemperature", {N(value)}));
    return 1;
}

int FakeDevices::McuSetWakeupVoltage(int value)
{
    Log(Join("McuSetWakeupVoltage", {N(value)}));
    return 1;
}

// The lock check runs only when displayHeld is wired; FakeBoard points it at ui.held. EXPECT_TRUE
// fails the test without stopping it, so the call is still logged and lcdSleep still changes.
int FakeDevices::LcdEnterSleep()
{
    if (displayHeld) {
        EXPECT_TRUE(*displayHeld) << "LcdEnterSleep without the display lock";
    }
    Log("LcdEnterSleep");
    lcdSleep = true;
    return 1;
}

int FakeDevices::LcdExitSleep()
{
    if (displayHeld) {
        EXPECT_TRUE(*displayHeld) << "LcdExitSleep without the display lock";
    }
    Log("LcdExitSleep");
    lcdSleep = false;
    return 1;
}

int FakeDevices::LcdBacklightOn()
{
    if (displayHeld) {
        EXPECT_TRUE(*displayHeld) << "LcdBacklightOn without the display lock";
    }
    Log("LcdBacklightOn");
    backlight = true;
    return 1;
}

int FakeDevices::LcdBacklightOff()
{
    if (displayHeld) {
        EXPECT_TRUE(*displayHeld) << "LcdBacklightOff without the display lock";
    }
    Log("LcdBacklightOff");
    backlight = false;
    return 1;
}

int FakeDevices::LogStart()
{
    Log("LogStart");
    return 1;
}

int FakeDevices::LogStop()
{
    Log("LogStop");
    return 1;
}

int FakeDevices::LogPut(const char* text)
{
    Log(Join("LogPut", {text}));
    return 1;
}

// Unlike most fakes here, UnmountLazy and Halt record the call and return 0 rather than 1.
int FakeDevices::UnmountLazy(const char* path)
{
    Log(Join("UnmountLazy", {path}));
    return 0;
}

int FakeDevices::Halt()
{
    Log("Halt");
    return 0;
}

// Reboot and ExitProcess always throw after logging, so the test catches BoardGone and the code
// under test stops at that point. The call stays in calls.
int FakeDevices::Reboot()
{
    Log("Reboot");
    throw BoardGone {"Reboot"};
}

void FakeDevices::ExitProcess(int status)
{
    Log(Join("ExitProcess", {N(status)}));
    throw BoardGone {"ExitProcess"};
}

// Moves the fake clock by ms instead of waiting, then runs onSleep. A test can use that hook to
// change levels or queue messages between the steps of a polling loop under test.
void FakeDevices::SleepMs(unsigned ms)
{
    m_clock.Advance(ms);
    if (onSleep)
        onSleep();
}

bool FakeDevices::Called(const std::string& call) const
{
    for (const std::string& made : calls) {
        if (made == call)
            return true;
    }
    return false;
}

// compare(0, prefix.size(), prefix) is zero only when a call begins with prefix. A call shorter
// than prefix never matches, and an empty prefix returns every call in order.
std::vector<std::string> FakeDevices::CallsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& made : calls) {
        if (made.compare(0, prefix.size(), prefix) == 0)
            found.push_back(made);
    }
    return found;
}

// An empty queue costs the whole time-out on the fake clock and returns false, so a loop's
// time-outs add up on the clock. A queued message is delivered oldest first with no time passing.
bool FakeChannel::Receive(ZVBBIpcMsg* message, int timeoutMs)
{
    if (queue.empty()) {
        m_clock.Advance(static_cast<std::uint32_t>(timeoutMs));
        return false;
    }
    *message = queue.front();
    queue.pop_front();
    return true;
}

// The message is zeroed first, so bytes past the copied data are 0 and copied texts read as
// NUL-terminated. At most ZVBB_MSG_DATA_MAX bytes are copied while length keeps the given value.
// Null data or a length of 0 or less copies nothing, as with Push(id) alone.
void FakeChannel::Push(std::int32_t id, const void* data, int length)
{
    ZVBBIpcMsg message;
    std::memset(&message, 0, sizeof message);
    message.id = id;
    message.length = length;
    if (data && length > 0)
        std::memcpy(message.data, data, static_cast<size_t>(length > ZVBB_MSG_DATA_MAX ? ZVBB_MSG_DATA_MAX : length));
    queue.push_back(message);
}

bool FakeUi::PostEvent(int type, unsigned p1, unsigned p2, unsigned p3)
{
    // Posting takes the display lock itself: a caller holding it would deadlock.
    EXPECT_FALSE(held) << "event posted under the display lock";
    // With accept cleared, the post fails and nothing is kept. Accepted events are stamped with
    // the fake clock's time.
    if (!accept)
        return false;
    events.push_back({type, p1, p2, p3, m_clock.now});
    return true;
}

// Recorded as "x,y key", e.g. "57,38 CutOffMsg", so a test compares one string per popup.
void FakeUi::ShowPowerDownPopup(int x, int y, const char* key)
{
    popups.push_back(std::to_string(x) + "," + std::to_string(y) + " " + key);
}

// Every code is recorded. Code 2 with a live pid pushes the two stop messages onto the shared
// channel, in this order, and marks the recorder gone (pid 0, status 2). A second code 2 therefore
// pushes nothing.
int FakeRecorder::CtrlDvr(int code, void*)
{
    controls.push_back(code);
    // Exit: the recorder ends and reports it on the channel.
    if (code == 2 && pid > 0) {
        m_channel.Push(ZVBB_UI_REC_STOP);
        m_channel.Push(ZVBB_UI_DVR_EXIT);
        pid = 0;
        status = 2;
    }
    return 1;
}

// Same pattern as the recorder: code 2 with a live pid queues the single message 0x5009 on the
// channel and marks the player ended.
bool FakePlayer::CtrlPlayer(int code, void*)
{
    controls.push_back(code);
    if (code == 2 && pid > 0) {
        m_channel.Push(0x5009);
        pid = 0;
        status = 2;
    }
    return true;
}

// The body runs after every member is built, so the pointers below are valid. Tests may re-point
// single ports afterwards, e.g. ports.recorder = nullptr. A copied FakeBoard's ports would still
// point at the original's members.
FakeBoard::FakeBoard()
{
    // Makes every LCD switch on devices check that the FakeUi display lock is held.
    devices.displayHeld = &ui.held;
    ports.devices = &devices;
    ports.ui = &ui;
    ports.channel = &channel;
    ports.clock = &clock;
    ports.setup = &setup;
    ports.app = &app;
    ports.recorder = &recorder;
    ports.player = &player;
}
