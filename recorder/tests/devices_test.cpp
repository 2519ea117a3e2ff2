// GPIO lines, the LED patterns and their blinking on an injected clock,
// the button tracker, the MCU link against the simulated MCU, and the log
// client's records.
#include "ipc_fixture.h"

#include "dvr_button.h"
#include "dvr_led.h"
#include "dvr_log.h"
#include "dvr_mcu.h"
#include "dvr_time.h"
#include "zv_trace.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>

namespace {

using zvtest::Posted;
using Posts = std::vector<Posted>;

const int kLedLines[4] = {19, 20, 21, 40};

// Milliseconds since boot; the recorder reads them as its clock does: 32
// bits widened with their sign.
long long g_now = 0;
long Clock32(long long t) { return static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(t))); }
long FakeNow() { return Clock32(g_now); }

class DevicesTest : public zvtest::DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        DVRSetmsTimeSource(FakeNow);
        g_now = 100000;
    }
    void TearDown() override
    {
        DVRSetmsTimeSource(nullptr);
        McuSetSleepForTest(nullptr);
        McuExit();
        DeviceFixture::TearDown();
    }
    // The line levels of the four LEDs ("0" lit, "1" dark).
    std::string Lines()
    {
        std::string out;
        for (int line : kLedLines)
            out += static_cast<char>('0' + SimGpioLevel(line));
        return out;
    }
    // Advances the clock in 1 ms steps as the LED task does; the levels
    // seen at the end.
    std::string After(long ms)
    {
        for (long i = 0; i < ms; ++i) {
            ++g_now;
            DvrLedTick(Clock32(g_now));
        }
        return Lines();
    }
};

}  // namespace

TEST_F(DevicesTest, GpioLinesNeverRequestedAreRefused)
{
    EXPECT_EQ(gpio_get_value(100), GPIO_ERR_NOT_REQUESTED);
    EXPECT_EQ(gpio_set_value(100, 1), GPIO_ERR_NOT_REQUESTED);
    EXPECT_EQ(gpio_free(100), GPIO_ERR_NOT_REQUESTED);
    EXPECT_EQ(gpio_direction_output(100, 0), GPIO_ERR_NOT_REQUESTED);
    EXPECT_EQ(SimGpioDirection(100), -1) << "the driver never saw the line";
    EXPECT_EQ(gpio_request(207, "X"), GPIO_ERR_NOT_REQUESTED);
    // The UI setting requests only ACC and TV-out.
    EXPECT_EQ(gpio_get_value(198), GPIO_ERR_NOT_REQUESTED);
    SimGpioDriveInput(201, 1);
    EXPECT_EQ(gpio_get_value(201), 1);
    StandAlone();
    SimGpioDriveInput(198, 1);
    EXPECT_EQ(gpio_get_value(198), 1);
    EXPECT_EQ(SimGpioLevel(157), 1) << "power hold on at start";
    EXPECT_EQ(SimGpioLevel(156), 1) << "no charging at start";
    EXPECT_EQ(gpio_free(157), 0);
    EXPECT_EQ(gpio_set_value(157, 0), GPIO_ERR_NOT_REQUESTED);
    EXPECT_EQ(SimGpioLevel(157), 1);
}

TEST_F(DevicesTest, SteadyPatterns)
{
    ASSERT_EQ(DvrLedOpenLines(), 1);
    g_pBbSetupInst->ledOption2 = 2;
    struct Row {
        int pattern;
        const char* lines;
    };
    // Each row applies to what the previous rows left.
    const Row rows[] = {{10, "0000"}, {2, "1000"}, {5, "1100"}, {9, "1111"}, {6, "1110"}, {0, "0110"}, {4, "0010"},
        {11, "1111"}};
    for (const Row& r : rows) {
        DVRModeLED(r.pattern);
        EXPECT_EQ(Lines(), r.lines) << "pattern " << r.pattern;
    }
    g_pBbSetupInst->ledOption2 = 1;
    DVRModeLED(6);
    EXPECT_EQ(Lines(), "1101");
    g_pBbSetupInst->ledOption2 = 3;
    DVRModeLED(6);
    EXPECT_EQ(Lines(), "1101") << "other options leave the security light alone";
    EXPECT_EQ(After(5000), "1101") << "nothing blinks";
}

TEST_F(DevicesTest, BlinkingLedsToggleOnTheirPhaseTimesAndStayInStep)
{
    ASSERT_EQ(DvrLedOpenLines(), 1);
    DVRModeLED(11);
    DVRModeLED(1);
    EXPECT_EQ(Lines(), "0111") << "a fresh blink lights at once";
    EXPECT_EQ(After(500), "0111");
    EXPECT_EQ(After(1), "1111") << "after more than 500 ms";
    EXPECT_EQ(After(500), "1111");
    EXPECT_EQ(After(1), "0111");
    // LED 1 starts 200 ms into LED 0's lit phase and follows its phase.
    After(200);
    DVRModeLED(3);
    EXPECT_EQ(Lines(), "0011");
    EXPECT_EQ(After(301), "1111");
    EXPECT_EQ(After(501), "0011");
    // Steady again: the task leaves it.
    DVRModeLED(4);
    EXPECT_EQ(After(1200), "0011");
    DvrLedInfo info {};
    DvrLedGet(1, &info);
    EXPECT_EQ(info.blinking, 0);
    DvrLedGet(0, &info);
    EXPECT_EQ(info.blinking, 1);
    EXPECT_EQ(info.duration[0], 500);
}

// 24.86 days after boot the clock turns negative: a blinking light goes on
// blinking on its times.
TEST_F(DevicesTest, BlinkingGoesOnAcrossTheClockWrap)
{
    ASSERT_EQ(DvrLedOpenLines(), 1);
    for (long long start : {(1LL << 31) - 700, (1LL << 32) - 700}) {
        SCOPED_TRACE(start);
        g_now = start;
        DVRModeLED(11);
        DVRModeLED(1);
        EXPECT_EQ(Lines(), "0111");
        EXPECT_EQ(After(501), "1111");
        EXPECT_EQ(After(500), "1111") << "the clock turned 200 ms into the dark time";
        EXPECT_EQ(After(1), "0111");
        EXPECT_EQ(After(501), "1111");
        DVRModeLED(11);
    }
}

TEST_F(DevicesTest, SecurityLightBlinksByItsOptions)
{
    ASSERT_EQ(DvrLedOpenLines(), 1);
    DVRModeLED(11);
    g_pBbSetupInst->ledOption1 = 300;
    g_pBbSetupInst->ledOption2 = 3;
    DVRModeLED(7);
    // Both alternate: never lit together, each lit half the time.
    int litTogether = 0, lit2 = 0, lit3 = 0;
    for (int ms = 0; ms < 3000; ++ms) {
        std::string l = After(1);
        litTogether += l[2] == '0' && l[3] == '0';
        lit2 += l[2] == '0';
        lit3 += l[3] == '0';
    }
    EXPECT_EQ(litTogether, 0);
    EXPECT_NEAR(lit2, 1500, 20);
    EXPECT_NEAR(lit3, 1500, 20);

    g_pBbSetupInst->ledOption2 = 2;
    DVRModeLED(8);  // 100 ms phases on LED 3 only
    EXPECT_EQ(Lines().substr(2), "1" + Lines().substr(3));
    int toggles = 0;
    char last = Lines()[3];
    for (int ms = 0; ms < 1000; ++ms) {
        std::string l = After(1);
        EXPECT_EQ(l[2], '1');
        toggles += l[3] != last;
        last = l[3];
    }
    EXPECT_NEAR(toggles, 10, 1) << "100 ms phases";
}

TEST_F(DevicesTest, LedTaskBlinksOnTheBoardAndDeInitLeavesTheLightsAsTheyShould)
{
    DVRSetmsTimeSource(nullptr);
    ASSERT_EQ(DVRInitLED(), 1);
    DVRModeLED(1);
    std::set<int> seen;
    for (int i = 0; i < 150 && seen.size() < 2; ++i) {
        seen.insert(SimGpioLevel(19));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen.size(), 2u) << "LED 0 blinked within 1.5 s";
    DVRDeInitLED();
    EXPECT_EQ(Lines(), "1100");
    EXPECT_EQ(gpio_get_value(19), GPIO_ERR_NOT_REQUESTED) << "the lines are freed";
}

TEST_F(DevicesTest, ButtonsShortAndLongPresses)
{
    DvrButtonTracker tracker(hMsg);
    auto key = [&](long long ms, int code, int value) {
        DvrInputEvent e {static_cast<std::int32_t>(ms / 1000), static_cast<std::int32_t>(ms % 1000 * 1000), 1,
            static_cast<std::uint16_t>(code), value};
        tracker.OnEvent(e);
    };
    const long long t0 = 1700000000000LL;
    // Button 1 released after 2.5 s: a short press (its long press is 4 s).
    key(t0, 3, 1);
    for (long long t = t0; t <= t0 + 2500; t += 500)
        tracker.OnPass(t);
    testing::internal::CaptureStdout();
    key(t0 + 2500, 3, 0);
    // A short press of button 1 starts a manual recording.
    EXPECT_EQ(Drain(), (Posts{{DVR_USER_REC_START, {}}}));
    // Button 2 after 2.5 s: only its long press is reported, once.
    key(t0 + 10000, 4, 1);
    for (long long t = t0 + 10000; t <= t0 + 12500; t += 100)
        tracker.OnPass(t);
    key(t0 + 12500, 4, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "DVRButtonTask button 2 long press: no action\n");
    EXPECT_TRUE(Drain().empty()) << "no raw button id reaches the loop, which would end the daemon";
    // Held together, one long press per pass in the order 1 to 4: button
    // 1 needs 4 s, buttons 3 and 4 only 2 s.
    key(t0 + 20000, 3, 1);
    key(t0 + 20000, 5, 1);
    key(t0 + 20000, 6, 1);
    testing::internal::CaptureStdout();
    tracker.OnPass(t0 + 21999);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    tracker.OnPass(t0 + 22000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DVRButtonTask button 3 long press: no action\n");
    testing::internal::CaptureStdout();
    tracker.OnPass(t0 + 22001);
    tracker.OnPass(t0 + 23999);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DVRButtonTask button 4 long press: no action\n");
    EXPECT_TRUE(Drain().empty());
    tracker.OnPass(t0 + 24000);
    testing::internal::CaptureStdout();
    key(t0 + 24100, 3, 0);
    key(t0 + 24100, 5, 0);
    key(t0 + 24100, 6, 0);
    // A release without a press posts nothing.
    key(t0 + 30000, 4, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Drain(), (Posts{{DVR_USER_REC_STOP, {}}}));
}

TEST_F(DevicesTest, CameraNoticesAndTheVideoModeSwitch)
{
    DvrButtonTracker tracker(hMsg);
    auto event = [&](int type, int code, int value) {
        tracker.OnEvent(DvrInputEvent {0, 0, static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(code), value});
    };
    testing::internal::CaptureStdout();
    event(1, 227, 1);
    event(1, 227, 0);
    event(0, 0, 0);
    event(1, 116, 1);
    event(1, 218, 1);
    event(1, 99, 1);
    event(3, 0, 5);
    event(1, 184, 3);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Drain(), (Posts{{DVR_TVOUT_DETECTED, {}}, {DVR_TVOUT_REMOVED, {}}}));
    EXPECT_NE(out.find("switch video mode PRESS v(1)\nswitch video mode RELEASE v(0)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Unknown: type 1, code 99, value 1\nUnknown: type 3, code 0, value 5\n"), std::string::npos);

    testing::internal::CaptureStdout();
    event(1, 206, 1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Drain(), (Posts{{DVR_EXIT, {}}}));
    EXPECT_NE(out.find("######### Rear Cam Error ##########"), std::string::npos);
    EXPECT_STREQ(dvr_last_error, "Rear Camera Unplugged");
    EXPECT_EQ(g_pBbAppInst->silentRestart, 1);
    EXPECT_EQ(g_pBbAppInst->engineStopReported, 1);
    EXPECT_TRUE(Called("LogPut Rear Camera Disconnect"));
}

TEST_F(DevicesTest, ButtonTaskReadsTheInputDevice)
{
    StandAlone();
    testing::internal::CaptureStdout();
    ASSERT_EQ(DVRInitButton(hMsg), 1);
    SimInjectKey(3, 1);
    SimInjectKey(3, 0);
    unsigned char buffer[DVR_MSG_SIZE];
    DvrMsg m {0, buffer, DVR_MSG_SIZE};
    EXPECT_EQ(DVRMessageReceive(hMsg, &m, 3000), 1);
    EXPECT_EQ(m.id, DVR_USER_REC_START);
    DVRDeInitButton();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DVR InitButton\n"), std::string::npos);
    EXPECT_NE(out.find("DVR DeInitButton\n"), std::string::npos);
}

TEST_F(DevicesTest, McuReadingsCommandsAndPowerDown)
{
    // The UI setting leaves the MCU to bbui.
    EXPECT_EQ(McuInit(), 1);
    unsigned char value = 0;
    EXPECT_EQ(McuGetTemperature(&value), 0);
    StandAlone();
    ASSERT_EQ(McuInit(), 1);
    SimMcuSetRegister(2, 47);
    SimMcuSetRegister(3, 131);
    ASSERT_EQ(McuGetTemperature(&value), 1);
    EXPECT_EQ(value, 47);
    ASSERT_EQ(McuGetDcVoltage(&value), 1);
    EXPECT_EQ(value, 131);
    EXPECT_EQ(McuWdtReset(30), 1);
    EXPECT_GT(SimMcuWatchdogDeadlineMs(), 0);

    // Lost frames: the wake-up limit is written again until it reads back.
    static std::atomic<int> pauses {0};
    pauses = 0;
    McuSetSleepForTest([](int) { pauses++; });
    SimMcuDropCommands(3);
    EXPECT_EQ(McuSetWakeupVoltage(0x17D), 1);
    EXPECT_EQ(SimMcuRegister(8), 0x7D);
    EXPECT_EQ(pauses.load(), 3);

    // A power-down the MCU never takes keeps trying; once it takes it the
    // board powers off.
    McuSetSleepForTest([](int) {
        if (++pauses == 20)
            SimMcuDropCommands(0);
    });
    pauses = 0;
    SimMcuDropCommands(-1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(McuPowerDown(2), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pauses.load(), 20);
    EXPECT_EQ(out, std::string(20, '.'));
    EXPECT_EQ(SimMcuRegister(6), 2);
    EXPECT_EQ(SimTakePowerRequest(), SimPowerMcuOff);

    // Without the device every call fails at once.
    McuExit();
    EXPECT_EQ(McuGetVersion(&value), 0);
    EXPECT_EQ(McuPowerDown(1), 0);
    EXPECT_EQ(McuCpuReset(), 0);
}

// A board at its usual trace level does not print a line per device call
// (the watchdog alone is kicked every few seconds); a board set to show
// details does.
TEST_F(DevicesTest, DeviceCallTraceOnlyAtDetailLevel)
{
    StandAlone();
    ASSERT_EQ(McuInit(), 1);
    std::string shown[2];
    const int levels[2] = {ZV_TRACE_INFO, ZV_TRACE_DETAIL};
    for (int i = 0; i < 2; ++i) {
        ZV_TraceSetLevel(levels[i]);
        testing::internal::CaptureStderr();
        EXPECT_EQ(McuWdtReset(30), 1);
        shown[i] = testing::internal::GetCapturedStderr();
    }
    ZV_TraceSetLevel(-1);
    EXPECT_EQ(shown[0].find("device McuWdtReset"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("device McuWdtReset 30 -> 1"), std::string::npos) << shown[1];
    EXPECT_TRUE(Called("McuWdtReset 30")) << "the tests still observe the call";
}

TEST_F(DevicesTest, LogClientRecords)
{
    ZVBBIpcHandle daemon = ZVBBIpcCreate(ZVBB_KEY_LOG);
    ASSERT_TRUE(daemon);
    ASSERT_EQ(LogInit(), 1);  // UI setting: no daemon started
    LogStart();
    EXPECT_EQ(LogPut("Power On"), 1);
    std::string longText(150, 'x');
    EXPECT_EQ(LogPutFormat("%s", longText.c_str()), 1);
    EXPECT_EQ(LogPut(std::string(300, 'y').c_str()), 1);
    LogStop();
    ZVBBIpcMsg r {};
    ASSERT_TRUE(ZVBBIpcRecv(daemon, &r, 1000));
    EXPECT_EQ(r.id, ZVBB_LOG_START);
    EXPECT_EQ(r.length, 0);
    ASSERT_TRUE(ZVBBIpcRecv(daemon, &r, 1000));
    EXPECT_EQ(r.id, ZVBB_LOG_PUT);
    EXPECT_EQ(r.length, 9);
    EXPECT_STREQ(reinterpret_cast<char*>(r.data), "Power On");
    ASSERT_TRUE(ZVBBIpcRecv(daemon, &r, 1000));
    EXPECT_EQ(r.length, 100);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data)), std::string(99, 'x'));
    ASSERT_TRUE(ZVBBIpcRecv(daemon, &r, 1000));
    EXPECT_EQ(r.length, 256) << "cut to 255 characters and the NUL";
    EXPECT_EQ(r.data[255], 0);
    ASSERT_TRUE(ZVBBIpcRecv(daemon, &r, 1000));
    EXPECT_EQ(r.id, ZVBB_LOG_STOP);
    LogExit();
    testing::internal::CaptureStdout();
    EXPECT_EQ(LogPut("after"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "_SendMsg: IPC message send error!\n");
    ZVBBIpcDestroy(daemon);
}
