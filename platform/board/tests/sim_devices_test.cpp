// The simulated board's small devices, driven through the board API the
// way the product's services use them.
#include "board.h"
#include "sim_state.h"
#include "temp_board.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

namespace {

// Host monotonic time in milliseconds, the clock the watchdog deadline is compared against below;
// for example, 12 s and 345678901 ns give 12345.
long long MonotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Line number and level passed by pointer to the get, set and output requests; Get presets the
// value to -1.
struct LineValue {
    std::int32_t line;
    std::int32_t value;
};
// Argument of the line request: the line number and a 32-byte label, which Request fills with
// "TEST".
struct LineRequest {
    std::uint32_t line;
    char name[32];
};
// Request codes handed unchanged to the GPIO device: request, output, set and get take a pointer,
// while input and free take the line number as a plain value through board_ioctl_value.
constexpr unsigned long kGpioRequest = 0x40244780, kGpioFree = 0x4781, kGpioInput = 0x4782,
                        kGpioOutput = 0x40084783, kGpioSet = 0x40084784, kGpioGet = 0xC0084785;

int Request(int fd, int line)
{
    LineRequest request {static_cast<std::uint32_t>(line), "TEST"};
    return board_ioctl(fd, kGpioRequest, &request);
}

// Returns the line level (0 or 1) on success and -100 - errno on failure, so a refusal never looks
// like a level; EINVAL (22) gives -122.
int Get(int fd, int line)
{
    LineValue value {line, -1};
    return board_ioctl(fd, kGpioGet, &value) == 0 ? value.value : -100 - errno;
}

class Board : public testing::Test {
protected:
    zvtest::TempBoardRoot m_root;
};

TEST_F(Board, GpioLinesMustBeRequestedAndAreSharedByAllDescriptors)
{
    // Two descriptors of one device show that a request is held per descriptor while line levels
    // are shared by both.
    int first = board_open("/dev/ZV_GPIO_Module", O_RDWR);
    int second = board_open("/dev/ZV_GPIO_Module", O_RDWR);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);

    // Not requested on this descriptor: every call but the request fails.
    EXPECT_EQ(Get(first, 19), -100 - EINVAL);
    LineValue drive {19, 0};
    EXPECT_EQ(board_ioctl(first, kGpioOutput, &drive), -1);
    EXPECT_EQ(board_ioctl_value(first, kGpioInput, 19), -1);
    EXPECT_EQ(board_ioctl_value(first, kGpioFree, 19), -1);
    // Lines beyond 206 do not exist.
    EXPECT_EQ(Request(first, 207), -1);
    EXPECT_EQ(errno, EINVAL);

    ASSERT_EQ(Request(first, 19), 0);
    EXPECT_EQ(Get(first, 19), 1);  // LEDs are dark (1) at power-on
    ASSERT_EQ(board_ioctl(first, kGpioOutput, &drive), 0);
    EXPECT_EQ(SimGpioLevel(19), 0);
    EXPECT_EQ(SimGpioDirection(19), 1);
    // The second descriptor must make its own request, then reads the 0 driven through the first.
    ASSERT_EQ(Request(second, 19), 0);
    EXPECT_EQ(Get(second, 19), 0);

    // Inputs follow the world; setting an input changes nothing.
    ASSERT_EQ(Request(first, 201), 0);
    ASSERT_EQ(board_ioctl_value(first, kGpioInput, 201), 0);
    EXPECT_EQ(Get(first, 201), 1);
    SimGpioDriveInput(201, 0);
    EXPECT_EQ(Get(first, 201), 0);
    LineValue set {201, 1};
    // A set on an input line succeeds yet leaves the level as the world drives it.
    EXPECT_EQ(board_ioctl(first, kGpioSet, &set), 0);
    EXPECT_EQ(Get(first, 201), 0);

    ASSERT_EQ(board_ioctl_value(first, kGpioFree, 19), 0);
    EXPECT_EQ(Get(first, 19), -100 - EINVAL);
    EXPECT_EQ(Get(second, 19), 0);
    board_close(first);
    board_close(second);
}

// The MCU service's register access: select the slave, then frames.
class Mcu : public Board {
protected:
    // Each test opens its own I2C descriptor, which TearDown closes.
    void SetUp() override
    {
        m_fd = board_open("/dev/i2c-0", O_RDWR);
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override { board_close(m_fd); }

    // Selects slave 0x2F, writes the register number, then reads one byte back; any failing step
    // gives -1, which lies outside the 0 to 255 a byte can hold.
    int Read(int reg)
    {
        std::uint8_t byte = static_cast<std::uint8_t>(reg);
        if (board_ioctl_value(m_fd, 0x0703, 0x2F) != 0 || board_write(m_fd, &byte, 1) != 1)
            return -1;
        return board_read(m_fd, &byte, 1) == 1 ? byte : -1;
    }
    // Sends one three-byte frame of register, value and check byte; ASSERT ends the test at once
    // if the select or the write fails. Valid frames below use register XOR value as the check
    // byte, e.g. 0x04 ^ 0x1E = 0x1A.
    void Command(std::uint8_t reg, std::uint8_t value, std::uint8_t check)
    {
        std::uint8_t frame[3] = {reg, value, check};
        ASSERT_EQ(board_ioctl_value(m_fd, 0x0706, 0x2F), 0);
        ASSERT_EQ(board_write(m_fd, frame, 3), 3);
    }

    int m_fd = -1;
};

TEST_F(Mcu, ReadsTheWorldRegisters)
{
    SimMcuSetRegister(2, 47);
    SimMcuSetRegister(3, 118);
    // Register 0 reads 0x15 without being set; registers 2 and 3 return what the world put in
    // them.
    EXPECT_EQ(Read(0), 0x15);
    EXPECT_EQ(Read(2), 47);
    EXPECT_EQ(Read(3), 118);
}

TEST_F(Mcu, WatchdogFrameStartsTheWatchdogAndABadCheckByteIsIgnored)
{
    // This check byte equals the value instead of 0x04 ^ 0x1E, so no deadline is set.
    Command(0x04, 0x1E, 0x1E);  // wrong check byte
    EXPECT_EQ(SimMcuWatchdogDeadlineMs(), 0);
    Command(0x04, 0x1E, 0x1A);
    // 0x1E is 30, and the deadline lands 29 to 30 seconds past now; a value of 0 then clears it.
    long long left = SimMcuWatchdogDeadlineMs() - MonotonicMs();
    EXPECT_GT(left, 29000);
    EXPECT_LE(left, 30000);
    Command(0x04, 0x00, 0x04);
    EXPECT_EQ(SimMcuWatchdogDeadlineMs(), 0);
}

TEST_F(Mcu, PowerDownReadsBackItsCodeAndSwitchesTheBoardOff)
{
    // Power-down code 2 reads back from register 6 and leaves a request to switch the board off
    // through the MCU.
    Command(0x06, 0x02, 0x06 ^ 0x02);
    EXPECT_EQ(Read(6), 2);
    EXPECT_EQ(SimTakePowerRequest(), SimPowerMcuOff);
    Command(0x08, 0x78, 0x08 ^ 0x78);
    EXPECT_EQ(Read(8), 0x78);
    Command(0x07, 55, 0x07 ^ 55);
    EXPECT_EQ(Read(7), 55);
    // A value of 1 in register 5 asks for an MCU reset; its check byte is 0x05 ^ 0x01 = 0x04.
    Command(0x05, 0x01, 0x04);
    EXPECT_EQ(SimTakePowerRequest(), SimPowerMcuReset);
    // Register 2 ignores even a valid frame and keeps its start value of 30.
    Command(0x02, 0x10, 0x12);  // read-only register: unchanged
    EXPECT_EQ(Read(2), 30);
}

TEST_F(Mcu, LostFramesLeaveTheReadBackUnchanged)
{
    // The next two frames are dropped, so register 8 stays 0 and only the third frame lands; with
    // -1, none of the five power-down frames land, so no power request is left.
    SimMcuDropCommands(2);
    Command(0x08, 0x78, 0x08 ^ 0x78);
    Command(0x08, 0x78, 0x08 ^ 0x78);
    EXPECT_EQ(Read(8), 0);
    Command(0x08, 0x78, 0x08 ^ 0x78);
    EXPECT_EQ(Read(8), 0x78);
    SimMcuDropCommands(-1);
    for (int i = 0; i < 5; ++i)
        Command(0x06, 0x01, 0x07);
    EXPECT_EQ(Read(6), 0);
    EXPECT_EQ(SimTakePowerRequest(), SimPowerNone);
}

TEST_F(Mcu, OtherSlaveAddressesAreNotAcknowledged)
{
    std::uint8_t reg = 0;
    // Selecting 0x50 succeeds; only the write finds no device there and fails with ENXIO.
    ASSERT_EQ(board_ioctl_value(m_fd, 0x0703, 0x50), 0);
    EXPECT_EQ(board_write(m_fd, &reg, 1), -1);
    EXPECT_EQ(errno, ENXIO);
}

// Nine ints in struct tm order: year counts from 1900 and month from 0, so year 114 with mon 0 is
// January 2014.
struct RtcTime {
    int sec, min, hour, mday, mon, year, wday, yday, isdst;
};

TEST_F(Board, RtcSetMovesTheBoardClockOnly)
{
    int fd = board_open("/dev/rtc0", O_RDWR);
    ASSERT_GE(fd, 0);
    RtcTime set {0, 30, 8, 1, 0, 114, 0, 0, 0};  // 2014-01-01 08:30:00
    // Sets the board's clock, then reads it back; by the time of the read the seconds may have
    // moved on by up to two.
    ASSERT_EQ(board_ioctl(fd, 0x4024700A, &set), 0);
    RtcTime read {};
    ASSERT_EQ(board_ioctl(fd, 0x80247009, &read), 0);
    EXPECT_EQ(read.year, 114);
    EXPECT_EQ(read.mon, 0);
    EXPECT_EQ(read.mday, 1);
    EXPECT_EQ(read.hour, 8);
    EXPECT_EQ(read.min, 30);
    EXPECT_LE(read.sec, 2);
    // The host clock did not move; the board's is 2014.
    EXPECT_GT(time(nullptr), 1600000000);
    // board_time reads the board's clock, so local time shows year 114 while the host's clock
    // stays later.
    time_t board = board_time();
    std::tm local {};
    localtime_r(&board, &local);
    EXPECT_EQ(local.tm_year, 114);
    // Minute 61 is out of range, so the set is refused with EINVAL.
    RtcTime bad {0, 61, 8, 1, 0, 114, 0, 0, 0};
    EXPECT_EQ(board_ioctl(fd, 0x4024700A, &bad), -1);
    EXPECT_EQ(errno, EINVAL);
    board_close(fd);
}

TEST_F(Board, SetTimeOfDayIsTheBoardsAndSharedByItsProcesses)
{
    struct timeval wanted {1388565000, 0};
    ASSERT_EQ(board_settimeofday(&wanted), 0);
    EXPECT_NEAR(static_cast<double>(board_time()), 1388565000.0, 2.0);
    // The set moves a stored offset, not the host clock; a forked child reads the same board time
    // within 2 s, so the offset reaches other processes too.
    EXPECT_NE(SimClockOffsetUs(), 0);
    if (fork() == 0)
        _exit(std::labs(board_time() - 1388565000) <= 2 ? 0 : 1);
    int status = 0;
    wait(&status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The board's uptime runs with the host's monotonic clock from where the
// board's offset puts it (boardsim --uptime), the same for all its programs.
TEST_F(Board, UptimeStartsWhereTheBoardSaysAndRunsOn)
{
    // A fresh root has no uptime offset, so board uptime starts equal to the host's.
    EXPECT_EQ(SimUptimeOffsetMs(), 0);
    long long host = board_uptime_ms();
    const long long kTurn = 1LL << 31;   // the 32-bit millisecond clock turns negative
    // The offset puts board uptime 5 s short of 2^31 ms: host + (kTurn - 5000 - host) = kTurn -
    // 5000; the bounds allow up to one second to pass.
    SimSetUptimeOffsetMs(kTurn - 5000 - host);
    long long board = board_uptime_ms();
    EXPECT_GE(board, kTurn - 5000);
    EXPECT_LT(board, kTurn - 4000);
    // The child sees the same offset: its reading is no less than the parent's and has not reached
    // kTurn.
    if (fork() == 0)
        _exit(board_uptime_ms() >= board && board_uptime_ms() < kTurn ? 0 : 1);
    int status = 0;
    wait(&status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Puts the offset back to 0, the value this test started from.
    SimSetUptimeOffsetMs(0);
}

TEST_F(Board, LcdPanelCommandsSwitchDisplayAndSleep)
{
    int fd = board_open("/dev/spidev1.0", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(SimLcdPanelOn());
    // The first pair of commands turns the display off and puts the panel to sleep, which
    // SimLcdPanelOn reports as off; the second pair turns it on again.
    for (std::uint8_t command : {0x28, 0x10})
        ASSERT_EQ(board_write(fd, &command, 1), 1);
    EXPECT_FALSE(SimLcdDisplayOn());
    EXPECT_TRUE(SimLcdSleeping());
    EXPECT_FALSE(SimLcdPanelOn());
    for (std::uint8_t command : {0x11, 0x29})
        ASSERT_EQ(board_write(fd, &command, 1), 1);
    EXPECT_TRUE(SimLcdPanelOn());
    board_close(fd);
}

TEST_F(Board, StatusFilesFollowTheBoard)
{
    char text[16] = {};
    int fd = board_open("/proc/tw9900_cif1", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GT(board_read(fd, text, 10), 0);
    // The status file holds hex text: 0x68 while the rear camera is there, and "E8" after
    // SimSetRearCamera(false).
    EXPECT_EQ(std::strtol(text, nullptr, 16), 0x68);
    board_close(fd);
    SimSetRearCamera(false);
    fd = board_open("/proc/tw9900_cif1", O_RDWR | O_NONBLOCK);
    std::memset(text, 0, sizeof text);
    ASSERT_GT(board_read(fd, text, 10), 0);
    EXPECT_STREQ(text, "E8\n");
    board_close(fd);

    // Writes through separate opens of this file add to its content, so the two commands end up
    // joined as "fps 30park 1".
    for (const char* command : {"fps 30", "park 1"}) {
        fd = board_open("/proc/video7", O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(board_write(fd, command, std::strlen(command)), static_cast<ssize_t>(std::strlen(command)));
        board_close(fd);
    }
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/proc/video7")), "fps 30park 1");

    // This file keeps only the last write instead, so "10" then "3" leaves "3".
    for (const char* value : {"10", "3"}) {
        fd = board_open("/proc/sys/vm/dirty_ratio", O_WRONLY);
        ASSERT_GE(fd, 0);
        board_write(fd, value, std::strlen(value));
        board_close(fd);
    }
    EXPECT_EQ(zvtest::ReadFile(m_root.host("/proc/sys/vm/dirty_ratio")), "3");

    fd = board_open("/proc/fb", O_RDONLY);
    ASSERT_GE(fd, 0);
    char list[64] = {};
    ASSERT_GT(board_read(fd, list, sizeof list - 1), 0);
    EXPECT_NE(std::strstr(list, "lcd"), nullptr);
    board_close(fd);
}

TEST_F(Board, UnknownDevicesAndPathsAreRegularFilesOfTheRoot)
{
    zvtest::WriteFile(m_root.host("/usr/res/x.txt"), "abc");
    int fd = board_open("/usr/res/x.txt", O_RDONLY);
    ASSERT_GE(fd, 0);
    char text[4] = {};
    EXPECT_EQ(board_read(fd, text, 3), 3);
    EXPECT_STREQ(text, "abc");
    // A plain file takes no device requests, so the ioctl fails.
    EXPECT_EQ(board_ioctl(fd, 0x4782, nullptr), -1);
    board_close(fd);
    // An unknown /dev path is not created on open and gives ENOENT.
    EXPECT_EQ(board_open("/dev/nothing", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    // ".." never leads out of the board root.
    fd = board_open("/../../../usr/res/x.txt", O_RDONLY);
    EXPECT_GE(fd, 0);
    board_close(fd);
    // ".." stops at the root, so this path, with more ".." than folders, creates the file as
    // /escaped inside the root.
    fd = board_open("/proc/sys/vm/../../../../../escaped", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    board_close(fd);
    EXPECT_TRUE(std::filesystem::exists(m_root.host("/escaped")));
}

TEST(TwoBoards, KeepTheirOwnState)
{
    // Each TempBoardRoot selects itself when made; GPIO levels, card presence and the clock offset
    // belong to the selected root, and select() switches back to it.
    zvtest::TempBoardRoot one;
    SimGpioDriveInput(201, 0);
    SimCardRemove();
    struct timeval past {1388565000, 0};
    board_settimeofday(&past);
    zvtest::TempBoardRoot two;
    EXPECT_EQ(SimGpioLevel(201), 1);
    EXPECT_TRUE(SimCardState().present);
    EXPECT_GT(board_time(), 1600000000);
    one.select();
    EXPECT_EQ(SimGpioLevel(201), 0);
    EXPECT_FALSE(SimCardState().present);
    two.select();
}

}  // namespace

namespace {

// The touch panel needs the three-point calibration, and it works: raw
// points of three targets give a matrix that maps any other touch back to
// its pixel.
TEST(TouchPanel, ThreePointCalibrationMapsRawUnitsBackToPixels)
{
    zvtest::TempBoardRoot root;
    // Three target pixels spread over the screen; their raw readings feed the six sums below.
    const long xd[3] = {48, 240, 432}, yd[3] = {32, 288, 160};
    long x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        int rx = 0, ry = 0;
        SimTouchRaw(static_cast<int>(xd[i]), static_cast<int>(yd[i]), &rx, &ry);
        x[i] = rx;
        y[i] = ry;
    }
    // Shared divider of the three-point formula; it is 0 when the three raw points lie on one
    // line, so the assert guards the divisions.
    long divider = (x[0] - x[2]) * (y[1] - y[2]) - (x[1] - x[2]) * (y[0] - y[2]);
    long an = (xd[0] - xd[2]) * (y[1] - y[2]) - (xd[1] - xd[2]) * (y[0] - y[2]);
    long bn = (x[0] - x[2]) * (xd[1] - xd[2]) - (xd[0] - xd[2]) * (x[1] - x[2]);
    long cn = y[0] * (x[2] * xd[1] - x[1] * xd[2]) + y[1] * (x[0] * xd[2] - x[2] * xd[0]) + y[2] * (x[1] * xd[0] - x[0] * xd[1]);
    long dn = (yd[0] - yd[2]) * (y[1] - y[2]) - (yd[1] - yd[2]) * (y[0] - y[2]);
    long en = (x[0] - x[2]) * (yd[1] - yd[2]) - (yd[0] - yd[2]) * (x[1] - x[2]);
    long fn = y[0] * (x[2] * yd[1] - x[1] * yd[2]) + y[1] * (x[0] * yd[2] - x[2] * yd[0]) + y[2] * (x[1] * yd[0] - x[0] * yd[1]);
    ASSERT_NE(divider, 0);
    // The corners 0,0 and 479,319 plus two inner points, none of them a target.
    for (auto [px, py] : {std::pair<int, int> {0, 0}, {479, 319}, {100, 250}, {400, 20}}) {
        int rx = 0, ry = 0;
        SimTouchRaw(px, py, &rx, &ry);
        // Raw units differ from pixels and stay within 0 to 4095, so a touch needs the
        // calibration.
        EXPECT_FALSE(rx == px && ry == py);
        EXPECT_GE(rx, 0);
        EXPECT_LE(rx, 4095);
        EXPECT_GE(ry, 0);
        EXPECT_LE(ry, 4095);
        // Integer division truncates, so each mapped coordinate may miss its pixel by one.
        EXPECT_NEAR((an * rx + bn * ry + cn) / divider, px, 1);
        EXPECT_NEAR((dn * rx + en * ry + fn) / divider, py, 1);
    }
}

}  // namespace
