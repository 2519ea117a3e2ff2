// Lane finding and the departure decision.
#include "lane_detector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zvdvr {
namespace {
// Calibration has 10 s, counted in ns. A warning needs 3 frames in a row, and ending calibration
// needs 5 found frames in a row.
constexpr std::int64_t kCalibrationNs = 10000000000LL;
constexpr int kWarnFrames = 3;
constexpr int kCalibratedFrames = 5;
constexpr double kPi = 3.14159265358979323846;
}

// The defaults put the vanishing point at the centre of a 480x320 LCD, with warning angles 25°
// either side of vertical.
LaneDetector::LaneDetector()
{
    m_value[ZVDVR_LDWS_LCD_WIDTH] = 480;
    m_value[ZVDVR_LDWS_LCD_HEIGHT] = 320;
    m_value[ZVDVR_LDWS_VANISHING_X] = 240;
    m_value[ZVDVR_LDWS_VANISHING_Y] = 160;
    m_value[ZVDVR_LDWS_LEFT_ANGLE] = 65;
    m_value[ZVDVR_LDWS_RIGHT_ANGLE] = 115;
    m_value[ZVDVR_LDWS_CAL_WIDTH_GAP] = 40;
    m_value[ZVDVR_LDWS_CAL_HEIGHT_GAP] = 25;
}

// State is cleared only on an off-to-on change, so enabling twice keeps calibration progress. A
// start time of -1 makes process() stamp it from the first frame.
void LaneDetector::enable(bool on, std::int64_t nowNs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    (void)nowNs;
    if (on && !m_enabled) {
        // The calibration time runs from the first frame seen.
        m_calibrationStartNs = -1;
        m_foundRun = m_leftRun = m_rightRun = m_clearRun = 0;
        m_value[ZVDVR_LDWS_STATUS] = 0;
        m_value[ZVDVR_LDWS_WARNING] = 0;
    }
    m_enabled = on;
}

bool LaneDetector::enabled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enabled;
}

// Mode 1 also restarts calibration. Any other mode clears only the warning and the runs, keeping
// the status.
void LaneDetector::reset(int mode, std::int64_t nowNs)
{
    (void)nowNs;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_value[ZVDVR_LDWS_WARNING] = 0;
    m_leftRun = m_rightRun = m_clearRun = 0;
    if (mode == 1) {
        m_value[ZVDVR_LDWS_STATUS] = 0;
        m_foundRun = 0;
        m_calibrationStartNs = -1;
    }
}

int LaneDetector::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_value[ZVDVR_LDWS_WARNING] != 0;
}

// Ids below LEFT_LANE are single values. Every later id copies four values from a freshly filled
// info, with the last branch covering every remaining id, so value must hold four.
bool LaneDetector::getValue(int id, std::int32_t* value) const
{
    if (!value || id < 0 || id >= ZVDVR_LDWS_VALUE_COUNT)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (id < ZVDVR_LDWS_LEFT_LANE) {
        *value = m_value[id];
        return true;
    }
    ZVDVR_LDWS_INFO info{};
    fillInfo(info);
    const std::int32_t* src = id == ZVDVR_LDWS_LEFT_LANE ? info.leftLane
        : id == ZVDVR_LDWS_RIGHT_LANE                    ? info.rightLane
        : id == ZVDVR_LDWS_LEFT_WARNING                  ? info.leftWarning
        : id == ZVDVR_LDWS_RIGHT_WARNING                 ? info.rightWarning
                                                         : info.calibrationArea;
    std::copy(src, src + 4, value);
    return true;
}

// Only ids from LCD_WIDTH to CAL_HEIGHT_GAP are writable. The LCD size must be positive because
// fit() divides by it.
bool LaneDetector::setValue(int id, std::int32_t value)
{
    if (id < ZVDVR_LDWS_LCD_WIDTH || id > ZVDVR_LDWS_CAL_HEIGHT_GAP)
        return false;  // read-only values
    if ((id == ZVDVR_LDWS_LCD_WIDTH || id == ZVDVR_LDWS_LCD_HEIGHT) && value <= 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_value[id] = value;
    return true;
}

// Caller holds m_mutex.
void LaneDetector::fillInfo(ZVDVR_LDWS_INFO& info) const
{
    int vx = m_value[ZVDVR_LDWS_VANISHING_X], vy = m_value[ZVDVR_LDWS_VANISHING_Y];
    int lcdH = m_value[ZVDVR_LDWS_LCD_HEIGHT];
    info.vanishingX = vx;
    info.vanishingY = vy;
    std::copy(m_leftLane, m_leftLane + 4, info.leftLane);
    std::copy(m_rightLane, m_rightLane + 4, info.rightLane);
    // With the defaults the area is (200,135)-(280,185).
    info.calibrationArea[0] = vx - m_value[ZVDVR_LDWS_CAL_WIDTH_GAP];
    info.calibrationArea[1] = vy - m_value[ZVDVR_LDWS_CAL_HEIGHT_GAP];
    info.calibrationArea[2] = vx + m_value[ZVDVR_LDWS_CAL_WIDTH_GAP];
    info.calibrationArea[3] = vy + m_value[ZVDVR_LDWS_CAL_HEIGHT_GAP];
    for (int side = 0; side < 2; ++side) {
        double angle = m_value[side == 0 ? ZVDVR_LDWS_LEFT_ANGLE : ZVDVR_LDWS_RIGHT_ANGLE] * kPi / 180.0;
        std::int32_t* line = side == 0 ? info.leftWarning : info.rightWarning;
        double t = std::tan(angle);
        // The bottom end of the warning line lies where a line at the warning angle through the
        // vanishing point meets the LCD's bottom edge. For example, at 65° this is 240-160/2.1445
        // ≈ 165, and at 115° it is ≈ 315. A tangent near 0 falls back to vx.
        line[0] = std::fabs(t) < 1e-6 ? vx : int(std::lround(vx - (lcdH - vy) / t));
        line[1] = lcdH;
        line[2] = vx;
        line[3] = vy;
    }
    info.warning = std::uint8_t(m_value[ZVDVR_LDWS_WARNING]);
    info.status = std::uint8_t(m_value[ZVDVR_LDWS_STATUS]);
    // The measured angles are clamped into the byte range of the info fields.
    info.leftAngle = std::uint8_t(std::clamp(m_leftAngle, 0, 255));
    info.rightAngle = std::uint8_t(std::clamp(m_rightAngle, 0, 255));
    info.calibrationWidthGap = std::uint8_t(m_value[ZVDVR_LDWS_CAL_WIDTH_GAP]);
    info.calibrationHeightGap = std::uint8_t(m_value[ZVDVR_LDWS_CAL_HEIGHT_GAP]);
}

// Fits x = a*y + b (LCD coordinates) to the lane marks on one side (0 left,
// 1 right) and returns the line from the bottom to the vanishing height.
bool LaneDetector::fit(const std::uint8_t* luma, int width, int height, int side, double out[4]) const
{
    // These map between frame and LCD coordinates. For example, a 1280x720 frame on a 480x320 LCD
    // puts the vanishing point at (640,360). Rows 405 to 599 are then searched, every 12th row.
    double sx = double(width) / m_value[ZVDVR_LDWS_LCD_WIDTH];
    double sy = double(height) / m_value[ZVDVR_LDWS_LCD_HEIGHT];
    int vx = int(m_value[ZVDVR_LDWS_VANISHING_X] * sx);
    int vy = int(m_value[ZVDVR_LDWS_VANISHING_Y] * sy);
    int top = std::clamp(vy + (height - vy) / 8, 0, height - 1);
    int bottom = height - height / 6;  // the hood and the lowest rows carry no lanes
    std::vector<double> ys, xs;
    // A mark pixel stands out from the road on both sides of it.
    int d = std::max(3, width / 20);
    auto mark = [&](const std::uint8_t* row, int x) {
        return x - d >= 0 && x + d < width && row[x] - row[x - d] > 40 && row[x] - row[x + d] > 40;
    };
    for (int y = top; y < bottom; y += std::max(1, height / 60)) {
        const std::uint8_t* row = luma + std::size_t(y) * width;
        // The mark nearest the vanishing point on this side.
        int found = -1;
        int step = side == 0 ? -1 : 1;
        // The scan runs outward from the vanishing x toward this side. The first mark pixel met is
        // extended across its run, and the midpoint of the run is taken.
        for (int x = std::clamp(vx, 0, width - 1); x >= 0 && x < width; x += step) {
            if (!mark(row, x))
                continue;
            int other = x;
            while (other + step >= 0 && other + step < width && mark(row, other + step))
                other += step;
            found = (x + other) / 2;
            break;
        }
        if (found >= 0) {
            xs.push_back(found / sx);
            ys.push_back(y / sy);
        }
    }
    // At least five rows with a mark are needed before a line is fitted.
    if (xs.size() < 5)
        return false;
    // Least squares with x as a function of y, because lane lines come near vertical and x on y
    // stays finite there.
    double n = double(xs.size()), my = 0, mx = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        my += ys[i];
        mx += xs[i];
    }
    my /= n;
    mx /= n;
    double cov = 0, var = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        cov += (ys[i] - my) * (xs[i] - mx);
        var += (ys[i] - my) * (ys[i] - my);
    }
    if (var <= 0)
        return false;
    double a = cov / var, b = mx - a * my;
    // A left lane runs up and to the right (x falls as y grows), a right lane
    // the other way; anything else is not a lane.
    if ((side == 0 && a >= -0.05) || (side == 1 && a <= 0.05))
        return false;
    double lcdH = m_value[ZVDVR_LDWS_LCD_HEIGHT], lvy = m_value[ZVDVR_LDWS_VANISHING_Y];
    // The line's ends are at the LCD's bottom edge and at the vanishing height.
    out[0] = a * lcdH + b;
    out[1] = lcdH;
    out[2] = a * lvy + b;
    out[3] = lvy;
    return true;
}

LaneDetector::Result LaneDetector::process(const std::uint8_t* luma, int width, int height, std::int64_t timeNs)
{
    Result result;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_enabled || width <= 0 || height <= 0)
        return result;
    if (m_calibrationStartNs < 0)
        m_calibrationStartNs = timeNs;
    double left[4], right[4];
    // Both sides must fit, and the right side is not tried when the left fails. The lanes and
    // angles shown keep their last values on frames where the lanes are not found.
    bool found = fit(luma, width, height, 0, left) && fit(luma, width, height, 1, right);
    if (found) {
        for (int i = 0; i < 4; ++i) {
            m_leftLane[i] = std::int32_t(std::lround(left[i]));
            m_rightLane[i] = std::int32_t(std::lround(right[i]));
        }
        // Angle from the bottom point to the upper point, y up.
        m_leftAngle = int(std::lround(std::atan2(left[1] - left[3], left[2] - left[0]) * 180.0 / kPi));
        m_rightAngle = int(std::lround(std::atan2(right[1] - right[3], right[2] - right[0]) * 180.0 / kPi));
    }
    int& status = m_value[ZVDVR_LDWS_STATUS];
    // No warnings are raised during calibration, and the returned info stays empty. Every 10 s
    // without five found frames in a row reports one timeout and starts a new window.
    if (status == 0) {
        m_foundRun = found ? m_foundRun + 1 : 0;
        if (m_foundRun >= kCalibratedFrames) {
            status = 1;
        } else if (timeNs - m_calibrationStartNs >= kCalibrationNs) {
            m_calibrationStartNs = timeNs;
            result.calibrationTimeout = true;
        }
        return result;
    }
    // After calibration, status 2 marks a frame without lanes, and such a frame counts toward
    // clearing the warning.
    status = found ? 1 : 2;
    int want = 0;
    // The left side wins when both sides would warn.
    if (found && m_leftAngle > m_value[ZVDVR_LDWS_LEFT_ANGLE])
        want = 1;
    else if (found && m_rightAngle < m_value[ZVDVR_LDWS_RIGHT_ANGLE])
        want = 2;
    m_leftRun = want == 1 ? m_leftRun + 1 : 0;
    m_rightRun = want == 2 ? m_rightRun + 1 : 0;
    m_clearRun = want == 0 ? m_clearRun + 1 : 0;
    int& warning = m_value[ZVDVR_LDWS_WARNING];
    // The warning holds until another kind of frame runs three times in a row. For example, left,
    // left, left raises 1 on the third frame, and three clear frames return it to 0.
    int next = warning;
    if (m_leftRun >= kWarnFrames)
        next = 1;
    else if (m_rightRun >= kWarnFrames)
        next = 2;
    else if (m_clearRun >= kWarnFrames)
        next = 0;
    if (next != warning) {
        warning = next;
        result.warningChanged = next;
    }
    fillInfo(result.info);
    return result;
}

}  // namespace zvdvr
