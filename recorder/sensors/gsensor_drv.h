// The accelerometer driver: a record of operations over the SPI device
// "/dev/spidev0.0", and the driver of the Bosch BMA150 and BMA250 chips,
// which tells the two apart by their chip id, programs them and reads the
// three axes as signed 8-bit values with a text line for the data track.
//
// Thread contract: the driver belongs to the G-sensor task (one thread);
// str_gsensor/len_gsensor are also read by the display without a lock (it
// may show a line being rewritten).
#pragma once

#include <cstdint>

enum { GSENSOR_TEXT_SIZE = 128 };

struct GSensorDrv {
    std::int32_t version;             // 10
    char name[16];                    // "Bosch"
    char description[32];             // "Bosch motion"
    std::int32_t chipId;              // 2 until identified
    std::int32_t handle;              // the open SPI device
    int (*enable)(int handle);
    void* reserved;
    int (*read)(int reg, int length, std::uint8_t* destination);
    int (*write)(int reg, int length, std::uint8_t value);
    int (*reset)();
    int (*selftest)();
    int (*checkid)(int* id);
    // Text length, or 0 while not every axis has reported new data.
    int (*read_xyz)(int* x, int* y, int* z, char* text);
};

extern GSensorDrv* cur_gsensor_drv;
// The latest reading's text line and its length (shown by the display).
extern char str_gsensor[GSENSOR_TEXT_SIZE];
extern int len_gsensor;

void virtual_drv_select();

int BOSCH_motion_enable(int handle);
int BOSCH_motion_read(int reg, int length, std::uint8_t* destination);
int BOSCH_motion_write(int reg, int length, std::uint8_t value);
int BOSCH_motion_reset();
int BOSCH_motion_selftest();
int BOSCH_motion_checkid(int* id);
int BOSCH_motion_read_xyz(int* x, int* y, int* z, char* text);

// Forgets which axes have reported and which chip was found (tests; the
// recorder keeps them for the life of the process).
void BOSCH_motion_forget();
