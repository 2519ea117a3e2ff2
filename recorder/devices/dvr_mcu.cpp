// The MCU link (see dvr_mcu.h).
#include "dvr_mcu.h"

#include "app_blackbox.h"
#include "board.h"
#include "dvr_devtrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

const char* const kMcuDevice = "/dev/i2c-0";
// These are the Linux I2C ioctl requests I2C_SLAVE and I2C_SLAVE_FORCE. Reads use the plain one
// and writes use the forced one.
const unsigned long kI2cSlave = 0x0703;
const unsigned long kI2cSlaveForce = 0x0706;
const unsigned long kMcuAddress = 0x2F;
// With a 1 s pause after each command, McuCpuReset gives up after about 5 s.
const int kCpuResetAttempts = 5;

// The lock guards g_fd and g_sleep and serialises each bus transaction, so no other thread can
// slip its own access between a register-address write and the read that follows it.
std::mutex g_lock;
// The value is -1 while the device is not open. RegRead and RegWrite then return false, which is
// how every call fails quietly in the UI setting.
int g_fd = -1;
void (*g_sleep)(int) = nullptr;

void Pause(int ms)
{
    if (g_sleep)
        g_sleep(ms);
    else
        usleep(static_cast<useconds_t>(ms) * 1000);
}

// Callers hold g_lock.
bool RegRead(int reg, unsigned char* value)
{
    if (g_fd < 0)
        return false;
    unsigned char address = static_cast<unsigned char>(reg);
    // A read selects the slave, writes the register number as one byte, then reads one byte back.
    if (board_ioctl_value(g_fd, kI2cSlave, kMcuAddress) < 0 || board_write(g_fd, &address, 1) != 1
        || board_read(g_fd, value, 1) != 1) {
        std::printf("%s: MCU read error!: %s\n", "reg_read", std::strerror(errno));
        return false;
    }
    return true;
}

bool RegWrite(int command, int value)
{
    if (g_fd < 0)
        return false;
    // The frame is the command, the value and their XOR as a check byte. For example, command 6
    // with value 0x12 sends 0x06 0x12 0x14.
    unsigned char frame[3] = {static_cast<unsigned char>(command), static_cast<unsigned char>(value),
        static_cast<unsigned char>(command ^ value)};
    if (board_ioctl_value(g_fd, kI2cSlaveForce, kMcuAddress) < 0 || board_write(g_fd, frame, 3) != 3) {
        std::printf("%s: MCU write error!: %s\n", "reg_write", std::strerror(errno));
        return false;
    }
    return true;
}

// `value` may be null, in which case only the read is checked.
int Get(int reg, unsigned char* value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    unsigned char byte = 0;
    if (!RegRead(reg, &byte))
        return 0;
    if (value)
        *value = byte;
    return 1;
}

// Writes a command until the register reads the value back: 1 s after a
// write the MCU did not take, 100 ms after a failed access, or always
// `pause` ms when given.
int CommandUntilEcho(int command, int value, int pauseTaken, int pauseFailed, char progress)
{
    // The loop has no retry limit, and it holds the lock through every pause, so all other MCU
    // calls wait until the echo matches. It returns 0 only when the device is not open at the
    // start.
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_fd < 0)
        return 0;
    // The echo is compared with the value cut to one byte. For example, a code of 0x112 is written
    // and expected back as 0x12.
    unsigned char want = static_cast<unsigned char>(value);
    for (;;) {
        unsigned char echo = 0;
        bool written = RegWrite(command, value);
        // The read is tried only after a write that succeeded. A failed write or a failed read
        // both lead to the `pauseFailed` wait.
        bool read = written && RegRead(command, &echo);
        if (read && echo == want)
            return 1;
        if (progress) {
            std::putchar(progress);
            std::fflush(stdout);
        }
        Pause(read ? pauseTaken : pauseFailed);
    }
}

}  // namespace

int McuInit()
{
    int rc = 1;
    // Only the stand-alone recorder opens the device. Otherwise rc stays 1 and g_fd stays -1. An
    // fd that is already open is reused.
    if (BboxAppisStandAloneMode()) {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_fd < 0)
            g_fd = board_open(kMcuDevice, O_RDWR);
        if (g_fd < 0) {
            std::printf("%s: Can't open MCU device!\n", "McuInit");
            rc = 0;
        }
    }
    return static_cast<int>(DvrDeviceNote("McuInit", rc));
}

void McuExit()
{
    DvrDeviceNote("McuExit", 0);
    std::lock_guard<std::mutex> hold(g_lock);
    // Resetting g_fd to -1 makes later calls fail instead of using a closed descriptor.
    if (g_fd >= 0)
        board_close(g_fd);
    g_fd = -1;
}

int McuGetVersion(unsigned char* value) { return Get(MCU_REG_VERSION, value); }
int McuGetBatteryVoltage(unsigned char* value) { return Get(MCU_REG_BATTERY, value); }
int McuGetTemperature(unsigned char* value) { return Get(MCU_REG_TEMPERATURE, value); }
int McuGetDcVoltage(unsigned char* value) { return Get(MCU_REG_DC, value); }

int McuWdtReset(int seconds)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Only the low byte of `seconds` is sent, so 300 goes out as 44.
    return static_cast<int>(DvrDeviceNote("McuWdtReset", RegWrite(MCU_CMD_WATCHDOG, seconds & 0xFF) ? 1 : 0, "%d", seconds));
}

int McuCpuReset()
{
    DvrDeviceNote("McuCpuReset", 1);
    // A working MCU resets the board at the first command. One that does
    // not within a few seconds must not hang the daemon: the caller goes
    // on to reboot the board itself.
    for (int attempt = 0; attempt < kCpuResetAttempts; ++attempt) {
        {
            // The lock is held for one command only and released during the pause, so other calls
            // can run between attempts. A McuExit in between ends the loop with 0.
            std::lock_guard<std::mutex> hold(g_lock);
            if (g_fd < 0)
                return 0;
            // The write's result is ignored, because success shows as the board resetting.
            RegWrite(MCU_CMD_CPU_RESET, 1);
        }
        std::putchar('*');
        std::fflush(stdout);
        Pause(1000);
    }
    std::printf("\n%s: MCU did not reset the board\n", "McuCpuReset");
    return 0;
}

int McuPowerDown(int code)
{
    DvrDeviceNote("McuPowerDown", 1, "%d", code);
    // After a mismatched echo it waits 1000 ms, after a failed access 100 ms, and it prints '.' on
    // each retry.
    return CommandUntilEcho(MCU_REG_POWER_DOWN, code & 0xFF, 1000, 100, '.');
}

int McuSetWakeupTemperature(int temperature)
{
    return CommandUntilEcho(MCU_REG_WAKE_TEMP, temperature & 0xFF, 100, 100, 0);
}

int McuSetWakeupVoltage(int voltage)
{
    return CommandUntilEcho(MCU_REG_WAKE_VOLT, voltage & 0xFF, 100, 100, 0);
}

void McuSetSleepForTest(void (*sleepMs)(int))
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The hook is set under the lock, so it cannot change in the middle of a CommandUntilEcho
    // loop, which holds the lock throughout.
    g_sleep = sleepMs;
}
