// Lane departure warning on the front camera's luma. Lane marks are bright
// runs on the road below the vanishing point; a straight line is fitted to
// the marks left and right of it. Geometry is given and reported in LCD
// coordinates (values 2..5). Angles are in degrees from the LCD's x axis
// with y up: a left lane leans right (below 90), a right lane leans left
// (above 90). The car drifts left when the left lane stands steeper than the
// left warning angle, right when the right lane is flatter than the right
// warning angle; three frames in a row raise a warning. Lanes must be found
// in five frames in a row to end the calibration, within 10 s.
// Thread contract: process() on the front channel's capture thread; the
// value calls from any thread; a mutex guards the values.
#pragma once

#include "zvdvr.h"

#include <cstdint>
#include <mutex>

namespace zvdvr {

class LaneDetector {
public:
    struct Result {
        int warningChanged = -1;   // -1 unchanged, else the new warning (0 none, 1 left, 2 right)
        bool calibrationTimeout = false;
        ZVDVR_LDWS_INFO info{};
    };

    LaneDetector();
    void enable(bool on, std::int64_t nowNs);
    bool enabled() const;
    void reset(int mode, std::int64_t nowNs);
    int state() const;
    bool getValue(int id, std::int32_t* value) const;
    bool setValue(int id, std::int32_t value);
    Result process(const std::uint8_t* luma, int width, int height, std::int64_t timeNs);

private:
    bool fit(const std::uint8_t* luma, int width, int height, int side, double out[4]) const;
    void fillInfo(ZVDVR_LDWS_INFO& info) const;

    mutable std::mutex m_mutex;
    bool m_enabled = false;
    std::int32_t m_value[ZVDVR_LDWS_VALUE_COUNT] = {};
    std::int32_t m_leftLane[4] = {}, m_rightLane[4] = {};
    int m_leftAngle = 0, m_rightAngle = 0;
    int m_foundRun = 0;
    int m_leftRun = 0, m_rightRun = 0, m_clearRun = 0;
    std::int64_t m_calibrationStartNs = -1;
};

}  // namespace zvdvr
