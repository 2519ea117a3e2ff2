// GPIO lines (see gpio.h).
#include "gpio.h"

#include "board.h"

#include <fcntl.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

const char* const kGpioDevice = "/dev/ZV_GPIO_Module";

// The value is -1 while the driver is closed. GpioInit sets it once, and GpioExit sets it back to
// -1 before closing the descriptor.
std::atomic<int> g_fd {-1};
// There is one flag per line, false until GpioRequest succeeds. Static storage starts them all
// false.
std::atomic<bool> g_requested[GPIO_LINE_COUNT];

bool ValidLine(int line)
{
    return line >= 0 && line < GPIO_LINE_COUNT;
}

// The descriptor when `line` was requested by this process, else -1.
int Owned(int line)
{
    // A line not requested here gets -1 without any driver call, so the direction and level calls
    // refuse it with their failure value.
    if (!ValidLine(line) || !g_requested[line].load())
        return -1;
    return g_fd.load();
}

int SendLevel(unsigned long request, int line, int level)
{
    int fd = Owned(line);
    if (fd < 0)
        return 0;
    GpioLevelArg arg {line, level};
    return board_ioctl(fd, request, &arg) == 0 ? 1 : 0;
}

}  // namespace

int GpioInit()
{
    // A second call keeps the open descriptor and reports success.
    if (g_fd.load() >= 0)
        return 1;
    int fd = board_open(kGpioDevice, O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "%s: Can't open GPIO device!\n", "GpioInit");
        return 0;
    }
    g_fd = fd;
    return 1;
}

int GpioExit()
{
    int fd = g_fd.load();
    if (fd < 0)
        return 0;
    // Every line this process still holds is given back before closing. exchange clears each flag,
    // so a concurrent GpioFree cannot free the same line again.
    for (int line = 0; line < GPIO_LINE_COUNT; ++line)
        if (g_requested[line].exchange(false))
            board_ioctl_value(fd, GPIO_IOC_FREE, static_cast<unsigned long>(line));
    g_fd = -1;
    board_close(fd);
    return 1;
}

int GpioRequest(int line, const char* name)
{
    if (!ValidLine(line))
        return 0;
    // A repeated request succeeds without asking the driver again, and a single GpioFree then
    // releases the line.
    if (g_requested[line].load())
        return 1;
    int fd = g_fd.load();
    GpioRequestArg arg {};
    arg.line = static_cast<unsigned int>(line);
    // Because arg is zero-initialised, index 31 stays NUL, and names longer than 31 characters are
    // cut.
    if (name)
        std::strncpy(arg.name, name, sizeof arg.name - 1);
    if (fd < 0 || board_ioctl(fd, GPIO_IOC_REQUEST, &arg) != 0) {
        std::fprintf(stderr, "%s request fail!\n", name ? name : "");
        return 0;
    }
    g_requested[line] = true;
    return 1;
}

int GpioFree(int line)
{
    if (ValidLine(line) && g_requested[line].exchange(false)) {
        int fd = g_fd.load();
        if (fd >= 0)
            board_ioctl_value(fd, GPIO_IOC_FREE, static_cast<unsigned long>(line));
    }
    // The result is always 1, also for lines that were never requested or are out of range.
    return 1;
}

int GpioSetInput(int line)
{
    int fd = Owned(line);
    if (fd < 0)
        return 0;
    return board_ioctl_value(fd, GPIO_IOC_INPUT, static_cast<unsigned long>(line)) == 0 ? 1 : 0;
}

int GpioSetOutput(int line, int level)
{
    return SendLevel(GPIO_IOC_OUTPUT, line, level);
}

int GpioSetValue(int line, int level)
{
    return SendLevel(GPIO_IOC_SET_VALUE, line, level);
}

int GpioGetValue(int line)
{
    int fd = Owned(line);
    if (fd < 0)
        return -1;
    GpioLevelArg arg {line, 0};
    if (board_ioctl(fd, GPIO_IOC_GET_VALUE, &arg) != 0)
        return -1;
    return arg.level;
}
