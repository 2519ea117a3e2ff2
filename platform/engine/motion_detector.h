// Motion detection on one channel's luma, reduced by the resize ratio.
// A reduced pixel has changed when its brightness moved by more than
// threshold / 4 since the previous frame; the picture moves when the changed
// pixels reach a share of the picture set by the sensitivity (0: 3 %,
// 1: 1.5 %, 2 and above: 0.5 %). Motion is reported at once and then every
// second while it lasts; after a second without motion "no motion" is
// reported, and again every second while the picture stays still.
// Thread contract: used by one channel's capture thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace zvdvr {

class MotionDetector {
public:
    enum Notice { kNone = 0, kMotion = 1, kNoMotion = 2 };
    void configure(int sensitivity, int threshold, int resizeRatio);
    Notice process(const std::uint8_t* luma, int width, int height, std::int64_t timeNs);
    void reset();

private:
    int m_sensitivity = 2;
    int m_threshold = 127;
    int m_ratio = 4;
    std::vector<std::uint8_t> m_previous;
    std::vector<std::uint8_t> m_current;
    bool m_moving = false;
    std::int64_t m_lastMotionNs = -1;
    std::int64_t m_lastNoticeNs = -1;
    std::int64_t m_stillSinceNs = -1;
};

}  // namespace zvdvr
