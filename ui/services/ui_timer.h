// The clock of the touch and watch threads as an object they are handed
// (tests hand them one they advance themselves), and the debounce timer
// built on it. Times are the 32-bit millisecond counter of ui_clock.h,
// compared by difference (UiMsSince), right across its wrap.
#pragma once

#include "ui_clock.h"

class UiClock {
public:
    virtual ~UiClock() = default;
    virtual UiMs NowMs() = 0;
};

// The program's clock: UiNowMs().
UiClock& UiProgramClock();

// A debounce timer: stopped, or running since a start time. Any value of the
// clock (0 included) is a valid start, which a "0 means stopped" start time
// would not allow once the clock has wrapped.
class UiTimer {
public:
    bool Running() const { return m_running; }
    void Start(UiMs now)
    {
        m_running = true;
        m_start = now;
    }
    // Starts the timer unless it already runs.
    void Keep(UiMs now)
    {
        if (!m_running)
            Start(now);
    }
    void Stop() { m_running = false; }
    // True while running for more than `spanMs`.
    bool RunMoreThan(UiMs now, UiMs spanMs) const { return m_running && UiMsSince(now, m_start) > spanMs; }

private:
    bool m_running = false;
    UiMs m_start = 0;
};
