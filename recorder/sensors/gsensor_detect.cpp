// The G-sensor's detector: filters, ranges, thresholds and trigger rules.
#include "gsensor_detect.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// The first 41 readings only fill the buffers and return false; the 42nd is the first judged.
constexpr int kWarmupReadings = 41;
// Movement counting while parking starts only once a parking reading arrives 30 s or more after
// start.
constexpr long kSettleMs = 30000;
// A movement window lasts 30 s and gains 10 s whenever a counted cycle finds less than 10 s left.
constexpr long kMoveWindowMs = 30000;
constexpr long kMoveExtendMs = 10000;
constexpr long kEventGapMs = 3000;
constexpr int kStillRange = 12;     // normal mode: above this the car is not still
constexpr int kMovingRange = 8;     // parking: above this a cycle counts as moving
constexpr int kMovingCycles = 100;  // about five seconds of movement
// Sub-status 2 makes judged readings return true without a decision; 9 holds back movement
// notices.
constexpr int kSubBuf = 2;
constexpr int kSubEvt = 9;

// Times are the recorder's 32-bit millisecond clock, which wraps: compare
// by difference.
long Diff(long a, long b)
{
    // Wrap-safe: a = 5 and b = 0xFFFFFFF0 give 21.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
bool Past(long now, long t) { return Diff(now, t) > 0; }
bool AtOrPast(long now, long t) { return Diff(now, t) >= 0; }

}  // namespace

// Sensitivities 1..10 (driving) and 1..3 (parking) come from the tables; others take the custom
// value's low byte, e.g. 300 becomes 44.
void GSensorLevels(bool parking, int drivingSensitivity, const int drivingCustom[3], int parkingSensitivity,
    const int parkingCustom[3], int level[3])
{
    static const int kDriving[10] = {120, 110, 100, 90, 80, 70, 65, 60, 55, 50};
    static const int kParking[3] = {30, 26, 22};
    for (int axis = 0; axis < 3; ++axis) {
        if (parking)
            level[axis] = parkingSensitivity >= 1 && parkingSensitivity <= 3 ? kParking[parkingSensitivity - 1]
                                                                              : parkingCustom[axis] & 0xFF;
        else
            level[axis] = drivingSensitivity >= 1 && drivingSensitivity <= 10 ? kDriving[drivingSensitivity - 1]
                                                                               : drivingCustom[axis] & 0xFF;
    }
}

void GSensorDetector::start(const GSensorConfig& config, long now)
{
    *this = GSensorDetector();
    m_config = config;
    m_start = now;
    m_stillDeadline = now + config.stillMs;
}

bool GSensorDetector::reading(long now, int x, int y, int z, const GSensorSituation& s, GSensorNotice* notice)
{
    *notice = GSensorNotice();
    const int value[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        // Readings are shifted by 128 into 0..255; each axis keeps the last three raw values and a
        // 20-slot ring of their averages, whose max minus min is the range.
        m_raw[axis][m_rawPos] = static_cast<std::uint8_t>(value[axis] + 128);
        m_avg[axis][m_avgPos] = static_cast<std::uint8_t>((m_raw[axis][0] + m_raw[axis][1] + m_raw[axis][2]) / 3);
    }
    m_rawPos = (m_rawPos + 1) % 3;
    m_avgPos = (m_avgPos + 1) % 20;
    if (s.parking && !m_settled && AtOrPast(now, m_start + kSettleMs))
        m_settled = true;
    if (m_warmup < kWarmupReadings) {
        ++m_warmup;
        return false;
    }
    // After warm-up, buffering or a silenced detector returns true with no notice.
    if (s.subStatus == kSubBuf || m_silent)
        return true;
    int range[3];
    bool trigger = false;
    for (int axis = 0; axis < 3; ++axis) {
        auto [lo, hi] = std::minmax_element(m_avg[axis], m_avg[axis] + 20);
        range[axis] = *hi - *lo;
        trigger = trigger || range[axis] > m_config.threshold[axis];
    }
    if (trigger)
        triggered(now, range, s, notice);
    else
        untriggered(now, range, s, notice);
    return true;
}

void GSensorDetector::triggered(long now, const int range[3], const GSensorSituation& s, GSensorNotice* notice)
{
    if (m_config.autoEnter == 1 && s.parking && m_settled) {
        if (!m_moving || Past(now, m_moveEnd)) {
            m_moving = true;
            m_moveEnd = now + kMoveWindowMs;
            m_moveCount = 0;
        } else {
            ++m_moveCount;
            if (Diff(m_moveEnd, now) < kMoveExtendMs)
                m_moveEnd += kMoveExtendMs;
        }
    }
    m_stillDeadline = now + m_config.stillMs;
    // Triggers inside an open event window are swallowed and do not extend it.
    if (m_eventSeen && !Past(now, m_windowEnd))
        return;
    m_windowEnd = now + m_config.eventMs;
    auto signal = [&](int kind) {
        notice->kind = GSENSOR_EVENT;
        notice->eventKind = kind;
        for (int axis = 0; axis < 3; ++axis)
            notice->range[axis] = range[axis];
        m_nextEvent = now + kEventGapMs;
    };
    // Kind 1 when the previous judged reading did not trigger (untriggered sets state 3); repeated
    // triggers give kind 2 only after the 3 s gap.
    if (m_state != 1) {
        std::printf("***1*** x=%d y=%d z=%d\n", range[0], range[1], range[2]);
        signal(1);
        m_state = 1;
        std::printf("Occur ACC event first\n");
    } else if (AtOrPast(now, m_nextEvent)) {
        std::printf("***2*** x=%d y=%d z=%d\n", range[0], range[1], range[2]);
        signal(2);
        std::printf("Occur ACC event another\n");
    }
    m_eventSeen = true;
}

void GSensorDetector::untriggered(long now, const int range[3], const GSensorSituation& s, GSensorNotice* notice)
{
    m_state = 3;
    if (m_config.autoEnter == 0)
        return;
    if (!s.parking) {
        if (range[0] > kStillRange || range[1] > kStillRange || range[2] > kStillRange)
            m_stillDeadline = now + m_config.stillMs;
        // Driving: movement-in is raised once all ranges stayed at 12 or below until the still
        // deadline, and retried each reading while messages aren't ready or an event runs.
        if (!Past(now, m_stillDeadline))
            return;
        if (s.msgReady && s.subStatus != kSubEvt) {
            notice->kind = GSENSOR_MOVEMENT_IN;
            m_silent = true;
        }
        return;
    }
    if (m_config.autoEnter != 1 || !m_settled || !m_moving)
        return;
    if (range[0] > kMovingRange || range[1] > kMovingRange || range[2] > kMovingRange) {
        ++m_moveCount;
        if (Diff(m_moveEnd, now) < kMoveExtendMs)
            m_moveEnd += kMoveExtendMs;
    }
    if (Past(now, m_moveEnd)) {
        m_moving = false;
        return;
    }
    // Parking: 100 counted cycles inside the live window raise movement-out and silence the
    // detector.
    if (m_moveCount < kMovingCycles)
        return;
    if (s.subStatus != kSubEvt && s.msgReady) {
        notice->kind = GSENSOR_MOVEMENT_OUT;
        m_silent = true;
    }
}
