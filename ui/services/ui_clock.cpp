// The system's monotonic clock as the UI threads' 32-bit millisecond clock.
#include "ui_clock.h"

#include <ctime>

namespace {

class MonotonicClock : public UiClock {
public:
    UiMillis NowMs() override
    {
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Cut to 32 bits on purpose: every user compares by difference.
        return static_cast<UiMillis>(static_cast<std::uint64_t>(now.tv_sec) * 1000u
            + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
    }
};

}  // namespace

UiClock& UiMonotonicClock()
{
    static MonotonicClock clock;
    return clock;
}
