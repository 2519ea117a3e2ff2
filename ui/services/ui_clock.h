// The millisecond clock of the UI's device threads and the timers built on
// it. The clock is 32 bits wide and wraps after 49.7 days (24.86 days as a
// signed count), so every time is compared by 32-bit difference, never by
// size. Tests hand the threads a clock they advance themselves.
#pragma once

#include <cstdint>

using UiMillis = std::uint32_t;

class UiClock {
public:
    virtual ~UiClock() = default;
    virtual UiMillis NowMs() = 0;
};

// The monotonic clock of the system, in milliseconds, cut to 32 bits.
UiClock& UiMonotonicClock();

// Milliseconds from `start` to `now`, right across a wrap of the clock.
inline std::uint32_t UiElapsed(UiMillis now, UiMillis start)
{
    return static_cast<std::uint32_t>(now - start);
}

// A debounce timer: stopped, or running since a start time. Any value of the
// clock (0 included) is a valid start, which a "0 means stopped" start time
// would not allow once the clock has wrapped.
class UiTimer {
public:
    bool Running() const { return m_running; }
    void Start(UiMillis now)
    {
        m_running = true;
        m_start = now;
    }
    // Starts the timer unless it already runs.
    void Keep(UiMillis now)
    {
        if (!m_running)
            Start(now);
    }
    void Stop() { m_running = false; }
    // True while running for more than `spanMs`.
    bool RunMoreThan(UiMillis now, std::uint32_t spanMs) const
    {
        return m_running && UiElapsed(now, m_start) > spanMs;
    }

private:
    bool m_running = false;
    UiMillis m_start = 0;
};
