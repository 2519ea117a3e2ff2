// "/dev/rtc0": the board's real-time clock. It holds the board's wall
// clock (local time), which on the simulated board is the host clock plus
// the board's offset; setting it moves the offset, never the host clock.
#include "dev_models.h"
#include "dev_common.h"
#include "board.h"

#include <cerrno>
#include <ctime>

namespace {

// Requests are compared as whole values; any other request fails with ENOTTY before the argument
// is looked at.
constexpr unsigned long kReadTime = 0x80247009;
constexpr unsigned long kSetTime = 0x4024700A;

// Nine ints in the order of the first nine std::tm fields, read or filled in place through the
// ioctl argument.
struct RtcTime {
    int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};

class RtcDevice : public SimDevice {
public:
    int open(const std::string&, int flags) override { return SimQuietDescriptor(flags); }

    int ioctl(int, unsigned long request, void* argument) override
    {
        if (request != kReadTime && request != kSetTime) {
            errno = ENOTTY;
            return -1;
        }
        if (!argument) {
            errno = EFAULT;
            return -1;
        }
        auto* rtc = static_cast<RtcTime*>(argument);
        // Read: the board's time broken down in the host's local zone; tm_isdst is always reported
        // as 0.
        if (request == kReadTime) {
            time_t now = board_time();
            std::tm local {};
            localtime_r(&now, &local);
            *rtc = {local.tm_sec, local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon, local.tm_year,
                local.tm_wday, local.tm_yday, 0};
            return 0;
        }
        // Set: each field is range-checked before conversion; tm_year counts from 1900, so 70
        // (1970) is the earliest year accepted.
        if (rtc->tm_mon < 0 || rtc->tm_mon > 11 || rtc->tm_mday < 1 || rtc->tm_mday > 31 || rtc->tm_hour < 0
            || rtc->tm_hour > 23 || rtc->tm_min < 0 || rtc->tm_min > 59 || rtc->tm_sec < 0 || rtc->tm_sec > 59
            || rtc->tm_year < 70) {
            errno = EINVAL;
            return -1;
        }
        std::tm local {};
        local.tm_sec = rtc->tm_sec;
        local.tm_min = rtc->tm_min;
        local.tm_hour = rtc->tm_hour;
        local.tm_mday = rtc->tm_mday;
        local.tm_mon = rtc->tm_mon;
        local.tm_year = rtc->tm_year;
        // With tm_isdst 0, mktime reads the fields as local standard time; the resulting seconds
        // go to board_settimeofday, whose return value becomes the ioctl's.
        local.tm_isdst = 0;
        struct timeval wanted {};
        wanted.tv_sec = mktime(&local);
        return board_settimeofday(&wanted);
    }
};

}  // namespace

std::shared_ptr<SimDevice> SimMakeRtcDevice()
{
    return std::make_shared<RtcDevice>();
}
