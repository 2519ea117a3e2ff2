// The watch on a test clock: power input, rear camera, charging, the
// over-temperature, LCD-sleep and car-battery safeguards, the watchdog tick
// and the power-down, each also across the wrap of the clock.
#include "watch_fixture.h"

#include <algorithm>

namespace {

// Each parameterised test runs once for each start in WatchClockStarts(): once far from the
// clock's wrap and once across it.
class WatchTest : public WatchFixture, public ::testing::TestWithParam<UiMs> {
protected:
    // Puts the clock where the window under test starts.
    void StartWindow() { b.clock.now = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Clock, WatchTest, WatchClockStarts());

TEST_P(WatchTest, StartDrivesThePowerLinesAndWaitsForTheRearCamera)
{
    StartWindow();
    // The decoder locks onto the camera after 1.2 s.
    const UiMs start = b.clock.now;
    // The fake board calls onSleep while the watch waits; video appears once 1200 ms have passed
    // since the start.
    b.devices.onSleep = [&] {
        if (UiMsSince(b.clock.now, start) >= 1200)
            b.devices.video = 1;
    };
    // Starting with DC_DETECT at 1 must leave app.dcDetect at 1.
    b.devices.levels[WATCH_LINE_DC_DETECT] = 1;
    ASSERT_EQ(watch.Prepare(), 1);
    // ExpectInOrder checks only a subsequence, so other calls may come between these.
    ExpectInOrder(b.devices.calls,
        {"LogStart", "LogPut Power On", "GpioRequest 198 DC_DETECT", "GpioSetInput 198", "GpioRequest 157 PWR_EN",
            "GpioSetOutput 157 1", "GpioRequest 156 CHG_OFF", "GpioSetOutput 156 1"});
    EXPECT_EQ(b.app.dcDetect, 1);
    EXPECT_EQ(b.app.rearCamera, 1);
    EXPECT_EQ(b.app.charging, 0);
    // Exactly 1200 ms: the wait ends on the first check that sees video.
    EXPECT_EQ(UiMsSince(b.clock.now, start), 1200u);
}

TEST_P(WatchTest, WithoutRearVideoTheStartGivesUpAfterThreeSeconds)
{
    StartWindow();
    const UiMs start = b.clock.now;
    ASSERT_EQ(watch.Prepare(), 1);
    EXPECT_EQ(b.app.rearCamera, 0);
    // Without video the wait ends 2900 ms after it began, and rearCamera stays 0.
    EXPECT_EQ(UiMsSince(b.clock.now, start), 2900u);
}

TEST(WatchStart, AChannelThatCannotOpenFailsTheStart)
{
    WatchFixture f;
    f.b.channel.openable = false;
    // Prepare returns 0 when the channel cannot be opened.
    EXPECT_EQ(f.watch.Prepare(), 0);
}

// How long the power is lost, and whether the watch must power down within that time.
struct PowerLossCase {
    const char* name;
    std::uint32_t lostMs;
    bool powersDown;
};

TEST_P(WatchTest, ExternalPowerLossIsDebouncedForThreeSeconds)
{
    // Cycles come every 100 ms: power lost for 3100 ms is last seen lost
    // 3000 ms after it was first seen, which is not more than 3 s.
    const PowerLossCase cases[] = {
        {"2.5 s then back", 2500, false},
        {"3.1 s then back", 3100, false},
        {"3.3 s", 3300, true},
    };
    for (const PowerLossCase& c : cases) {
        SCOPED_TRACE(c.name);
        WatchFixture f;
        f.Prepare();
        // Prepare runs before the clock is moved to the window start, so only the loss itself is
        // timed inside the window.
        f.b.clock.now = GetParam();
        f.b.devices.levels[WATCH_LINE_DC_DETECT] = 1;
        // Once powered down, the power returns 2 s later.
        const UiMs lost = f.b.clock.now;
        // Power returns 2 s after the loss ends, so a watch that is already powering down finds it
        // back during its waits.
        f.b.devices.onSleep = [&] {
            if (UiMsSince(f.b.clock.now, lost) > c.lostMs + 2000)
                f.b.devices.levels[WATCH_LINE_DC_DETECT] = 0;
        };
        std::string end = f.RunFor(c.lostMs);
        if (!c.powersDown) {
            EXPECT_EQ(end, "");
            // Power is restored by hand. 10 s more must bring no popup, no "Power Off" log and no
            // McuWdtReset 30, and PWR_EN must still be 1 with touch unlocked.
            f.b.devices.levels[WATCH_LINE_DC_DETECT] = 0;
            EXPECT_EQ(f.RunFor(10000), "");
            EXPECT_TRUE(f.b.ui.popups.empty());
            EXPECT_FALSE(f.b.devices.Called("LogPut Power Off"));
            EXPECT_FALSE(f.b.devices.Called("McuWdtReset 30"));
            EXPECT_EQ(f.b.devices.levels[WATCH_LINE_PWR_EN], 1);
            EXPECT_FALSE(f.touch.Locked());
            continue;
        }
        EXPECT_EQ(end, "McuCpuReset");
        // The power-down shows the cut-off popup at 57,38 and locks touch.
        EXPECT_EQ(f.b.ui.popups, std::vector<std::string> {"57,38 CutOffMsg"});
        EXPECT_TRUE(f.touch.Locked());
        // Order: the log, the MCU watchdog set to 30, CHG_OFF high and the card unmounted; then
        // GPIO 108, 106, 107, 109 and 110 are each requested, driven low and freed; PWR_EN goes
        // low, and the MCU reset comes last.
        WatchFixture::ExpectInOrder(f.b.devices.calls,
            {"LogPut Power Off", "McuWdtReset 30", "GpioSetValue 156 1", "UnmountLazy /mnt/mmc",
                "GpioRequest 108 BACKLIGHT_ON", "GpioSetOutput 108 0", "GpioFree 108", "GpioRequest 106 GPS_PWR",
                "GpioSetOutput 106 0", "GpioFree 106", "GpioRequest 107 MEMS_PWR", "GpioSetOutput 107 0",
                "GpioFree 107", "GpioRequest 109 CAM_PWR", "GpioSetOutput 109 0", "GpioFree 109",
                "GpioRequest 110 MIPI_PWR", "GpioSetOutput 110 0", "GpioFree 110", "GpioSetValue 157 0",
                "McuCpuReset"});
        // A power loss ends in a reset, never in the halt or MCU power-down that the safeguards
        // use.
        EXPECT_FALSE(f.b.devices.Called("Halt"));
        EXPECT_TRUE(f.b.devices.CallsStartingWith("McuPowerDown").empty());
    }
}

TEST(WatchPowerDown, PowerLossRebootsWhenTheResetDoesNotTakeAndNeverHalts)
{
    WatchFixture f;
    f.Prepare();
    // McuCpuReset now returns instead of ending the run, so the watch must go on to Reboot.
    f.b.devices.cpuResetReturns = true;
    f.b.devices.levels[WATCH_LINE_DC_DETECT] = 1;
    int sleeps = 0;
    f.b.devices.onSleep = [&] {
        // Power comes back only at the 400th device sleep.
        if (++sleeps == 400)
            f.b.devices.levels[WATCH_LINE_DC_DETECT] = 0;
    };
    EXPECT_EQ(f.RunFor(5000), "Reboot");
    WatchFixture::ExpectInOrder(f.b.devices.calls, {"GpioSetValue 157 0", "McuCpuReset", "Reboot"});
    EXPECT_FALSE(f.b.devices.Called("Halt"));
}

TEST(WatchPowerDown, TheProgramsEndBeforeTheCardIsUnmounted)
{
    struct Case {
        const char* name;
        int recorderPid, recorderStatus, playerPid, playerStatus;
        std::vector<int> recorderControls, playerControls;
    };
    // A recorder with a pid gets controls 1 then 2 whatever its status (−1, 0 or 1). A player with
    // a pid gets them only with status 0 or 4, not 3, and nothing is sent when both pids are 0.
    const Case cases[] = {
        {"recording", 4321, 0, 0, 2, {1, 2}, {}},
        // Still starting, or stopped for a restart: it runs all the same and
        // would lose its open file.
        {"recorder starting", 4321, -1, 0, 2, {1, 2}, {}},
        {"recorder stopped", 4321, 1, 0, 2, {1, 2}, {}},
        {"playing", 0, -1, 777, 0, {}, {1, 2}},
        {"resumed", 0, -1, 777, 4, {}, {1, 2}},
        {"player paused", 0, -1, 777, 3, {}, {}},
        {"nothing runs", 0, -1, 0, 2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchFixture f;
        f.Prepare();
        f.b.recorder.pid = c.recorderPid;
        f.b.recorder.status = c.recorderStatus;
        f.b.player.pid = c.playerPid;
        f.b.player.status = c.playerStatus;
        // With the temperature guard off, a 10.0 V reading under the 11.7 V cut-off in parking
        // brings the car-battery power-down; 70 s covers its minute.
        f.b.setup.tempGuard = 0;
        f.b.devices.dcVoltage = 100;
        EXPECT_EQ(f.RunFor(70000), "ExitProcess");
        EXPECT_EQ(f.b.recorder.controls, c.recorderControls);
        EXPECT_EQ(f.b.player.controls, c.playerControls);
        // The card is unmounted before PWR_EN goes low and before the MCU power-down with mode 2,
        // the halt and the exit.
        WatchFixture::ExpectInOrder(f.b.devices.calls, {"McuWdtReset 30", "UnmountLazy /mnt/mmc", "GpioSetValue 157 0",
                                             "McuPowerDown 2", "Halt", "ExitProcess 0"});
    }
}

TEST_P(WatchTest, BackupBatteryChargingKeepsItsHoldOffs)
{
    Prepare();
    StartWindow();
    struct Step {
        std::uint32_t at;  // ms into the window
        int battery;       // 0.1 V from then on
        bool charging;     // after the cycle at `at`
    };
    // The steps assert that charging starts at 4.0 V or less and stops at 4.1 V, but stays on at
    // least 180 s and off at least 10 s. It goes on at 500 and is still on at 180 400 (179 900
    // ms); it goes off on the cycle at 180 500 and comes back on between 190 400 and 190 600.
    const Step steps[] = {
        {0, 41, false},
        {500, 40, true},        // the first switch comes at once
        {1000, 41, true},       // off only 180 s after it went on
        {180400, 41, true},     // 179 900 ms
        {180600, 41, false},    // went off at 180 500
        {185000, 40, false},    // on again only 10 s after it went off
        {190400, 40, false},    // 9 900 ms
        {190600, 40, true},
        {200000, 38, true},
    };
    const UiMs start = b.clock.now;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        // Runs up to the step's time, with the gap taken by UiMsSince so it stays right across the
        // wrap; then the new reading gets one more cycle.
        ASSERT_EQ(RunFor(UiMsSince(start + step.at, b.clock.now)), "");
        b.devices.battery = step.battery;
        ASSERT_EQ(RunFor(1), "");
        EXPECT_EQ(b.app.charging, step.charging ? 1 : 0);
        // CHG_OFF is driven opposite to charging: low while charging.
        EXPECT_EQ(b.devices.levels[WATCH_LINE_CHG_OFF], step.charging ? 0 : 1);
        EXPECT_EQ(b.app.batteryVoltage, step.battery);
    }
}

TEST(WatchMcu, InputVoltageCountsTheChargingLoadAndTheCalibration)
{
    struct Case {
        bool charging;
        int battery, dc, calibration, expected;
    };
    // Charging adds to the DC reading: +3 at 3.7 or 3.8 V, +2 at 3.9 V, +1 at 4.0 V and nothing at
    // 4.1 V. The calibration is then added (121 − 4 = 117), and a failed reading of −1 stays −1.
    const Case cases[] = {
        {false, 38, 121, 0, 121},
        {true, 37, 121, 0, 124},
        {true, 38, 121, 0, 124},
        {true, 39, 121, 0, 123},
        {true, 40, 121, 0, 122},
        {true, 41, 121, 0, 121},
        {false, 45, 121, -4, 117},
        {false, 45, 121, 3, 124},
        {true, 40, -1, 3, -1},  // read failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.charging << " " << c.battery << " " << c.dc << " " << c.calibration);
        WatchFixture f;
        f.Prepare();
        f.b.app.charging = c.charging;
        f.b.devices.battery = c.battery;
        f.b.devices.dcVoltage = c.dc;
        f.b.setup.voltCalibration = c.calibration;
        ASSERT_EQ(f.RunFor(1), "");
        EXPECT_EQ(f.b.app.dcVoltage, c.expected);
    }
}

// One safeguard case: the mode, the guard switch, the reading and the cut-off, how long to run,
// and whether a power-down must follow.
struct GuardCase {
    const char* name;
    int dvrMode, guard, reading, cutOff;
    std::uint32_t runMs;
    bool powersDown;
};

TEST_P(WatchTest, OverTemperatureInParkingPowersDownAfterAMinute)
{
    // The reading must be above the cut-off (73 itself is not), in mode 2 with the guard on, for
    // over 60 s: 59.9 s is not enough and 60.1 s is. 0xFB reads as −5, and −1 is a failed read.
    const GuardCase cases[] = {
        {"equal to the cut-off", 2, 1, 73, 73, 180000, false},
        {"hot 59.9 s", 2, 1, 74, 73, 59900, false},
        {"hot 60.1 s", 2, 1, 74, 73, 60100, true},
        {"driving", 1, 1, 95, 73, 180000, false},
        {"guard off", 2, 0, 95, 73, 180000, false},
        {"-5 degrees (0xFB)", 2, 1, 0xFB, 73, 180000, false},
        {"read failure", 2, 1, -1, 73, 180000, false},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        WatchFixture f;
        f.Prepare();
        f.b.clock.now = GetParam();
        f.b.app.dvrMode = c.dvrMode;
        f.b.setup.tempGuard = c.guard;
        f.b.setup.tempCutOff = c.cutOff;
        f.b.devices.temperature = c.reading;
        std::string end = f.RunFor(c.runMs);
        if (!c.powersDown) {
            EXPECT_EQ(end, "");
            EXPECT_TRUE(f.b.ui.popups.empty());
            EXPECT_FALSE(f.touch.Locked());
            continue;
        }
        EXPECT_EQ(end, "ExitProcess");
        EXPECT_EQ(f.b.ui.popups, std::vector<std::string> {"57,38 PowerDownTempMsg"});
        EXPECT_TRUE(f.touch.Locked());
        // The log gives the reading and the cut-off, the MCU gets the setup's tempWakeUp of 61,
        // and McuPowerDown gets 1.
        WatchFixture::ExpectInOrder(f.b.devices.calls,
            {"LogPut Enter Blackbox Safe Mode! (74 / 73)", "McuSetWakeupTemperature 61", "McuWdtReset 30",
                "UnmountLazy /mnt/mmc", "GpioSetValue 157 0", "McuPowerDown 1", "Halt", "ExitProcess 0"});
    }
}

TEST(WatchMcu, TemperatureIsASignedByte)
{
    // The reading's low byte is taken as signed: 0xFB is −5, 0x80 is −128 and 0x7F is 127; −1
    // stays −1.
    const struct {
        int reading, shown;
    } cases[] = {{0xFB, -5}, {0x80, -128}, {0x7F, 127}, {0, 0}, {-1, -1}};
    for (const auto& c : cases) {
        WatchFixture f;
        f.Prepare();
        f.b.devices.temperature = c.reading;
        ASSERT_EQ(f.RunFor(1), "");
        EXPECT_EQ(f.b.app.temperature, c.shown) << c.reading;
    }
}

TEST_P(WatchTest, EveryParkingNeedsItsOwnMinuteOfHeat)
{
    Prepare();
    StartWindow();
    b.devices.temperature = 90;
    EXPECT_EQ(RunFor(50000), "");
    // 50 s hot in parking, then 20 s driving, then 59 s parked is still short; the power-down
    // comes only in the next 2 s, so leaving parking restarts the minute.
    b.app.dvrMode = 1;  // driving for a while
    EXPECT_EQ(RunFor(20000), "");
    b.app.dvrMode = 2;  // parked again: the minute starts over
    EXPECT_EQ(RunFor(59000), "");
    EXPECT_EQ(RunFor(2000), "ExitProcess");
    EXPECT_TRUE(b.devices.Called("McuPowerDown 1"));
}

TEST_P(WatchTest, LowCarBatteryInParkingPowersDownAfterAMinute)
{
    // Here the reading must be below the cut-off, in tenths of a volt: 116 under 117 for over 60
    // s.
    const GuardCase cases[] = {
        {"equal to the cut-off", 2, 1, 117, 117, 180000, false},
        {"low 59.9 s", 2, 1, 116, 117, 59900, false},
        {"low 60.1 s", 2, 1, 116, 117, 60100, true},
        {"driving", 1, 1, 100, 117, 180000, false},
        {"guard off", 2, 0, 100, 117, 180000, false},
        {"read failure", 2, 1, -1, 117, 180000, false},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        WatchFixture f;
        f.Prepare();
        f.b.clock.now = GetParam();
        f.b.app.dvrMode = c.dvrMode;
        f.b.setup.voltGuard = c.guard;
        f.b.setup.voltCutOff = c.cutOff;
        f.b.devices.dcVoltage = c.reading;
        std::string end = f.RunFor(c.runMs);
        if (!c.powersDown) {
            EXPECT_EQ(end, "");
            EXPECT_TRUE(f.b.ui.popups.empty());
            continue;
        }
        EXPECT_EQ(end, "ExitProcess");
        EXPECT_EQ(f.b.ui.popups, std::vector<std::string> {"57,38 PowerDownVoltMsg"});
        // The log shows the tenths as volts (11.6 / 11.7), and the MCU gets voltWakeUp 124 and
        // power-down mode 2.
        WatchFixture::ExpectInOrder(f.b.devices.calls,
            {"LogPut Enter Car Battery Safe Mode! (11.6 / 11.7)", "McuSetWakeupVoltage 124", "McuWdtReset 30",
                "GpioSetValue 157 0", "McuPowerDown 2", "Halt", "ExitProcess 0"});
    }
}

TEST_P(WatchTest, APowerDownFromTheTvTakesThePictureBackToTheLcdFirst)
{
    Prepare();
    StartWindow();
    b.ui.onTv = true;
    b.devices.temperature = 99;
    // 99 degrees for 61 s powers down, and the picture must first go back from the TV to the LCD.
    EXPECT_EQ(RunFor(61000), "ExitProcess");
    EXPECT_EQ(b.ui.tvToLcd, 1);
    EXPECT_FALSE(b.ui.onTv);
}

TEST_P(WatchTest, TheLcdSleepsWhenHotInAnyModeAndWakesWhenCool)
{
    struct Case {
        const char* name;
        int dvrMode, hot, cool;
        bool onTv;
    };
    // The panel sleeps at or above lcdSleepOnTemp 83 after 60 s and wakes below lcdSleepOffTemp 77
    // after 60 s. The temperature guard is off, so 88 in parking does not power down.
    const Case cases[] = {
        {"driving", 1, 83, 76, false},
        {"parking", 2, 88, 70, false},
        {"winter morning after", 1, 85, 0xFB, false},  // -5 degrees is cool, not 251
        {"on the TV", 1, 84, 76, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchFixture f;
        f.Prepare();
        f.b.clock.now = GetParam();
        f.b.app.dvrMode = c.dvrMode;
        f.b.setup.tempGuard = 0;
        f.b.setup.lcdSleepGuard = 1;
        f.b.ui.onTv = c.onTv;
        f.b.devices.temperature = c.hot;
        EXPECT_EQ(f.RunFor(59900), "");
        EXPECT_EQ(f.b.app.lcdSleep, 0);
        EXPECT_EQ(f.RunFor(300), "");
        EXPECT_EQ(f.b.app.lcdSleep, 1);
        EXPECT_TRUE(f.touch.Locked());
        // On the TV the panel is not put to sleep and the backlight stays on, yet lcdSleep is 1
        // and touch is locked.
        EXPECT_EQ(f.b.devices.lcdSleep, !c.onTv);
        EXPECT_EQ(f.b.devices.backlight, c.onTv);
        // Between the two thresholds nothing changes.
        f.b.devices.temperature = 80;
        // 80 lies between 77 and 83: two minutes of it change nothing.
        EXPECT_EQ(f.RunFor(120000), "");
        EXPECT_EQ(f.b.app.lcdSleep, 1);
        f.b.devices.temperature = c.cool;
        EXPECT_EQ(f.RunFor(59900), "");
        EXPECT_EQ(f.b.app.lcdSleep, 1);
        EXPECT_EQ(f.RunFor(300), "");
        EXPECT_EQ(f.b.app.lcdSleep, 0);
        EXPECT_FALSE(f.touch.Locked());
        EXPECT_FALSE(f.b.devices.lcdSleep);
        EXPECT_TRUE(f.b.devices.backlight);
        EXPECT_TRUE(f.b.ui.popups.empty());
    }
}

TEST_P(WatchTest, ARearCameraPluggedInWhileRecordingOneChannelRestartsTheRecorder)
{
    struct Case {
        const char* name;
        int pid, status, channels, before, after;
        std::uint32_t seenMs;  // how long the new state lasts
        bool stays;            // or goes back to `before` afterwards
        int rearCamera, restarts;
    };
    // A new video state counts only after lasting past 3 s (3300 ms does, 2500 ms does not). Only
    // a running recorder (status 0) with one channel is restarted, and that restart also sets
    // silentRestart and engineStopReported.
    const Case cases[] = {
        {"plugged while recording one channel", 4321, 0, 1, 0, 1, 3300, true, 1, 1},
        {"video for 2.5 s only", 4321, 0, 1, 0, 1, 2500, false, 0, 0},
        {"plugged while the recorder is stopped", 0, 2, 1, 0, 1, 3300, true, 1, 0},
        {"plugged while the recorder starts", 4321, -1, 1, 0, 1, 3300, true, 1, 0},
        {"plugged while recording two channels", 4321, 0, 2, 0, 1, 3300, true, 1, 0},
        {"unplugged", 4321, 0, 2, 1, 0, 3300, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchFixture f;
        // Video is set before Prepare so that the start records the `before` state.
        f.b.devices.video = c.before;
        f.Prepare();
        EXPECT_EQ(f.b.app.rearCamera, c.before);
        f.b.clock.now = GetParam();
        f.b.recorder.pid = c.pid;
        f.b.recorder.status = c.status;
        f.b.recorder.channels = c.channels;
        f.b.devices.video = c.after;
        EXPECT_EQ(f.RunFor(c.seenMs), "");
        if (!c.stays)
            f.b.devices.video = c.before;
        // 5 s more lets any change that is still being timed take effect before the checks.
        EXPECT_EQ(f.RunFor(5000), "");
        EXPECT_EQ(f.b.app.rearCamera, c.rearCamera);
        EXPECT_EQ(f.b.recorder.restarts, c.restarts);
        EXPECT_EQ(f.b.devices.Called("LogPut Rear Camera Connect"), c.restarts == 1);
        EXPECT_EQ(f.b.app.silentRestart, c.restarts);
        EXPECT_EQ(f.b.app.engineStopReported, c.restarts);
    }
}

TEST_P(WatchTest, TheWatchdogTicksEveryTenSeconds)
{
    Prepare();
    StartWindow();
    EXPECT_EQ(RunFor(60000), "");
    std::vector<UiMs> ticks;
    for (const PostedEvent& e : b.ui.events) {
        if (e.type == UI_EVENT_USER && e.p1 == UI_USER_WATCHDOG)
            ticks.push_back(e.at);
    }
    // 60 s give six ticks exactly 10 000 ms apart; UiMsSince keeps each gap right across the wrap.
    ASSERT_EQ(ticks.size(), 6u);
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_EQ(UiMsSince(ticks[i], ticks[i - 1]), 10000u);
}

TEST_P(WatchTest, WhileLockedThePowerChecksAndSafeguardsWaitButChargingGoesOn)
{
    Prepare();
    StartWindow();
    // While locked, power loss, 99 degrees and 9.0 V must bring nothing in two minutes, yet
    // charging starts at 3.9 V and the temperature is still read.
    watch.Lock();
    b.devices.levels[WATCH_LINE_DC_DETECT] = 1;
    b.devices.temperature = 99;
    b.devices.dcVoltage = 90;
    b.devices.battery = 39;
    EXPECT_EQ(RunFor(120000), "");
    EXPECT_TRUE(b.ui.popups.empty());
    EXPECT_EQ(b.app.charging, 1);
    EXPECT_EQ(b.app.temperature, 99);
    // Power comes back once the power-down waits for it.
    b.devices.onSleep = [&] { b.devices.levels[WATCH_LINE_DC_DETECT] = 0; };
    watch.Unlock();
    // Once unlocked, the power that has long been lost brings the cut-off popup and the reset
    // within 3.5 s.
    EXPECT_EQ(RunFor(3500), "McuCpuReset");
    EXPECT_EQ(b.ui.popups, std::vector<std::string> {"57,38 CutOffMsg"});
}

}  // namespace
