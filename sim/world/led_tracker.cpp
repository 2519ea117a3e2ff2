/*
 * A change is reported at once unless it follows the last within kSteadyMs, which reports
 * "blinking" once; kSteadyMs without change then reports the level.
 */
#include "led_tracker.h"

std::string LedTracker::update(int level, long long nowMs)
{
    if (level != m_level) {
        bool quick = nowMs - m_lastChangeMs < kSteadyMs;
        m_level = level;
        m_lastChangeMs = nowMs;
        if (m_blinking)
            return "";
        if (quick) {
            m_blinking = true;
            return "blinking";
        }
        return level == 0 ? "on" : "off";
    }
    if (m_blinking && nowMs - m_lastChangeMs >= kSteadyMs) {
        m_blinking = false;
        return level == 0 ? "on" : "off";
    }
    return "";
}
