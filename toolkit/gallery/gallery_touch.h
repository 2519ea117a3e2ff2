// The gallery's touch panel reader: raw TSC2007 samples from
// "/dev/input/event1", averaged and mapped with the board's three-point
// calibration, posted to the toolkit as touch events (type 27).
//
// Thread contract: one reader thread; it reaches the toolkit only through
// RVXApp::PostEvent. The matrix is set by the main thread before calibrated
// touches matter and read by the reader without a lock (one word at a time
// is enough: a touch mapped with a half-set matrix is only off, never unsafe).
#pragma once

#include <atomic>
#include <thread>

struct GalleryCalibration {
    long an = 0, bn = 0, cn = 0, dn = 0, en = 0, fn = 0, divider = 0;
    // The matrix from three display targets and the raw points touched there;
    // false when the points are collinear.
    bool Compute(const int display[6], const int raw[6]);
    void Map(int rawX, int rawY, int* x, int* y) const;
};

class GalleryTouch {
public:
    ~GalleryTouch() { Stop(); }
    bool Start();
    void Stop();
    // Without a calibration the raw position is posted.
    void SetCalibration(const GalleryCalibration& calibration);

private:
    void Run();
    std::thread m_thread;
    std::atomic<bool> m_run {false};
    std::atomic<bool> m_calibrated {false};
    GalleryCalibration m_calibration;
    int m_fd = -1;
};

// The calibration file of the board ("/usr/res/data/calibration_tsc2007_WxH.dat"):
// three raw points, int32 x and y each.
bool GalleryLoadCalibration(int width, int height, int raw[6]);
bool GallerySaveCalibration(int width, int height, const int raw[6]);
// The display targets of the three calibration points for a screen size.
void GalleryCalibrationTargets(int width, int height, int display[6]);
