// GPIO lines through the board's GPIO driver (see app_gpio.h).
#include "app_gpio.h"

#include "app_blackbox.h"
#include "board.h"
#include "dvr_devtrace.h"

#include <fcntl.h>

#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Requests of the GPIO driver; records of int32 fields.
const unsigned long kGpioRequest = 0x40244780;
const unsigned long kGpioFree = 0x4781;
const unsigned long kGpioInput = 0x4782;
const unsigned long kGpioOutput = 0x40084783;
const unsigned long kGpioSet = 0x40084784;
const unsigned long kGpioGet = 0xC0084785;

// Passed with the request call: the line and a name of up to 31 characters plus NUL.
struct RequestRecord {
    std::int32_t line;
    char name[32];
};
// Used by output, set and get; get writes the level back into value.
struct LineValue {
    std::int32_t line;
    std::int32_t value;
};

std::mutex g_lock;
int g_fd = -1;
// One bit per line, set after a successful request and cleared by a free, by gpio_term and when
// the driver is opened again.
std::bitset<GPIO_LINE_COUNT> g_requested;

// Callers hold g_lock; the range test comes before test(), which throws for positions outside the
// bitset.
bool Requested(int line)
{
    return g_fd >= 0 && line >= 0 && line < GPIO_LINE_COUNT && g_requested.test(line);
}

int Result(int rc)
{
    // Maps a driver result to 0 or a negative errno; callers zero errno first, so a failure that
    // sets none gives -1 instead of an older code.
    return rc < 0 ? (errno ? -errno : -1) : 0;
}

}  // namespace

int gpio_init()
{
    std::lock_guard<std::mutex> hold(g_lock);
    int rc = 0;
    // With the driver already open a second call does nothing and returns 0.
    if (g_fd < 0) {
        g_fd = board_open("/dev/ZV_GPIO_Module", O_RDWR);
        g_requested.reset();
        if (g_fd < 0) {
            std::printf("[%s]:gpio driver open fail!!\n", __func__);
            rc = -1;
        }
    }
    return static_cast<int>(DvrDeviceNote("gpio_init", rc));
}

void gpio_term()
{
    // Noted before the lock is taken, also when the driver was never opened.
    DvrDeviceNote("gpio_term", 0);
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_fd < 0)
        return;
    // Each requested line is freed before the descriptor closes; the driver's answers are not
    // looked at.
    for (int line = 0; line < GPIO_LINE_COUNT; ++line)
        if (g_requested.test(line))
            board_ioctl_value(g_fd, kGpioFree, static_cast<unsigned long>(line));
    g_requested.reset();
    board_close(g_fd);
    g_fd = -1;
}

int gpio_request(int line, const char* name)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Refused with -5 while the driver is closed or for a line out of range; a repeated request on
    // a line is passed to the driver.
    if (g_fd < 0 || line < 0 || line >= GPIO_LINE_COUNT)
        return GPIO_ERR_NOT_REQUESTED;
    RequestRecord record {};
    record.line = line;
    // A null name becomes empty; longer names are cut to 31 characters.
    std::snprintf(record.name, sizeof record.name, "%s", name ? name : "");
    errno = 0;
    int rc = Result(board_ioctl(g_fd, kGpioRequest, &record));
    if (rc == 0)
        g_requested.set(line);
    return rc;
}

int gpio_free(int line)
{
    std::lock_guard<std::mutex> hold(g_lock);
    int rc = GPIO_ERR_NOT_REQUESTED;
    if (Requested(line)) {
        errno = 0;
        rc = Result(board_ioctl_value(g_fd, kGpioFree, static_cast<unsigned long>(line)));
        // The line is forgotten even when the driver refuses the free.
        g_requested.reset(line);
    }
    return static_cast<int>(DvrDeviceNote("gpio_free", rc, "%d", line));
}

int gpio_direction_input(int line)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Requested(line))
        return GPIO_ERR_NOT_REQUESTED;
    errno = 0;
    return Result(board_ioctl_value(g_fd, kGpioInput, static_cast<unsigned long>(line)));
}

int gpio_direction_output(int line, int value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Requested(line))
        return GPIO_ERR_NOT_REQUESTED;
    LineValue record {line, value};
    errno = 0;
    return Result(board_ioctl(g_fd, kGpioOutput, &record));
}

int gpio_get_value(int line)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Requested(line))
        return GPIO_ERR_NOT_REQUESTED;
    LineValue record {line, 0};
    errno = 0;
    if (board_ioctl(g_fd, kGpioGet, &record) < 0)
        return errno ? -errno : -1;
    // Here the level itself is returned, so 0 and 1 are levels and only negative values are
    // errors.
    return record.value;
}

int gpio_drive(int line, int value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Requested(line))
        return GPIO_ERR_NOT_REQUESTED;
    LineValue record {line, value};
    errno = 0;
    return Result(board_ioctl(g_fd, kGpioSet, &record));
}

int gpio_set_value(int line, int value)
{
    // gpio_drive takes and releases the lock; the note follows with its result.
    return static_cast<int>(DvrDeviceNote("gpio_set_value", gpio_drive(line, value), "%d %d", line, value));
}

namespace {

struct Pin {
    int line;
    const char* name;
    bool output;
    int value;
    bool standAloneOnly;
};

// Set up by init_pin in this order; DC detect, power hold and charge-off only in stand-alone mode,
// where the two outputs start at 1.
const Pin kPins[] = {
    {GPIO_LINE_DC, "DC_DETECT", false, 0, true},
    {GPIO_LINE_PWR_EN, "PWR_EN", true, 1, true},
    {GPIO_LINE_CHG_OFF, "CHG_OFF", true, 1, true},
    {GPIO_LINE_ACC, "ACC_DETECT", false, 0, false},
    {GPIO_LINE_TVOUT, "TVOUT_DETECT", false, 0, false},
};

}  // namespace

static int InitPins();

int init_pin()
{
    return static_cast<int>(DvrDeviceNote("init_pin", InitPins()));
}

static int InitPins()
{
    bool standAlone = BboxAppisStandAloneMode() != 0;
    for (const Pin& pin : kPins) {
        if (pin.standAloneOnly && !standAlone)
            continue;
        // Stops at the first failure; lines requested before it stay requested.
        int rc = gpio_request(pin.line, pin.name);
        if (rc != 0) {
            std::printf("GPIO #%d request fail (%d)\n", pin.line, rc);
            return rc;
        }
        rc = pin.output ? gpio_direction_output(pin.line, pin.value) : gpio_direction_input(pin.line);
        if (rc != 0) {
            std::printf("GPIO direction setting fail (%d)\n", rc);
            return rc;
        }
    }
    return 0;
}

void exit_pin()
{
    // Frees every row whatever the mode, so rows skipped at init answer -5, and each call leaves a
    // device note.
    for (const Pin& pin : kPins)
        gpio_free(pin.line);  // lines never requested answer -5
}
