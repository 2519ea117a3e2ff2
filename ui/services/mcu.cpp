// The MCU link (see mcu.h).
#include "mcu.h"

#include "board.h"
#include "ui_clock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

const char* const kMcuDevice = "/dev/i2c-0";
// McuCpuReset's number of one-second tries.
const int kCpuResetAttempts = 5;

std::mutex g_lock;
// -1 while closed; each access below fails at once in that state.
int g_fd = -1;  // under g_lock

// Callers hold g_lock.
bool RegRead(int reg, unsigned char* value)
{
    if (g_fd < 0)
        return false;
    unsigned char address = static_cast<unsigned char>(reg);
    // The slave address is set before each access, then the register number is written and one
    // byte read back.
    if (board_ioctl_value(g_fd, MCU_I2C_SLAVE, MCU_I2C_ADDRESS) < 0 || board_write(g_fd, &address, 1) != 1) {
        std::fprintf(stderr, "%s: MCU write error!: %s\n", "_RegRead", std::strerror(errno));
        return false;
    }
    if (board_read(g_fd, value, 1) != 1) {
        std::fprintf(stderr, "%s: MCU read error!: %s\n", "_RegRead", std::strerror(errno));
        return false;
    }
    return true;
}

// Callers hold g_lock.
bool RegWrite(int reg, int value)
{
    if (g_fd < 0)
        return false;
    unsigned char frame[3];
    McuFrame(reg, value, frame);
    // I2C_SLAVE_FORCE sets the address even when a kernel driver has claimed that slave.
    if (board_ioctl_value(g_fd, MCU_I2C_SLAVE_FORCE, MCU_I2C_ADDRESS) < 0 || board_write(g_fd, frame, 3) != 3) {
        std::fprintf(stderr, "%s: MCU write error!: %s\n", "_RegWrite", std::strerror(errno));
        return false;
    }
    return true;
}

int Read(int reg, unsigned char* value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Read into a local, so a null `value` still performs the access and returns 1.
    unsigned char byte = 0;
    if (!RegRead(reg, &byte))
        return 0;
    if (value)
        *value = byte;
    return 1;
}

bool Write(int reg, int value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return RegWrite(reg, value);
}

bool IsOpen()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_fd >= 0;
}

// Writes `reg` until it reads `value` back; the lock is released between
// tries so that the other threads' reads go on meanwhile.
int WriteUntilEcho(int reg, int value, int pauseDifferent, int pauseFailed, const char* progress)
{
    // Past this check the loop ends only when the echo matches; failed accesses are retried
    // without limit.
    if (!IsOpen())
        return 0;
    // The register holds one byte, so only the low byte is compared: a value of 300 is expected to
    // read back as 44.
    const unsigned char want = static_cast<unsigned char>(value);
    for (;;) {
        if (progress) {
            // The progress mark is printed once per try and flushed at once, so each try shows on
            // the console immediately.
            std::fputs(progress, stdout);
            std::fflush(stdout);
        }
        if (!Write(reg, value)) {
            UiSleepMs(pauseFailed);
            continue;
        }
        unsigned char echo = 0;
        if (!Read(reg, &echo)) {
            UiSleepMs(pauseFailed);
            continue;
        }
        if (echo == want)
            return 1;
        UiSleepMs(pauseDifferent);
    }
}

}  // namespace

void McuFrame(int reg, int value, unsigned char frame[3])
{
    frame[0] = static_cast<unsigned char>(reg);
    frame[1] = static_cast<unsigned char>(value);
    // Register 4 with value 30 gives the frame 0x04, 0x1E, 0x1A.
    frame[2] = static_cast<unsigned char>(frame[0] ^ frame[1]);
}

int McuInit()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // A second McuInit keeps the open device.
    if (g_fd >= 0)
        return 1;
    g_fd = board_open(kMcuDevice, O_RDWR);
    if (g_fd < 0) {
        std::fprintf(stderr, "%s: Can't open MCU device!\n", "McuInit");
        return 0;
    }
    return 1;
}

int McuExit()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_fd >= 0)
        board_close(g_fd);
    // Reset even when nothing was open, so a repeated McuExit closes nothing twice.
    g_fd = -1;
    return 1;
}

int McuGetVersion(unsigned char* value) { return Read(MCU_REG_VERSION, value); }
int McuGetBatteryVoltage(unsigned char* value) { return Read(MCU_REG_BATTERY, value); }
int McuGetDcVoltage(unsigned char* value) { return Read(MCU_REG_DC, value); }

int McuGetTemperature(signed char* celsius)
{
    unsigned char raw = 0;
    if (!Read(MCU_REG_TEMPERATURE, &raw))
        return 0;
    // With a null pointer the read still happens and 1 is returned.
    if (celsius)
        *celsius = static_cast<signed char>(raw);
    return 1;
}

int McuWdtReset(int seconds)
{
    // The seconds are sent as one byte: 300 becomes 44.
    return Write(MCU_REG_WATCHDOG, seconds) ? 1 : 0;
}

int McuCpuReset()
{
    // Stops with 0 as soon as the device is closed; the result of each write is ignored, since a
    // reset that works ends the program.
    for (int attempt = 0; attempt < kCpuResetAttempts; ++attempt) {
        if (!IsOpen())
            return 0;
        std::fputs("*", stdout);
        std::fflush(stdout);
        Write(MCU_REG_CPU_RESET, 1);
        UiSleepMs(1000);
    }
    return 0;
}

int McuPowerDown(int mode)
{
    // After a read-back that differs it waits 1 s, after a failed access 100 ms; a "." is printed
    // each try.
    return WriteUntilEcho(MCU_REG_POWER_DOWN, mode, 1000, 100, ".");
}

int McuSetWakeupTemperature(int celsius)
{
    return WriteUntilEcho(MCU_REG_WAKE_TEMP, celsius, 100, 100, nullptr);
}

int McuSetWakeupVoltage(int decivolts)
{
    return WriteUntilEcho(MCU_REG_WAKE_VOLT, decivolts, 100, 100, nullptr);
}
