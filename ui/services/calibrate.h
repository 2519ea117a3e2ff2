// Three-point calibration of the touch panel: the matrix that maps raw
// TSC2007 units to screen pixels, and the calibration file that keeps the
// three raw points ("/usr/res/data/calibration_tsc2007_<W>x<H>.dat", 24
// bytes: x then y of each point, int32 little-endian, in target order).
//
// The matrix terms are 64-bit: with the controller's 12-bit samples the
// constant terms reach 10^10, which 32-bit arithmetic would wrap.
#pragma once

#include <cstdint>
#include <string>

struct TouchPoint {
    int x = 0;
    int y = 0;
};

struct TouchMatrix {
    std::int64_t An = 0, Bn = 0, Cn = 0, Dn = 0, En = 0, Fn = 0, Divider = 0;
};

// Raw samples of the 12-bit controller lie in 0..4095; points outside are
// not calibration points (a damaged file, a stray sample).
constexpr int TOUCH_RAW_MAX = 4095;
constexpr int TOUCH_DISPLAY_LIMIT = 32767;

// The matrix from three display targets and the raw points touched there:
// 0, or -1 when the raw points are collinear (Divider 0) or out of range.
int setCalibrationMatrix(const TouchPoint display[3], const TouchPoint screen[3], TouchMatrix* matrix);
// Maps one raw point: 0, or -1 when the matrix is unset (Divider 0).
int getDisplayPoint(TouchPoint* display, const TouchPoint* screen, const TouchMatrix* matrix);

// The board path of the calibration file for a screen size.
std::string CalibrationFilePath(int width, int height);
// Reads the three raw points: false (with a line on the error stream) when
// the file is missing or does not hold exactly three records.
bool LoadCalibrationPoints(int width, int height, TouchPoint raw[3]);
// Writes the file whole or not at all (a new file renamed over the old one).
bool SaveCalibrationPoints(int width, int height, const TouchPoint raw[3]);
// Deletes the file and flushes the file systems.
void RemoveCalibrationFile(int width, int height);
