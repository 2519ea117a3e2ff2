// Touch sample filtering: record assembly, averaging, down/motion/up.
#include "touch_filter.h"

#include <cstdlib>

void TouchFilter::Feed(const InputRecord& r, bool screenOff, std::vector<TouchAction>* actions, bool* processed)
{
    *processed = false;
    if (r.type == INPUT_EV_KEY && r.code == INPUT_BTN_TOUCH) {
        // The pen record stands alone, whatever was being assembled.
        m_state = 0;
        *processed = true;
        if (r.value == 0) {
            m_penUp = true;
            PenUp(actions);
        } else if (screenOff) {
            // This touch only wakes the screen: the pen stays "up", so its
            // samples post nothing.
            actions->push_back({TouchAction::WakeLcd});
        } else {
            m_penUp = false;
        }
        return;
    }
    if (r.type == INPUT_EV_ABS && r.code == INPUT_ABS_X && m_state == 0) {
        m_x = r.value;
        m_state = 1;
    } else if (r.type == INPUT_EV_ABS && r.code == INPUT_ABS_Y && m_state == 1) {
        m_y = r.value;
        m_state = 2;
    } else if (r.type == INPUT_EV_ABS && r.code == INPUT_ABS_PRESSURE && m_state == 2) {
        m_state = 3;
    } else if (r.type == INPUT_EV_SYN && r.code == 0 && r.value == 0) {
        // A report end completes a sample; alone (state 0) it is an empty
        // packet, and half a sample (states 1, 2) waits for the rest.
        if (m_state == 3) {
            m_state = 0;
            *processed = true;
            if (!m_penUp)
                Sample(m_x, m_y, actions);
        } else if (m_state == 0) {
            *processed = true;
        }
    } else {
        m_state = 0;  // out of order: dropped
    }
}

void TouchFilter::Sample(int x, int y, std::vector<TouchAction>* actions)
{
    m_ring[m_write] = {x, y};
    if (m_count < kRing)
        ++m_count;
    if (m_count == kDownSamples) {
        m_last = Average(m_write, kDownSamples);
        m_downReported = true;
        TouchPoint p = Map(m_last);
        actions->push_back({TouchAction::Post, TOUCH_DOWN, p.x, p.y});
    } else if (m_count == kRing) {
        if (m_motionDivider == kMotionEvery) {
            TouchPoint average = Average(m_write, kMotionSamples);
            if (std::abs(average.x - m_last.x) > kMotionDistance || std::abs(average.y - m_last.y) > kMotionDistance) {
                m_last = average;
                TouchPoint p = Map(m_last);
                actions->push_back({TouchAction::Post, TOUCH_MOTION, p.x, p.y});
            }
            m_motionDivider = 0;
        } else {
            ++m_motionDivider;
        }
    }
    m_write = (m_write + 1) % kRing;
}

void TouchFilter::PenUp(std::vector<TouchAction>* actions)
{
    if (m_downReported) {
        // The three samples before the write index: the last ones touched.
        TouchPoint p = Map(Average((m_write + kRing - 1) % kRing, kDownSamples));
        actions->push_back({TouchAction::Post, TOUCH_UP, p.x, p.y});
    }
    // Cleared on every lift, also after a touch too short to be reported:
    // its samples must not be averaged into the next touch elsewhere.
    ClearRing();
}

TouchPoint TouchFilter::Average(int newest, int count) const
{
    long long sumX = 0, sumY = 0;
    for (int i = 0; i < count; ++i) {
        const TouchPoint& p = m_ring[(newest - i + kRing) % kRing];
        sumX += p.x;
        sumY += p.y;
    }
    return {static_cast<int>(sumX / count), static_cast<int>(sumY / count)};
}

TouchPoint TouchFilter::Map(TouchPoint raw) const
{
    TouchPoint shown = raw;
    if (m_calibrated)
        getDisplayPoint(&shown, &raw, &m_matrix);
    return shown;
}

void TouchFilter::ClearRing()
{
    m_count = 0;
    m_write = 0;
    m_motionDivider = kMotionEvery;
    m_downReported = false;
}
