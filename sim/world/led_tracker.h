// Turns a LED line's levels over time into what a person would report:
// "on", "off", or "blinking" once while it keeps changing.
//
// Thread contract: owned by one thread (the board watcher).
#pragma once

#include <string>

class LedTracker {
public:
    // The line level (0 = lit) seen at `nowMs`; returns the text to log,
    // or "" when nothing worth saying changed.
    std::string update(int level, long long nowMs);

private:
    static constexpr long long kSteadyMs = 1500;
    int m_level = 1;
    long long m_lastChangeMs = -kSteadyMs;
    bool m_blinking = false;
};
