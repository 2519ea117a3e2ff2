// The IPC task's watches, pass by pass on an injected clock: ACC, external
// power, TV-out, MCU readings and charging, the safeguards, the watchdog
// and the format reminder.
#include "ipc_fixture.h"

#include "app_util.h"
#include "board.h"
#include "dvr_mcu.h"

#include <algorithm>
#include <cstdint>

namespace {

using zvtest::Int32;
using zvtest::Posted;
using Posts = std::vector<Posted>;

class IpcWatchTest : public zvtest::DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_MsgReadyFlag = 1;
        g_pBbAppInst->dvrMode = 1;
        g_pBbAppInst->accInput = 1;
        g_pBbAppInst->tvoutInput = 1;
        g_pBbAppInst->dcDetect = 0;
        SimGpioDriveInput(201, 1);
        SimGpioDriveInput(29, 1);
        SimGpioDriveInput(198, 0);
        // No reminder unless a test asks for one.
        g_pBbSetupInst->formatReminder = 0;
    }
    void TearDown() override
    {
        McuExit();
        DeviceFixture::TearDown();
    }
    // Stand-alone, with the MCU reading back the given values.
    void StandAloneWithMcu(int battery, int temperature, int dc)
    {
        StandAlone();
        SimMcuSetRegister(1, battery);
        SimMcuSetRegister(2, temperature);
        SimMcuSetRegister(3, dc);
        ASSERT_EQ(McuInit(), 1);
    }
    // Runs passes every 100 ms from `from` to `to` (inclusive, milliseconds
    // since boot) with the clock reading as the recorder's does: 32 bits,
    // widened with their sign. The posts.
    Posts Passes(long long from, long long to, long long* ended = nullptr)
    {
        testing::internal::CaptureStdout();
        for (long long t = from; t <= to; t += 100)
            if (!DvrIpcWatchPass(static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(t))))) {
                if (ended)
                    *ended = t;
                break;
            }
        m_out = testing::internal::GetCapturedStdout();
        return Drain();
    }
    std::string m_out;
};

std::size_t Kicks(const Posts& posts)
{
    return static_cast<std::size_t>(
        std::count_if(posts.begin(), posts.end(), [](const Posted& p) { return p.id == DVR_WDT_KICK; }));
}

// Drops the watchdog kicks of the stand-alone setting.
Posts WithoutKicks(const Posts& posts)
{
    Posts out;
    for (const Posted& p : posts)
        if (p.id != DVR_WDT_KICK)
            out.push_back(p);
    return out;
}

}  // namespace

TEST_F(IpcWatchTest, AccChangeIsAcceptedAfterOneSecond)
{
    SimGpioDriveInput(201, 0);
    EXPECT_TRUE(Passes(50000, 50900).empty());
    EXPECT_EQ(g_pBbAppInst->accInput, 1);
    EXPECT_EQ(Passes(51000, 51000), (Posts{{DVR_GSENSOR_MOVEMENT_IN, Int32(0)}}));
    EXPECT_EQ(g_pBbAppInst->accInput, 0);
    EXPECT_NE(m_out.find("ACC pin change (0)\n"), std::string::npos);
    EXPECT_TRUE(Called("LogPut ACC is low"));

    // Back on while parked: leaves parking.
    g_pBbAppInst->dvrMode = 2;
    SimGpioDriveInput(201, 1);
    EXPECT_EQ(Passes(60000, 61100), (Posts{{DVR_GSENSOR_MOVEMENT_OUT, {}}}));
    EXPECT_TRUE(Called("LogPut ACC is high"));
}

TEST_F(IpcWatchTest, ShortAccBlipsAndUnwatchedTimesAreNotAccepted)
{
    SimGpioDriveInput(201, 0);
    Passes(1000, 1800);
    SimGpioDriveInput(201, 1);  // back before a second passed: forgotten
    Passes(1900, 1900);
    SimGpioDriveInput(201, 0);
    EXPECT_TRUE(Passes(2000, 2900).empty());
    EXPECT_EQ(g_pBbAppInst->accInput, 1);

    // Not watched while an event records or while messages are held.
    BboxAppSetSubStatus(9);
    EXPECT_TRUE(Passes(3000, 6000).empty());
    BboxAppSetSubStatus(0);
    g_MsgReadyFlag = 0;
    EXPECT_TRUE(Passes(6100, 9000).empty());
    g_MsgReadyFlag = 1;
    // The timer restarted: a full second is needed again.
    EXPECT_TRUE(Passes(9100, 10000).empty());
    EXPECT_EQ(Passes(10100, 10100).size(), 1u);
}

TEST_F(IpcWatchTest, LostExternalPowerEndsTheTaskAfterThreeSeconds)
{
    StandAloneWithMcu(45, 30, 124);
    SimGpioDriveInput(201, 0);  // ignition off too: not watched while power is away
    SimGpioDriveInput(198, 1);
    long long ended = 0;
    Posts posts = WithoutKicks(Passes(20000, 30000, &ended));
    EXPECT_EQ(ended, 23000);
    EXPECT_EQ(posts, (Posts{{DVR_STOP, {}}, {DVR_EXIT, {}}})) << "no code: the daemon waits for the power";
    EXPECT_NE(m_out.find("Power Off\n"), std::string::npos);
    EXPECT_TRUE(Called("LogPut Power Off"));
    EXPECT_EQ(g_pBbAppInst->dcDetect, 1);
    EXPECT_EQ(g_pBbAppInst->accInput, 1);

    // Power back within three seconds cancels the timer.
    DvrIpcResetWatch();
    SimGpioDriveInput(198, 1);
    Passes(40000, 42900);
    SimGpioDriveInput(198, 0);
    Passes(43000, 43000);
    SimGpioDriveInput(198, 1);
    ended = 0;
    Passes(43100, 46000, &ended);
    EXPECT_EQ(ended, 0);
}

TEST_F(IpcWatchTest, UiSettingWatchesNeitherPowerNorMcu)
{
    SimGpioDriveInput(198, 1);
    long long ended = 0;
    EXPECT_TRUE(Passes(0, 20000, &ended).empty());
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(g_pBbAppInst->dcDetect, 0) << "bbui keeps it in the UI setting";
}

TEST_F(IpcWatchTest, TvCableIsAcceptedAfterHalfASecond)
{
    SimGpioDriveInput(29, 0);
    EXPECT_TRUE(Passes(1000, 1400).empty());
    EXPECT_EQ(Passes(1500, 1500), (Posts{{DVR_TVOUT_DETECTED, {}}}));
    EXPECT_EQ(g_pBbAppInst->tvoutInput, 0);
    SimGpioDriveInput(29, 1);
    EXPECT_EQ(Passes(2000, 2600), (Posts{{DVR_TVOUT_REMOVED, {}}}));
}

TEST_F(IpcWatchTest, ReadingsChargingAndWatchdog)
{
    g_pBbSetupInst->voltCalibration = -2;
    StandAloneWithMcu(38, 41, 120);
    Posts posts = Passes(10000, 10000);
    EXPECT_EQ(posts, (Posts{{DVR_WDT_KICK, {}}}));
    EXPECT_EQ(g_pBbAppInst->batteryVoltage, 38);
    EXPECT_EQ(g_pBbAppInst->temperature, 41);
    EXPECT_EQ(g_pBbAppInst->mcuVersion, SimMcuRegister(0));
    // A low backup battery starts charging (CHG_OFF low)...
    EXPECT_EQ(g_pBbAppInst->charging, 1);
    EXPECT_EQ(SimGpioLevel(156), 0);
    // ... and the next reading of the DC input is corrected for it.
    Passes(10100, 10100);
    EXPECT_EQ(g_pBbAppInst->dcVoltage, 120 - 2 + 3);
    SimMcuSetRegister(1, 39);
    Passes(10200, 10200);
    EXPECT_EQ(g_pBbAppInst->dcVoltage, 120 - 2 + 2);
    // Charged: stops only three minutes after the last switch.
    SimMcuSetRegister(1, 41);
    Passes(10300, 189900);
    EXPECT_EQ(g_pBbAppInst->charging, 1);
    EXPECT_EQ(g_pBbAppInst->dcVoltage, 120 - 2);
    Passes(190000, 190000);
    EXPECT_EQ(g_pBbAppInst->charging, 0);
    EXPECT_EQ(SimGpioLevel(156), 1);
    // One kick every ten seconds.
    EXPECT_EQ(Passes(190200, 220100).size(), 3u);

    // A failed reading stores -1.
    McuExit();
    Passes(230000, 230000);
    EXPECT_EQ(g_pBbAppInst->batteryVoltage, -1);
    EXPECT_EQ(g_pBbAppInst->dcVoltage, -1);
}

TEST_F(IpcWatchTest, TemperatureSafeguardPowersDownAfterAMinuteInParking)
{
    g_pBbSetupInst->tempGuard = 1;
    g_pBbSetupInst->tempCutOff = 70;
    g_pBbSetupInst->tempWakeUp = 0x13C;  // only the low byte reaches the MCU
    StandAloneWithMcu(45, 71, 124);
    // Recording, not parked: not watched.
    long long ended = 0;
    WithoutKicks(Passes(0, 70000, &ended));
    EXPECT_EQ(ended, 0);
    g_pBbAppInst->dvrMode = 2;
    Posts posts = WithoutKicks(Passes(70100, 140000, &ended));
    EXPECT_EQ(ended, 130100);
    EXPECT_EQ(posts, (Posts{{DVR_STOP, {}}, {DVR_EXIT, Int32(1)}}));
    EXPECT_NE(m_out.find("Enter Blackbox Safe Mode! (71 / 70)"), std::string::npos) << m_out;
    EXPECT_TRUE(Called("LogPut Enter Blackbox Safe Mode! (71 / 70)"));
    EXPECT_EQ(SimMcuRegister(7), 0x3C);
}

TEST_F(IpcWatchTest, CarBatterySafeguardAndAFailedReading)
{
    g_pBbSetupInst->voltGuard = 1;
    g_pBbSetupInst->voltCutOff = 118;
    g_pBbSetupInst->voltWakeUp = 125;
    g_pBbSetupInst->voltCalibration = 1;
    StandAloneWithMcu(45, 30, 116);
    g_pBbAppInst->dvrMode = 2;
    long long ended = 0;
    Posts posts = WithoutKicks(Passes(0, 70000, &ended));
    EXPECT_EQ(ended, 60000);
    EXPECT_EQ(posts, (Posts{{DVR_STOP, {}}, {DVR_EXIT, Int32(2)}}));
    EXPECT_NE(m_out.find("Enter Car Battery Safe Mode! (11.7 / 11.8)\n"), std::string::npos) << m_out;
    EXPECT_EQ(SimMcuRegister(8), 125);

    // Without readings the guard does not power the camera down.
    DvrIpcResetWatch();
    McuExit();
    ended = 0;
    WithoutKicks(Passes(100000, 200000, &ended));
    EXPECT_EQ(ended, 0);
}

TEST_F(IpcWatchTest, FormatReminderCountsDaysAndRepeatsItsSound)
{
    time_t now = board_time();
    std::tm local {};
    localtime_r(&now, &local);
    DvrDate date {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
    int today = CalcDays(&date);
    g_pBbSetupInst->formatReminder = 1;
    g_pBbSetupInst->formatReminderDays = 7;
    g_pBbSetupInst->lastDay = today - 3;
    g_pBbSetupInst->dayCount = 7;

    // A new day counts once, is saved, and the count now passes 7.
    Posts posts = Passes(1000, 1000);
    EXPECT_EQ(g_pBbSetupInst->lastDay, today);
    EXPECT_EQ(g_pBbSetupInst->dayCount, 8);
    EXPECT_TRUE(Called("DVRIPCToUISend 0x110B"));
    EXPECT_TRUE(Called("DVRIPCToUISend 0x110D"));
    EXPECT_EQ(posts, (Posts{{DVR_PCM_REMINDER, {}}}));
    // The same day does not count again; sounds follow 20 s apart.
    EXPECT_TRUE(Passes(1100, 20900).empty());
    EXPECT_EQ(Passes(21000, 41000).size(), 2u);
    EXPECT_EQ(g_pBbSetupInst->dayCount, 8);
    EXPECT_EQ(DvrIpcRemindersArmed(), 1);
    // The acknowledgement cancels the rest.
    ZVBBIpcMsg ack {};
    ack.id = ZVBB_DVR_REMINDER_ACK;
    EXPECT_EQ(DvrIpcHandle(&ack), 1);
    EXPECT_TRUE(Passes(41100, 100000).empty());

    // Every start of the task looks at the date again: the reminder is due
    // once more, without counting the day twice.
    DvrIpcResetWatch();
    standin::ClearCalls();
    EXPECT_EQ(Passes(200000, 200000).size(), 1u);
    EXPECT_FALSE(Called("DVRIPCToUISend 0x110B"));
    EXPECT_TRUE(Called("DVRIPCToUISend 0x110D"));
    EXPECT_EQ(g_pBbSetupInst->dayCount, 8);

    // An earlier date (the clock was set back) replaces the day, no count.
    DvrIpcResetWatch();
    g_pBbSetupInst->lastDay = today + 5;
    g_pBbSetupInst->formatReminder = 0;
    standin::ClearCalls();
    EXPECT_TRUE(Passes(300000, 300000).empty());
    EXPECT_EQ(g_pBbSetupInst->lastDay, today);
    EXPECT_EQ(g_pBbSetupInst->dayCount, 8);
    EXPECT_TRUE(Called("DVRIPCToUISend 0x110B"));
}

// The millisecond clock turns negative 24.86 days after boot and passes
// zero again at 49.7 days; a recorder may also start past either moment.
// The watchdog, charging and the power watch keep their times throughout.
TEST_F(IpcWatchTest, WatchesKeepTheirTimesAcrossTheClockWrap)
{
    const long long kTurn = 1LL << 31;
    // Each start puts the turn inside another of the times below.
    for (long long start : {kTurn - 25000, kTurn - 120000, kTurn - 181500, kTurn + 1300, (1LL << 32) - 25000, 7300LL}) {
        SCOPED_TRACE(start);
        DvrIpcResetWatch();
        McuExit();
        g_pBbAppInst->charging = 0;
        SimGpioDriveInput(198, 0);
        StandAloneWithMcu(38, 30, 124);
        // A kick at once and every ten seconds; charging starts at once.
        EXPECT_EQ(Kicks(Passes(start, start + 60000)), 7u);
        EXPECT_EQ(g_pBbAppInst->charging, 1);
        // Charged: charging stops three minutes after it started.
        SimMcuSetRegister(1, 41);
        Passes(start + 60100, start + 179900);
        EXPECT_EQ(g_pBbAppInst->charging, 1);
        Passes(start + 180000, start + 180000);
        EXPECT_EQ(g_pBbAppInst->charging, 0);
        // The external power goes: acted on after three seconds.
        SimGpioDriveInput(198, 1);
        long long ended = 0;
        Passes(start + 180100, start + 200000, &ended);
        EXPECT_EQ(ended, start + 183100);
    }
}

// The temperature register is a signed byte: a cold parked camera stays on,
// a hot one powers down.
TEST_F(IpcWatchTest, TemperatureIsASignedByteAndWinterNeverPowersDown)
{
    struct Case {
        int reg;
        int celsius;
        bool powersDown;
    };
    for (Case c : {Case{251, -5, false}, Case{216, -40, false}, Case{128, -128, false}, Case{255, -1, false},
             Case{127, 127, true}, Case{86, 86, true}, Case{85, 85, false}}) {
        SCOPED_TRACE(c.reg);
        DvrIpcResetWatch();
        McuExit();
        g_pBbSetupInst->tempGuard = 1;
        g_pBbSetupInst->tempCutOff = 85;
        g_pBbAppInst->dvrMode = 2;
        StandAloneWithMcu(45, c.reg, 124);
        long long ended = 0;
        WithoutKicks(Passes(0, 70000, &ended));
        EXPECT_EQ(g_pBbAppInst->temperature, c.celsius);
        EXPECT_EQ(ended != 0, c.powersDown) << m_out;
    }
}
