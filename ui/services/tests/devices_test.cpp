// The device services on the simulated board: what they ask of each device
// (MCU frames and check bytes, GPIO driver codes, RTC requests, panel
// commands) and what the board makes of it (registers, line levels, the
// panel's sleep state, the rear camera's status).
#include "dev_models.h"
#include "gpio.h"
#include "gps.h"
#include "lcd.h"
#include "mcu.h"
#include "recording_device.h"
#include "rtc.h"
#include "sim_state.h"
#include "temp_board.h"
#include "ui_clock.h"
#include "util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

std::atomic<int> g_slept {0};
std::atomic<int> g_sleeps {0};
std::atomic<int> g_dropEvery {0};  // while > 0: each sleep makes the MCU lose that many frames more

void FakeSleep(int ms)
{
    g_slept += ms;
    ++g_sleeps;
}

class DevicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_slept = 0;
        g_sleeps = 0;
        UiSetClock(nullptr, FakeSleep);
        SimRegisterDevice("/dev/ZV_GPIO_Module", std::make_shared<uitest::RecordingDevice>(SimMakeGpioDevice(), &m_log));
        SimRegisterDevice("/dev/i2c-0", std::make_shared<uitest::RecordingDevice>(SimMakeMcuDevice(), &m_log));
        SimRegisterDevice("/dev/rtc0", std::make_shared<uitest::RecordingDevice>(SimMakeRtcDevice(), &m_log));
        SimRegisterDevice("/dev/spidev1.0", std::make_shared<uitest::RecordingDevice>(SimMakeLcdPanelDevice(), &m_log));
        ASSERT_EQ(GpioInit(), 1);
        ASSERT_EQ(McuInit(), 1);
        m_log.clear();
    }
    void TearDown() override
    {
        McuExit();
        GpioExit();
        UiSetClock(nullptr, nullptr);
    }

    zvtest::TempBoardRoot m_root;
    uitest::DeviceLog m_log;
};

TEST_F(DevicesTest, McuWritesCarryTheCheckByte)
{
    struct Case {
        const char* what;
        int (*call)();
        Lines frames;
    };
    const Case cases[] = {
        {"watchdog 30 s", [] { return McuWdtReset(30); }, {"write /dev/i2c-0 04 1e 1a"}},
        {"watchdog off", [] { return McuWdtReset(0); }, {"write /dev/i2c-0 04 00 04"}},
        // Values above a byte keep their low byte, the check byte follows it.
        {"watchdog 300 s", [] { return McuWdtReset(300); }, {"write /dev/i2c-0 04 2c 28"}},
        {"wake-up at 3 degrees", [] { return McuSetWakeupTemperature(3); },
            {"write /dev/i2c-0 07 03 04", "write /dev/i2c-0 07"}},
        {"wake-up at -7 degrees", [] { return McuSetWakeupTemperature(-7); },
            {"write /dev/i2c-0 07 f9 fe", "write /dev/i2c-0 07"}},
        {"wake-up at 12.0 V", [] { return McuSetWakeupVoltage(0x78); },
            {"write /dev/i2c-0 08 78 70", "write /dev/i2c-0 08"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), 1);
        Lines sent;
        for (const std::string& line : m_log.take())
            if (line.rfind("write", 0) == 0)
                sent.push_back(line);
        EXPECT_EQ(sent, c.frames);
    }
    EXPECT_EQ(SimMcuRegister(7), 0xF9);
    EXPECT_EQ(SimMcuRegister(8), 0x78);
}

TEST_F(DevicesTest, ReadBackRetriesUntilTheMcuTookTheValue)
{
    // The MCU loses the next three frames: the service writes four times,
    // pausing 100 ms after each read-back that still shows the old value.
    SimMcuSetRegister(8, 0);
    SimMcuDropCommands(3);
    EXPECT_EQ(McuSetWakeupVoltage(0x78), 1);
    EXPECT_EQ(SimMcuRegister(8), 0x78);
    EXPECT_EQ(g_sleeps.load(), 3);
    EXPECT_EQ(g_slept.load(), 300);

    // Power-down waits a whole second after a frame the MCU dropped.
    g_slept = 0;
    SimMcuDropCommands(1);
    EXPECT_EQ(McuPowerDown(2), 1);
    EXPECT_EQ(SimMcuRegister(6), 2);
    EXPECT_EQ(g_slept.load(), 1000);
}

TEST_F(DevicesTest, McuReadsAndTheSignedTemperature)
{
    struct Case {
        int raw;
        int celsius;
    };
    // Two's complement: winter nights read below zero, never as 250 degrees.
    const Case cases[] = {{251, -5}, {255, -1}, {216, -40}, {128, -128}, {0, 0}, {1, 1}, {38, 38}, {127, 127}};
    for (const Case& c : cases) {
        SimMcuSetRegister(2, c.raw);
        signed char celsius = 99;
        ASSERT_EQ(McuGetTemperature(&celsius), 1);
        EXPECT_EQ(static_cast<int>(celsius), c.celsius) << "register " << c.raw;
    }
    SimMcuSetRegister(1, 41);
    SimMcuSetRegister(3, 123);
    unsigned char battery = 0, dc = 0;
    EXPECT_EQ(McuGetBatteryVoltage(&battery), 1);
    EXPECT_EQ(McuGetDcVoltage(&dc), 1);
    EXPECT_EQ(battery, 41);
    EXPECT_EQ(dc, 123);
    // A read selects the slave, writes the register number, reads one
    // byte; a write selects it with the forcing request.
    m_log.clear();
    McuGetVersion(&battery);
    McuWdtReset(30);
    EXPECT_EQ(m_log.take(), (Lines {"ioctl /dev/i2c-0 0x00000703 0x2f", "write /dev/i2c-0 00",
                                "ioctl /dev/i2c-0 0x00000706 0x2f", "write /dev/i2c-0 04 1e 1a"}));

    McuExit();
    EXPECT_EQ(McuGetVersion(&battery), 0);
    EXPECT_EQ(McuWdtReset(30), 0);
    EXPECT_EQ(McuPowerDown(1), 0);  // a closed link never loops
}

TEST_F(DevicesTest, GpioDriverRequestsAndOwnership)
{
    EXPECT_EQ(GpioSetOutput(157, 1), 0);  // never requested: no driver call at all
    EXPECT_EQ(GpioGetValue(157), -1);
    EXPECT_EQ(GpioSetInput(157), 0);
    EXPECT_TRUE(m_log.take().empty());

    EXPECT_EQ(GpioRequest(157, "PWR_EN"), 1);
    EXPECT_EQ(GpioRequest(157, "PWR_EN"), 1);  // already ours: no second request
    EXPECT_EQ(GpioSetOutput(157, 1), 1);
    EXPECT_EQ(GpioGetValue(157), 1);
    EXPECT_EQ(GpioSetValue(157, 0), 1);
    EXPECT_EQ(SimGpioLevel(157), 0);
    EXPECT_EQ(GpioRequest(198, "DC_DETECT"), 1);
    EXPECT_EQ(GpioSetInput(198), 1);
    SimGpioDriveInput(198, 1);
    EXPECT_EQ(GpioGetValue(198), 1);
    EXPECT_EQ(GpioFree(198), 1);
    EXPECT_EQ(GpioGetValue(198), -1);
    EXPECT_EQ(m_log.take(), (Lines {
        "ioctl /dev/ZV_GPIO_Module 0x40244780 157 PWR_EN",
        "ioctl /dev/ZV_GPIO_Module 0x40084783 157 1",
        "ioctl /dev/ZV_GPIO_Module 0xc0084785 157",
        "ioctl /dev/ZV_GPIO_Module 0x40084784 157 0",
        "ioctl /dev/ZV_GPIO_Module 0x40244780 198 DC_DETECT",
        "ioctl /dev/ZV_GPIO_Module 0x00004782 198",
        "ioctl /dev/ZV_GPIO_Module 0xc0084785 198",
        "ioctl /dev/ZV_GPIO_Module 0x00004781 198",
    }));

    // Lines outside 0..206 and names longer than the driver's 31 characters.
    EXPECT_EQ(GpioRequest(207, "X"), 0);
    EXPECT_EQ(GpioRequest(-1, "X"), 0);
    EXPECT_EQ(GpioRequest(20, "A_NAME_OF_FORTY_CHARACTERS_IS_TOO_LONG_X"), 1);
    EXPECT_EQ(m_log.take(), (Lines {"ioctl /dev/ZV_GPIO_Module 0x40244780 20 A_NAME_OF_FORTY_CHARACTERS_IS_T"}));

    // Exit frees every line still requested, then closes the driver.
    EXPECT_EQ(GpioExit(), 1);
    EXPECT_EQ(m_log.take(), (Lines {
        "ioctl /dev/ZV_GPIO_Module 0x00004781 20",
        "ioctl /dev/ZV_GPIO_Module 0x00004781 157",
        "close /dev/ZV_GPIO_Module",
    }));
    EXPECT_EQ(GpioExit(), 0);
    EXPECT_EQ(GpioRequest(157, "PWR_EN"), 0);
}

TEST_F(DevicesTest, PanelCommandsAndBacklight)
{
    EXPECT_EQ(LcdEnterSleep(), 1);
    EXPECT_TRUE(LcdIsSleep());
    EXPECT_TRUE(SimLcdSleeping());
    EXPECT_FALSE(SimLcdPanelOn());
    EXPECT_EQ(g_slept.load(), 510);
    EXPECT_EQ(LcdBacklightOff(), 1);
    EXPECT_FALSE(LcdIsBacklight());
    EXPECT_EQ(SimGpioLevel(LCD_BACKLIGHT_LINE), 0);
    EXPECT_EQ(LcdExitSleep(), 1);
    EXPECT_EQ(LcdBacklightOn(), 1);
    EXPECT_FALSE(LcdIsSleep());
    EXPECT_TRUE(LcdIsBacklight());
    EXPECT_TRUE(SimLcdPanelOn());
    EXPECT_EQ(SimGpioLevel(LCD_BACKLIGHT_LINE), 1);
    EXPECT_EQ(m_log.take(), (Lines {
        "open /dev/spidev1.0", "write /dev/spidev1.0 28", "write /dev/spidev1.0 10", "close /dev/spidev1.0",
        "ioctl /dev/ZV_GPIO_Module 0x40244780 108 BACKLIGHT_ON", "ioctl /dev/ZV_GPIO_Module 0x40084783 108 0",
        "ioctl /dev/ZV_GPIO_Module 0x00004781 108",
        "open /dev/spidev1.0", "write /dev/spidev1.0 11", "write /dev/spidev1.0 29", "close /dev/spidev1.0",
        "ioctl /dev/ZV_GPIO_Module 0x40244780 108 BACKLIGHT_ON", "ioctl /dev/ZV_GPIO_Module 0x40084783 108 1",
        "ioctl /dev/ZV_GPIO_Module 0x00004781 108",
    }));
}

TEST_F(DevicesTest, GpsPowerLine)
{
    EXPECT_EQ(GpsInit(), 1);
    EXPECT_EQ(SimGpioLevel(106), 1);
    EXPECT_EQ(GpsExit(), 1);
    EXPECT_EQ(SimGpioLevel(106), 0);
    EXPECT_EQ(GpioGetValue(106), -1);  // freed again: the watch thread requests it at power-down
    EXPECT_EQ(SimGpioLevel(106), 0);
}

TEST_F(DevicesTest, RtcRoundTripWithItsRequests)
{
    std::tm set {};
    set.tm_year = 127;  // 2027
    set.tm_mon = 0;
    set.tm_mday = 17;
    set.tm_hour = 23;
    set.tm_min = 59;
    set.tm_sec = 58;
    EXPECT_EQ(RtcSetTime(&set), 1);
    std::tm got {};
    EXPECT_EQ(RtcGetTime(&got), 0);
    EXPECT_EQ(got.tm_year, 127);
    EXPECT_EQ(got.tm_mday, 17);
    EXPECT_EQ(got.tm_hour, 23);
    EXPECT_EQ(got.tm_min, 59);
    EXPECT_EQ(m_log.take(), (Lines {"open /dev/rtc0", "ioctl /dev/rtc0 0x4024700a", "close /dev/rtc0",
                                "open /dev/rtc0", "ioctl /dev/rtc0 0x80247009", "close /dev/rtc0"}));
}

// A status file with a given text, in place of the decoder's.
class StatusText : public SimDevice {
public:
    explicit StatusText(std::string text) : m_text(std::move(text)) {}
    int open(const std::string&, int) override
    {
        if (m_text == "<missing>") {
            errno = ENOENT;
            return -1;
        }
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        if (!m_text.empty() && ::write(fds[1], m_text.data(), m_text.size()) < 0)
            return -1;
        ::close(fds[1]);
        return fds[0];
    }

private:
    std::string m_text;
};

TEST_F(DevicesTest, RearCameraVideoDetection)
{
    struct Case {
        const char* text;
        int result;
    };
    const Case cases[] = {
        {"68\n", 1}, {"6F", 1}, {"7e", 1},  // locked; low bits do not matter
        {"E8\n", 0}, {"60", 0}, {"48", 0}, {"0", 0}, {"zz", 0},
        {"", -1}, {"<missing>", -1},
    };
    for (const Case& c : cases) {
        SimRegisterDevice("/proc/tw9900_cif1", std::make_shared<StatusText>(c.text));
        EXPECT_EQ(Tw9900DetectVideo(), c.result) << "\"" << c.text << "\"";
    }
    // The board's own decoder follows the rear camera.
    SimRegisterDevice("/proc/tw9900_cif1", SimMakeProcDevice());
    SimSetRearCamera(true);
    EXPECT_EQ(Tw9900DetectVideo(), 1);
    SimSetRearCamera(false);
    EXPECT_EQ(Tw9900DetectVideo(), 0);
}

TEST(UiClock, SpansAcrossTheWrapOfTheCounter)
{
    EXPECT_EQ(UiMsSince(5000, 2000), 3000u);
    EXPECT_EQ(UiMsSince(1500, 0xFFFFFFFFu - 1499), 3000u);  // 49.7 days of uptime
    EXPECT_EQ(UiMsSince(7, 7), 0u);
    EXPECT_EQ(GetBitCount(0), 0);
    EXPECT_EQ(GetBitCount(0xFFFFFFFFu), 32);
    EXPECT_EQ(GetBitCount(0x80000001u), 2);
}

}  // namespace
