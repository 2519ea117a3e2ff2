// The touch panel's sample filter: assembles the TSC2007 records into
// samples, averages them and decides which touch events to post (down after
// three samples, motion examined on every eleventh sample, up after a
// reported down). It knows nothing of devices, locks or time; the touch
// service feeds it what it reads and carries out what it returns.
//
// Thread contract: owned by the touch thread; the matrix is set by the
// calibration calls under the touch service's lock.
#pragma once

#include "calibrate.h"
#include "input_record.h"

#include <vector>

enum TouchKind { TOUCH_DOWN = 1, TOUCH_UP = 2, TOUCH_MOTION = 3 };

// What one record asks the touch service to do.
struct TouchAction {
    enum What { Post, WakeLcd } what = Post;
    int kind = 0;  // TouchKind for Post
    int x = 0;
    int y = 0;
};

class TouchFilter {
public:
    // Feeds one record. `screenOff` tells whether the LCD was switched off
    // for idleness: a pen-down then only wakes it. `processed` is set when
    // the record completed something (a pen record, a sample), which counts
    // as touch activity.
    void Feed(const InputRecord& record, bool screenOff, std::vector<TouchAction>* actions, bool* processed);

    void SetMatrix(const TouchMatrix& matrix) { m_matrix = matrix; m_calibrated = true; }
    void ClearMatrix() { m_matrix = TouchMatrix {}; m_calibrated = false; }
    bool Calibrated() const { return m_calibrated; }

private:
    enum { kRing = 10, kDownSamples = 3, kMotionSamples = 5, kMotionEvery = 10, kMotionDistance = 100 };

    void Sample(int x, int y, std::vector<TouchAction>* actions);
    void PenUp(std::vector<TouchAction>* actions);
    TouchPoint Average(int newest, int count) const;
    TouchPoint Map(TouchPoint raw) const;
    void ClearRing();

    // Record assembly: 0 waiting for x, 1 for y, 2 for pressure, 3 for the report end.
    int m_state = 0;
    int m_x = 0;
    int m_y = 0;

    TouchPoint m_ring[kRing];
    int m_write = 0;
    int m_count = 0;
    TouchPoint m_last;
    bool m_downReported = false;
    bool m_penUp = true;
    int m_motionDivider = kMotionEvery;

    TouchMatrix m_matrix;
    bool m_calibrated = false;
};
