// Frame-difference motion detection.
#include "motion_detector.h"

#include <algorithm>
#include <cstdlib>

namespace zvdvr {

namespace {
// One second, less a millisecond for frame times that are not exact.
constexpr std::int64_t kRepeatNs = 999000000LL;
}

void MotionDetector::configure(int sensitivity, int threshold, int resizeRatio)
{
    // Sensitivity indexes the three-entry kPerMille table, so it is held to 0..2; a threshold of
    // 4..1020 gives a per-pixel limit (threshold / 4) of 1..255.
    m_sensitivity = std::clamp(sensitivity, 0, 2);
    m_threshold = std::clamp(threshold, 4, 1020);
    m_ratio = std::clamp(resizeRatio, 1, 16);
    // A new ratio changes the reduced size, so the stored frame and the notice timers are dropped;
    // the next frame only becomes the reference.
    reset();
}

void MotionDetector::reset()
{
    m_previous.clear();
    m_moving = false;
    m_lastMotionNs = m_lastNoticeNs = m_stillSinceNs = -1;
}

MotionDetector::Notice MotionDetector::process(const std::uint8_t* luma, int width, int height, std::int64_t timeNs)
{
    // The reduced size truncates, so leftover edge rows and columns are ignored; for example,
    // 720x576 at ratio 4 gives 180x144, and a picture smaller than the ratio yields kNone.
    int rw = width / m_ratio, rh = height / m_ratio;
    if (rw <= 0 || rh <= 0)
        return kNone;
    m_current.resize(std::size_t(rw) * rh);
    for (int y = 0; y < rh; ++y) {
        for (int x = 0; x < rw; ++x) {
            unsigned sum = 0;
            for (int dy = 0; dy < m_ratio; ++dy) {
                // Rows are addressed with a stride equal to width.
                const std::uint8_t* row = luma + std::size_t(y * m_ratio + dy) * width + x * m_ratio;
                for (int dx = 0; dx < m_ratio; ++dx)
                    sum += row[dx];
            }
            // Mean of ratio² pixels; the largest sum, 255 * 16 * 16 = 65280, fits in unsigned.
            m_current[std::size_t(y) * rw + x] = std::uint8_t(sum / unsigned(m_ratio * m_ratio));
        }
    }
    // On the first frame, or after a size change, there is nothing to compare against: the frame
    // becomes the reference and the still timer starts.
    if (m_previous.size() != m_current.size()) {
        m_previous.swap(m_current);
        m_stillSinceNs = timeNs;
        return kNone;
    }
    int limit = m_threshold / 4;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < m_current.size(); ++i)
        if (std::abs(int(m_current[i]) - int(m_previous[i])) > limit)
            ++changed;
    // After the swap m_current holds the older frame, which has the same size, so its size() below
    // is still the pixel count.
    m_previous.swap(m_current);
    static const int kPerMille[3] = {30, 15, 5};
    // Example: 25920 reduced pixels at sensitivity 2 need changed * 1000 >= 129600, that is 130
    // pixels. The changed > 0 test stops a tiny picture from counting as moving with nothing
    // changed.
    bool moving = changed * 1000 >= m_current.size() * std::size_t(kPerMille[m_sensitivity]) && changed > 0;

    if (moving) {
        m_lastMotionNs = timeNs;
        m_stillSinceNs = -1;
        if (!m_moving || timeNs - m_lastNoticeNs >= kRepeatNs) {
            m_moving = true;
            m_lastNoticeNs = timeNs;
            return kMotion;
        }
        return kNone;
    }
    // Stillness is timed from the first still frame, and nothing is reported until it has lasted
    // kRepeatNs.
    if (m_stillSinceNs < 0)
        m_stillSinceNs = timeNs;
    if (timeNs - m_stillSinceNs < kRepeatNs)
        return kNone;
    if (m_moving || m_lastNoticeNs < 0 || timeNs - m_lastNoticeNs >= kRepeatNs) {
        m_moving = false;
        m_lastNoticeNs = timeNs;
        return kNoMotion;
    }
    return kNone;
}

}  // namespace zvdvr
