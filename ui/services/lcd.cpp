// The LCD panel and backlight (see lcd.h).
#include "lcd.h"

#include "board.h"
#include "gpio.h"
#include "ui_clock.h"

#include <fcntl.h>

#include <atomic>
#include <cstdio>

namespace {

const char* const kPanelDevice = "/dev/spidev1.0";

std::atomic<bool> g_sleeping {false};
std::atomic<bool> g_backlight {true};

void Command(int fd, unsigned char command)
{
    if (board_write(fd, &command, 1) != 1)
        std::fprintf(stderr, "%s: LCD command 0x%02X failed\n", "LcdCommand", command);
}

// Drives the backlight line through a request of its own, as the watch
// thread's power-down does with the same line.
int Backlight(int level)
{
    if (!GpioRequest(LCD_BACKLIGHT_LINE, "BACKLIGHT_ON"))
        return 0;
    int ok = GpioSetOutput(LCD_BACKLIGHT_LINE, level);
    GpioFree(LCD_BACKLIGHT_LINE);
    // The requested level is recorded once the request has succeeded, even if setting the output
    // failed. After a failed request the old state stays.
    g_backlight = level != 0;
    return ok;
}

}  // namespace

int LcdInit()
{
    return 1;
}

int LcdExit()
{
    return 1;
}

int LcdEnterSleep()
{
    // The panel device is opened only for each sleep change. A failed open returns 0 and leaves
    // g_sleeping unchanged.
    int fd = board_open(kPanelDevice, O_RDWR);
    if (fd < 0)
        return 0;
    // The display goes off first and sleep in follows 10 ms later. The descriptor is closed only
    // 500 ms after sleep in.
    Command(fd, LCD_CMD_DISPLAY_OFF);
    UiSleepMs(10);
    Command(fd, LCD_CMD_SLEEP_IN);
    UiSleepMs(500);
    board_close(fd);
    g_sleeping = true;
    return 1;
}

int LcdExitSleep()
{
    int fd = board_open(kPanelDevice, O_RDWR);
    if (fd < 0)
        return 0;
    // The order is reversed here: sleep out, 500 ms, then display on. A failed command is only
    // printed, so g_sleeping is cleared anyway.
    Command(fd, LCD_CMD_SLEEP_OUT);
    UiSleepMs(500);
    Command(fd, LCD_CMD_DISPLAY_ON);
    board_close(fd);
    g_sleeping = false;
    return 1;
}

int LcdIsSleep()
{
    return g_sleeping ? 1 : 0;
}

int LcdBacklightOn()
{
    return Backlight(1);
}

int LcdBacklightOff()
{
    return Backlight(0);
}

int LcdIsBacklight()
{
    return g_backlight ? 1 : 0;
}
