// The power-management MCU on I2C ("/dev/i2c-0", slave 0x2F). Every
// register is one byte; a read is the register number written, then one
// byte read; a write is one frame of register, value and a check byte
// (register XOR value).
//
// Thread contract: the main, watch and touch threads use it; one mutex
// serialises each single register access (never held across accesses).
#pragma once

enum {
    MCU_REG_VERSION = 0,
    MCU_REG_BATTERY = 1,      // backup battery, 0.1 V
    MCU_REG_TEMPERATURE = 2,  // degrees Celsius, a signed byte
    MCU_REG_DC = 3,           // input voltage, 0.1 V, uncalibrated
    MCU_REG_WATCHDOG = 4,     // seconds until the MCU resets the CPU
    MCU_REG_CPU_RESET = 5,    // 1 resets the CPU
    MCU_REG_POWER_DOWN = 6,   // 1 over-temperature, 2 low car battery
    MCU_REG_WAKE_TEMP = 7,    // degrees Celsius
    MCU_REG_WAKE_VOLT = 8,    // 0.1 V
};

enum : unsigned long {
    MCU_I2C_SLAVE = 0x0703,
    MCU_I2C_SLAVE_FORCE = 0x0706,
    MCU_I2C_ADDRESS = 0x2F,
};

int McuInit();
int McuExit();
int McuGetVersion(unsigned char* value);
int McuGetBatteryVoltage(unsigned char* value);
// The register holds the temperature in two's complement: a winter's -5 °C
// is the byte 251, which must read as -5, never as 251 °C.
int McuGetTemperature(signed char* celsius);
int McuGetDcVoltage(unsigned char* value);
int McuWdtReset(int seconds);
// Asks the MCU to reset the CPU, once a second. The MCU resets the board at
// the first request; one that has not done so after a few seconds is
// broken, and the call returns 0 so that the caller reboots by itself.
int McuCpuReset();
// Writes the power-down mode until the register reads it back; 1.
int McuPowerDown(int mode);
// Write the wake-up limit until the register reads it back; 1.
int McuSetWakeupTemperature(int celsius);
int McuSetWakeupVoltage(int decivolts);

// The frame of a register write: register, value, register XOR value.
void McuFrame(int reg, int value, unsigned char frame[3]);
