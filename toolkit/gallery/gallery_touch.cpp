/*
 * Reads touch samples on a background thread, averages them into touch-down, motion and touch-up
 * events, and posts these to the toolkit's event loop. Positions are mapped through a three-point
 * calibration matrix, which is computed from display targets and the raw points touched there, and
 * stored per screen size in a 24-byte file. GalleryTouch::Start opens the device and starts Run.
 * SetCalibration may be called before or after Start; until it is called, raw positions pass
 * through unchanged. Stop must come before the object goes, and the destructor calls it.
 */
#include "gallery_touch.h"

#include "rvx_app.h"

#include "board.h"

#include <fcntl.h>
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One input record as read from the device: a timestamp, then type, code and value, 16 bytes in
// all.
struct InputRecord {
    std::int32_t seconds;
    std::int32_t micros;
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
};
static_assert(sizeof(InputRecord) == 16, "input records are 16 bytes");

// One calibration file per screen size, so a board that changes resolution keeps a separate matrix
// for each size.
std::string CalibrationPath(int width, int height)
{
    char path[96];
    std::snprintf(path, sizeof path, "/usr/res/data/calibration_tsc2007_%dx%d.dat", width, height);
    return path;
}

}  // namespace

// Solves the affine map from raw to display coordinates by Cramer's rule: divider is the
// determinant of the raw points, and an..fn are the numerators. Example: raw equal to display at
// (0,0), (10,0), (0,10) gives divider 100, an 100, bn 0 and cn 0, so Map returns rawX unchanged.
bool GalleryCalibration::Compute(const int d[6], const int r[6])
{
    long x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3], x2 = r[4], y2 = r[5];
    long xd0 = d[0], yd0 = d[1], xd1 = d[2], yd1 = d[3], xd2 = d[4], yd2 = d[5];
    divider = (x0 - x2) * (y1 - y2) - (x1 - x2) * (y0 - y2);
    // Collinear raw points give a zero determinant. The matrix stays unusable, and Map then passes
    // positions through.
    if (divider == 0)
        return false;
    an = (xd0 - xd2) * (y1 - y2) - (xd1 - xd2) * (y0 - y2);
    bn = (x0 - x2) * (xd1 - xd2) - (xd0 - xd2) * (x1 - x2);
    cn = y0 * (x2 * xd1 - x1 * xd2) + y1 * (x0 * xd2 - x2 * xd0) + y2 * (x1 * xd0 - x0 * xd1);
    dn = (yd0 - yd2) * (y1 - y2) - (yd1 - yd2) * (y0 - y2);
    en = (x0 - x2) * (yd1 - yd2) - (yd0 - yd2) * (x1 - x2);
    fn = y0 * (x2 * yd1 - x1 * yd2) + y1 * (x0 * yd2 - x2 * yd0) + y2 * (x1 * yd0 - x0 * yd1);
    return true;
}

// Integer division truncates toward zero, so a mapped position may be up to one pixel short.
void GalleryCalibration::Map(int rawX, int rawY, int* x, int* y) const
{
    if (divider == 0) {
        *x = rawX;
        *y = rawY;
        return;
    }
    *x = static_cast<int>((an * rawX + bn * rawY + cn) / divider);
    *y = static_cast<int>((dn * rawX + en * rawY + fn) / divider);
}

// Example for 480x320: the targets are (48,32), (431,160) and (240,159). These are the near
// top-left corner, the right middle and the centre.
void GalleryCalibrationTargets(int w, int h, int d[6])
{
    const int targets[6] = {w / 10, h / 10, w - 1 - w / 10, h / 2, w / 2, (h - 1) / 2};
    std::memcpy(d, targets, sizeof targets);
}

// Succeeds only when exactly six int32 values (24 bytes) are read; a shorter file counts as no
// calibration.
bool GalleryLoadCalibration(int width, int height, int raw[6])
{
    int fd = board_open(CalibrationPath(width, height).c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    std::int32_t values[6];
    ssize_t n = board_read(fd, values, sizeof values);
    board_close(fd);
    if (n != static_cast<ssize_t>(sizeof values))
        return false;
    for (int i = 0; i < 6; ++i)
        raw[i] = values[i];
    return true;
}

bool GallerySaveCalibration(int width, int height, const int raw[6])
{
    // O_TRUNC makes a shorter earlier file impossible to leave behind; the file is closed whether
    // or not the write succeeds.
    int fd = board_open(CalibrationPath(width, height).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::int32_t values[6];
    for (int i = 0; i < 6; ++i)
        values[i] = raw[i];
    // A short write counts as failure, so a later load would refuse the file.
    bool ok = board_write(fd, values, sizeof values) == static_cast<ssize_t>(sizeof values);
    board_close(fd);
    return ok;
}

bool GalleryTouch::Start()
{
    // Non-blocking, so a read after poll never stalls the loop that Stop waits on.
    m_fd = board_open("/dev/input/event1", O_RDONLY | O_NONBLOCK);
    if (m_fd < 0) {
        std::fprintf(stderr, "rvxgallery: Can't open touch device!\n");
        return false;
    }
    // m_run is set before the thread starts, so Run cannot see false and return at once.
    m_run = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void GalleryTouch::Stop()
{
    // The reader notices this within one 200 ms poll timeout, and join waits for that. The device
    // is closed only after the join, so Run never reads a closed descriptor.
    m_run = false;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        board_close(m_fd);
    m_fd = -1;
}

void GalleryTouch::SetCalibration(const GalleryCalibration& calibration)
{
    // The matrix is copied before the flag is set, so the reader only maps once a matrix is in
    // place.
    m_calibration = calibration;
    m_calibrated = true;
}

// Runs on the reader thread. Records of type 1, code 330 carry the pen state (nonzero is down);
// type 3, codes 0 and 1 carry x and y; type 0 closes one sample. Posted kinds are 1 for down, 2
// for up and 3 for motion.
void GalleryTouch::Run()
{
    bool penDown = false, reported = false;
    int x = 0, y = 0, samples = 0;
    long sumX = 0, sumY = 0;
    int lastX = 0, lastY = 0;
    auto post = [this](int kind, int rawX, int rawY) {
        int sx = rawX, sy = rawY;
        if (m_calibrated)
            m_calibration.Map(rawX, rawY, &sx, &sy);
        RVXApp::PostEvent(GR_EVENT_TYPE_TOUCH, static_cast<unsigned>(kind), static_cast<unsigned>(sx),
            static_cast<unsigned>(sy));
    };
    while (m_run) {
        pollfd p {m_fd, POLLIN, 0};
        // A timeout or error just loops back to recheck m_run.
        if (board_poll(&p, 1, 200) <= 0)
            continue;
        InputRecord records[4];
        ssize_t n = board_read(m_fd, records, sizeof records);
        // Only whole records are handled. A failed read returns -1, and -1/16 is 0, so nothing
        // runs.
        for (ssize_t i = 0; i + 1 <= n / static_cast<ssize_t>(sizeof(InputRecord)); ++i) {
            const InputRecord& r = records[i];
            if (r.type == 1 && r.code == 330) {
                penDown = r.value != 0;
                // An up is posted only if a down was. A touch lifted before three samples produces
                // no events at all.
                if (!penDown && reported)
                    post(2, lastX, lastY);
                if (!penDown)
                    reported = false, samples = 0, sumX = sumY = 0;
            } else if (r.type == 3 && r.code == 0) {
                x = r.value;
            } else if (r.type == 3 && r.code == 1) {
                y = r.value;
            } else if (r.type == 0 && penDown) {
                // Three samples make the touch-down; later ones move it when
                // they leave the last reported place by more than the noise.
                ++samples;
                sumX += x;
                sumY += y;
                // Example: samples (100,200), (103,199) and (106,201) average to (103,200), which
                // is posted as the down.
                if (samples == 3) {
                    lastX = static_cast<int>(sumX / 3);
                    lastY = static_cast<int>(sumY / 3);
                    reported = true;
                    post(1, lastX, lastY);
                } else if (samples > 3 && (std::abs(x - lastX) > 100 || std::abs(y - lastY) > 100)) {
                    lastX = x;
                    lastY = y;
                    post(3, x, y);
                }
            }
        }
    }
}
