// The board's real-time clock (see dvr_rtc.h).
#include "dvr_rtc.h"

#include "board.h"

#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Reads and sets the board's real-time clock through the board_open and board_ioctl wrappers,
// converting between time_t and the RTC's broken-down fields as local time.
const char* const kRtcDevice = "/dev/rtc0";

void PrintTime(const char* title, const std::tm& t)
{
    std::printf("%s %4d%02d%02d_%02d%02d%02d\n", title, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
        t.tm_min, t.tm_sec);
}

}  // namespace

int DVRSetRtcTime(const time_t* time)
{
    // A null argument means the current board time, and only then is the "before" line printed.
    time_t when = time ? *time : board_time();
    std::tm local {};
    localtime_r(&when, &local);
    if (!time)
        PrintTime("DVRSetRtcTime BEFORE", local);
    int fd = board_open(kRtcDevice, O_RDWR);
    if (fd < 0) {
        std::printf("DVRSetRtcTime rtc device %s open error\n", kRtcDevice);
        return 0;
    }
    struct rtc_time rtc {};
    rtc.tm_sec = local.tm_sec;
    rtc.tm_min = local.tm_min;
    rtc.tm_hour = local.tm_hour;
    rtc.tm_mday = local.tm_mday;
    rtc.tm_mon = local.tm_mon;
    rtc.tm_year = local.tm_year;
    rtc.tm_wday = local.tm_wday;
    rtc.tm_yday = local.tm_yday;
    int result = board_ioctl(fd, RTC_SET_TIME, &rtc);
    // errno is saved before board_close, which could change it.
    int error = errno;
    board_close(fd);
    if (result < 0) {
        std::printf("DVRSetRtcTime rtc write time error\n%s\n", std::strerror(error));
        return 0;
    }
    PrintTime("DVRSetRtcTime AFTER", local);
    return 1;
}

int DVRGetRtcTime(time_t* time, int setSystem)
{
    int fd = board_open(kRtcDevice, O_RDWR);
    if (fd < 0) {
        std::printf("DVRGetRtcTime rtc device %s open error\n", kRtcDevice);
        return 0;
    }
    struct rtc_time rtc {};
    int result = board_ioctl(fd, RTC_RD_TIME, &rtc);
    int error = errno;
    board_close(fd);
    if (result < 0) {
        std::printf("DVRGetRtcTime rtc read time error\n%s\n", std::strerror(error));
        return 0;
    }
    std::tm local {};
    local.tm_sec = rtc.tm_sec;
    local.tm_min = rtc.tm_min;
    local.tm_hour = rtc.tm_hour;
    local.tm_mday = rtc.tm_mday;
    local.tm_mon = rtc.tm_mon;
    local.tm_year = rtc.tm_year;
    // With tm_isdst 0, mktime reads the fields as local standard time.
    local.tm_isdst = 0;
    PrintTime("DVRGetRtcTime current system", local);
    time_t seconds = mktime(&local);
    if (time)
        *time = seconds;
    // The system clock gets whole seconds only; tv_usec stays 0.
    if (setSystem) {
        struct timeval now {};
        now.tv_sec = seconds;
        if (board_settimeofday(&now) != 0)
            return 0;
    }
    return 1;
}
