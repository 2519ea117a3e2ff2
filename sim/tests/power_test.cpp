// The board's power: restarts and switch-offs asked for by the board's
// programs and its MCU, the watchdog, the MCU's wake-up rules. Time is
// handed to step() rather than waited for.
#include "board.h"
#include "board_power.h"
#include "sim_log.h"
#include "sim_state.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class Power : public testing::Test {
protected:
    void SetUp() override
    {
        m_power = std::make_unique<BoardPower>(BoardPowerOptions {});
        m_power->boot("test");
        ASSERT_TRUE(SimPowerOn());
        ASSERT_EQ(SimBootCount(), 1);
    }
    void TearDown() override
    {
        m_power.reset();
        ZVBBIpcRemoveAll();
    }
    void McuCommand(int reg, int value)
    {
        int fd = board_open("/dev/i2c-0", O_RDWR);
        std::uint8_t frame[3] = {static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(reg ^ value)};
        board_ioctl_value(fd, 0x0706, 0x2F);
        board_write(fd, frame, 3);
        board_close(fd);
    }

    zvtest::TempBoardRoot m_root;
    std::unique_ptr<BoardPower> m_power;
};

TEST_F(Power, RebootStartsTheBoardAgainAndHaltSwitchesItOff)
{
    SimGpioDriveInput(201, 0);  // the world's inputs survive a restart
    board_reboot();
    m_power->step(1000);
    EXPECT_TRUE(SimPowerOn());
    EXPECT_EQ(SimBootCount(), 2);
    EXPECT_EQ(SimGpioLevel(201), 0);
    EXPECT_TRUE(SimCardState().mounted);  // mounted again at boot
    board_halt();
    m_power->step(2000);
    EXPECT_FALSE(SimPowerOn());
    EXPECT_FALSE(SimCardState().mounted);
    m_power->step(60000);
    EXPECT_FALSE(SimPowerOn());  // a halted board stays off
}

TEST_F(Power, WatchdogThatRunsOutResetsTheBoardUnlessDisabled)
{
    McuCommand(4, 30);
    long long deadline = SimMcuWatchdogDeadlineMs();
    m_power->step(deadline - 1);
    EXPECT_EQ(SimBootCount(), 1);
    m_power->step(deadline);
    EXPECT_EQ(SimBootCount(), 2);
    EXPECT_EQ(SimMcuWatchdogDeadlineMs(), 0);  // stopped by the restart

    SimSetWatchdogEnabled(false);
    McuCommand(4, 30);
    m_power->step(SimMcuWatchdogDeadlineMs() + 1);
    EXPECT_EQ(SimBootCount(), 2);
}

TEST_F(Power, McuPowerDownCutsPowerAndWakesByItsRule)
{
    McuCommand(8, 125);    // wake above 12.5 V
    McuCommand(6, 2);      // low car battery
    m_power->step(1000);
    EXPECT_TRUE(SimPowerOn());  // the program may still read the code back
    m_power->step(2100);
    EXPECT_FALSE(SimPowerOn());
    SimMcuSetRegister(3, 120);
    m_power->step(3000);
    EXPECT_FALSE(SimPowerOn());
    SimMcuSetRegister(3, 130);
    m_power->step(4000);
    EXPECT_TRUE(SimPowerOn());
    EXPECT_EQ(SimBootCount(), 2);
}

TEST_F(Power, HaltAfterAnMcuPowerDownKeepsTheMcusWakeUpRule)
{
    McuCommand(7, 60);  // wake below 60 C
    McuCommand(6, 1);   // over-temperature
    m_power->step(1000);
    board_halt();
    m_power->step(1100);
    EXPECT_FALSE(SimPowerOn());
    SimMcuSetRegister(2, 50);
    m_power->step(1200);
    EXPECT_TRUE(SimPowerOn());
}

// The recorder's power-down: the MCU's command and "halt" a moment later,
// both before the simulator looks again; the MCU still wakes the board by
// its rule.
TEST_F(Power, HaltRightAfterAnMcuPowerDownKeepsTheMcusWakeUpRule)
{
    McuCommand(8, 125);  // wake above 12.5 V
    McuCommand(6, 2);    // low car battery
    board_halt();
    m_power->step(1000);
    EXPECT_FALSE(SimPowerOn());
    SimMcuSetRegister(3, 120);
    m_power->step(1100);
    EXPECT_FALSE(SimPowerOn());
    SimMcuSetRegister(3, 131);
    m_power->step(1200);
    EXPECT_TRUE(SimPowerOn());
    EXPECT_EQ(SimBootCount(), 2);

    // A "reboot" after the command does not restart the board either.
    McuCommand(7, 60);  // wake below 60 C
    McuCommand(6, 1);   // over-temperature
    board_reboot();
    m_power->step(2000);
    EXPECT_FALSE(SimPowerOn());
    SimMcuSetRegister(2, 50);
    m_power->step(2100);
    EXPECT_TRUE(SimPowerOn());
    EXPECT_EQ(SimBootCount(), 3);
}

TEST_F(Power, McuCpuResetRestarts)
{
    McuCommand(5, 1);
    m_power->step(1000);
    EXPECT_TRUE(SimPowerOn());
    EXPECT_EQ(SimBootCount(), 2);
}

TEST_F(Power, ReleasingThePowerHoldWithoutExternalPowerSwitchesOff)
{
    int fd = board_open("/dev/ZV_GPIO_Module", O_RDWR);
    struct {
        std::uint32_t line;
        char name[32];
    } request {157, "PWR_EN"};
    ASSERT_EQ(board_ioctl(fd, 0x40244780, &request), 0);
    std::int32_t low[2] = {157, 0};
    ASSERT_EQ(board_ioctl(fd, 0x40084783, low), 0);
    m_power->step(1000);
    EXPECT_TRUE(SimPowerOn());  // external power still holds it
    SimGpioDriveInput(198, 1);
    m_power->step(2000);
    EXPECT_FALSE(SimPowerOn());
    board_close(fd);
    m_power->step(3000);
    EXPECT_FALSE(SimPowerOn());
    SimGpioDriveInput(198, 0);  // the car's power comes back
    m_power->step(4000);
    EXPECT_TRUE(SimPowerOn());
    EXPECT_EQ(SimBootCount(), 2);
}

}  // namespace
