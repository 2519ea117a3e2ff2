// File boundaries on frame times.
#include "cut_clock.h"

#include <algorithm>
#include <iterator>

namespace zvdvr {

// The period is raised to at least 1 ns so the division in cutBefore never divides by zero, and a
// negative slack counts as 0.
void CutClock::reset(std::int64_t periodNs, std::int64_t slackNs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_period = std::max<std::int64_t>(periodNs, 1);
    m_slack = std::max<std::int64_t>(slackNs, 0);
    m_on = false;
    m_waitFirst = false;
    m_base = m_stop = kNone;
    m_latestFrame = 0;
    m_keys.clear();
}

void CutClock::keyAt(std::int64_t timeNs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Times long past have been seen by every encoder.
    constexpr std::int64_t kForgetNs = 10000000000LL;
    // Pruning runs against the newest frame noted, so keys more than 10 s before it are dropped;
    // before any frame m_latestFrame is 0 and nothing is pruned.
    while (!m_keys.empty() && *m_keys.begin() < m_latestFrame - kForgetNs)
        m_keys.erase(m_keys.begin());
    m_keys.insert(timeNs);
}

bool CutClock::start(std::int64_t nowNs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_on)
        return false;
    m_on = true;
    m_stop = kNone;
    // A latest frame of 0 means no frame was noted since reset, so the base stays kNone until
    // noteFrame sets it to the first frame's time.
    m_waitFirst = m_latestFrame == 0;
    m_base = m_waitFirst ? kNone : nowNs;
    return m_waitFirst;
}

void CutClock::stop(std::int64_t nowNs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_on)
        return;
    m_on = false;
    m_waitFirst = false;
    m_stop = nowNs;
}

void CutClock::noteFrame(std::int64_t timeNs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latestFrame = std::max(m_latestFrame, timeNs);
    if (m_waitFirst) {
        m_waitFirst = false;
        m_base = timeNs;
    }
}

std::int64_t CutClock::cutBefore(std::int64_t timeNs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::int64_t t = timeNs + m_slack;
    std::int64_t cut = kNone;
    // Periodic cuts fall on base + k * period; for example base 0, period 60 s, slack 0 and time
    // 125 s give 0 + 125 / 60 * 60 = 120 s; when off, the limit stops at m_stop, so no periodic
    // cut lies after it.
    if (m_base != kNone && t >= m_base) {
        std::int64_t limit = m_on ? t : std::min(t, m_stop);
        if (limit >= m_base)
            cut = m_base + (limit - m_base) / m_period * m_period;
    }
    // Once stopped, the stop time is itself a cut for every time at or after it.
    if (!m_on && m_stop != kNone && t >= m_stop)
        cut = std::max(cut, m_stop);
    // upper_bound finds the first key after t, so the one before it is the latest key at or before
    // t; the result is the largest of the periodic, stop and key cuts.
    auto key = m_keys.upper_bound(t);
    if (key != m_keys.begin())
        cut = std::max(cut, *std::prev(key));
    return cut;
}

std::int64_t CutClock::base() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_base;
}

std::int64_t CutClock::slack() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slack;
}

std::int64_t CutClock::latestFrame() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_latestFrame;
}

}  // namespace zvdvr
