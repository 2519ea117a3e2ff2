// The board's microcontroller on "/dev/i2c-0" at 0x2F: firmware version,
// battery, temperature and DC input readings, watchdog, CPU reset,
// power-down with a wake-up code, wake-up limits. Only the stand-alone
// recorder talks to it; in the UI setting bbui owns it and every call here
// fails quietly (McuInit succeeds without opening anything).
//
// Thread contract: any thread (main thread, IPC task); every access holds
// the MCU lock.
#pragma once

enum {
    MCU_REG_VERSION = 0,
    MCU_REG_BATTERY = 1,      // 0.1 V
    MCU_REG_TEMPERATURE = 2,  // degrees C
    MCU_REG_DC = 3,           // 0.1 V
    MCU_CMD_WATCHDOG = 4,     // value: seconds
    MCU_CMD_CPU_RESET = 5,    // value 1
    MCU_REG_POWER_DOWN = 6,   // command: power down with code; read: last code
    MCU_REG_WAKE_TEMP = 7,
    MCU_REG_WAKE_VOLT = 8,
};

int McuInit();
void McuExit();
// 1 with the register's byte, 0 on failure or without the device.
int McuGetVersion(unsigned char* value);
int McuGetBatteryVoltage(unsigned char* value);
int McuGetTemperature(unsigned char* value);
int McuGetDcVoltage(unsigned char* value);
int McuWdtReset(int seconds);
// Repeats the reset command every second until the MCU resets the board;
// never returns on a board with an MCU (0 without the device).
int McuCpuReset();
// Repeats the power-down command until the MCU reads the code back (1;
// 0 without the device). The MCU then cuts the power.
int McuPowerDown(int code);
int McuSetWakeupTemperature(int temperature);
int McuSetWakeupVoltage(int voltage);

// Tests: replaces the pauses between retries (milliseconds) so retry
// loops run without waiting; null restores real sleeping.
void McuSetSleepForTest(void (*sleepMs)(int ms));
