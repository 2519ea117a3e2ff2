// The real-time clock (see rtc.h).
#include "rtc.h"

#include "board.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Opened afresh by each call and closed before it returns, so no descriptor is held between calls.
const char* const kRtcDevice = "/dev/rtc0";

// The driver's time record: the nine calendar fields of struct tm, as ints.
struct RtcTime {
    int sec, min, hour, mday, mon, year, wday, yday, isdst;
};
// Fails the build, rather than the ioctl, if padding or a changed field list makes the record
// differ from the 36 bytes the driver exchanges.
static_assert(sizeof(RtcTime) == 36, "the driver's record is 36 bytes");

}  // namespace

int RtcSetTime(const struct tm* time)
{
    if (!time)
        return 0;
    int fd = board_open(kRtcDevice, O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "%s: Can't open RTC device!\n", "RtcSetTime");
        return 0;
    }
    // Copied field by field because struct tm may carry members beyond these nine, so its layout
    // cannot be handed to the driver as it is.
    RtcTime record {time->tm_sec, time->tm_min, time->tm_hour, time->tm_mday, time->tm_mon, time->tm_year,
        time->tm_wday, time->tm_yday, time->tm_isdst};
    int rc = board_ioctl(fd, RTC_IOC_SET_TIME, &record);
    if (rc < 0)
        std::fprintf(stderr, "%s: %s\n", "RtcSetTime", std::strerror(errno));
    board_close(fd);
    // Any negative ioctl result becomes 0 and anything else becomes 1; errno has already been
    // reported above.
    return rc < 0 ? 0 : 1;
}

int RtcGetTime(struct tm* time)
{
    if (!time)
        return 0;
    int fd = board_open(kRtcDevice, O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "%s: Can't open RTC device!\n", "RtcGetTime");
        return 0;
    }
    RtcTime record {};
    if (board_ioctl(fd, RTC_IOC_READ_TIME, &record) < 0) {
        std::fprintf(stderr, "%s: %s\n", "RtcGetTime", std::strerror(errno));
    } else {
        time->tm_sec = record.sec;
        time->tm_min = record.min;
        time->tm_hour = record.hour;
        time->tm_mday = record.mday;
        time->tm_mon = record.mon;
        time->tm_year = record.year;
        time->tm_wday = record.wday;
        time->tm_yday = record.yday;
        time->tm_isdst = record.isdst;
    }
    board_close(fd);
    return 0;
}
