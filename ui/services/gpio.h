// GPIO lines through the board's GPIO driver "/dev/ZV_GPIO_Module".
// A line must be requested by this process before anything else is done
// with it; the service remembers which lines it requested (0 to 206).
//
// Thread contract: the main, watch and touch threads use it; the driver
// descriptor is opened once by GpioInit on the main thread before the
// other threads start, and the requested flags are atomic.
#pragma once

enum { GPIO_LINE_COUNT = 207 };

// Driver requests (ioctl type 'G').
enum : unsigned long {
    GPIO_IOC_REQUEST = 0x40244780,     // GpioRequestArg
    GPIO_IOC_FREE = 0x00004781,        // line number as the value
    GPIO_IOC_INPUT = 0x00004782,       // line number as the value
    GPIO_IOC_OUTPUT = 0x40084783,      // GpioLevelArg
    GPIO_IOC_SET_VALUE = 0x40084784,   // GpioLevelArg
    GPIO_IOC_GET_VALUE = 0xC0084785,   // GpioLevelArg, level filled in
};

struct GpioRequestArg {
    unsigned int line;
    char name[32];  // NUL at index 31 at the latest
};
struct GpioLevelArg {
    int line;
    int level;
};
static_assert(sizeof(GpioRequestArg) == 36, "the driver takes 36 bytes");
static_assert(sizeof(GpioLevelArg) == 8, "the driver takes 8 bytes");

int GpioInit();
int GpioExit();
int GpioRequest(int line, const char* name);
int GpioFree(int line);
int GpioSetInput(int line);
int GpioSetOutput(int line, int level);
// The level, or -1 (line not requested, driver closed or refusing).
int GpioGetValue(int line);
int GpioSetValue(int line, int level);
