// The three-point touch calibration matrix and its file.
#include "calibrate.h"

#include "board.h"
#include "board_root.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Both coordinates are checked against the same bounds, inclusive at each end.
bool InRange(const TouchPoint& point, int limitLow, int limitHigh)
{
    return point.x >= limitLow && point.x <= limitHigh && point.y >= limitLow && point.y <= limitHigh;
}

// The two's-complement bits are written lowest byte first, so the file has the same layout on any
// host byte order.
void PutLe32(unsigned char* out, std::int32_t value)
{
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The four bytes are reassembled lowest first and read back as signed, so a negative value written
// by PutLe32 comes back unchanged.
std::int32_t GetLe32(const unsigned char* in)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

}  // namespace

int setCalibrationMatrix(const TouchPoint display[3], const TouchPoint screen[3], TouchMatrix* matrix)
{
    // One point out of range on either side rejects the whole set before any arithmetic is done.
    for (int i = 0; i < 3; ++i) {
        if (!InRange(screen[i], 0, TOUCH_RAW_MAX) || !InRange(display[i], -TOUCH_DISPLAY_LIMIT, TOUCH_DISPLAY_LIMIT))
            return -1;
    }
    const std::int64_t X0 = screen[0].x, Y0 = screen[0].y, X1 = screen[1].x, Y1 = screen[1].y;
    const std::int64_t X2 = screen[2].x, Y2 = screen[2].y;
    const std::int64_t Xd0 = display[0].x, Yd0 = display[0].y, Xd1 = display[1].x, Yd1 = display[1].y;
    const std::int64_t Xd2 = display[2].x, Yd2 = display[2].y;
    TouchMatrix m;
    // Divider is twice the signed area of the raw triangle, so it is 0 exactly when the three raw
    // points lie on one line. Example: raw (100,100), (1100,100), (100,1100) mapped to display
    // (10,10), (110,10), (10,110) gives Divider 1000000, An 100000, Bn 0 and Cn 0.
    m.Divider = (X0 - X2) * (Y1 - Y2) - (X1 - X2) * (Y0 - Y2);
    if (m.Divider == 0)
        return -1;
    // Display x is (An*x + Bn*y + Cn) / Divider and display y is (Dn*x + En*y + Fn) / Divider.
    // With the example above, raw x 600 maps to 100000*600 / 1000000 = 60.
    m.An = (Xd0 - Xd2) * (Y1 - Y2) - (Xd1 - Xd2) * (Y0 - Y2);
    m.Bn = (X0 - X2) * (Xd1 - Xd2) - (Xd0 - Xd2) * (X1 - X2);
    m.Cn = Y0 * (X2 * Xd1 - X1 * Xd2) + Y1 * (X0 * Xd2 - X2 * Xd0) + Y2 * (X1 * Xd0 - X0 * Xd1);
    m.Dn = (Yd0 - Yd2) * (Y1 - Y2) - (Yd1 - Yd2) * (Y0 - Y2);
    m.En = (X0 - X2) * (Yd1 - Yd2) - (Yd0 - Yd2) * (X1 - X2);
    m.Fn = Y0 * (X2 * Yd1 - X1 * Yd2) + Y1 * (X0 * Yd2 - X2 * Yd0) + Y2 * (X1 * Yd0 - X0 * Yd1);
    *matrix = m;
    return 0;
}

int getDisplayPoint(TouchPoint* display, const TouchPoint* screen, const TouchMatrix* matrix)
{
    // A default TouchMatrix has Divider 0, so an unset matrix is refused before any division.
    if (matrix->Divider == 0)
        return -1;
    // Samples come from a device: clamp them to the controller's range so
    // the products stay far inside 64 bits whatever it sends.
    const std::int64_t x = std::clamp(screen->x, 0, TOUCH_RAW_MAX), y = std::clamp(screen->y, 0, TOUCH_RAW_MAX);
    // C++ division truncates toward zero, as the calibration expects.
    display->x = static_cast<int>((matrix->An * x + matrix->Bn * y + matrix->Cn) / matrix->Divider);
    display->y = static_cast<int>((matrix->Dn * x + matrix->En * y + matrix->Fn) / matrix->Divider);
    return 0;
}

std::string CalibrationFilePath(int width, int height)
{
    char path[96];
    // Even with both sizes at their longest int form the path is about 61 characters, so 96 bytes
    // always holds it.
    std::snprintf(path, sizeof path, "/usr/res/data/calibration_tsc2007_%dx%d.dat", width, height);
    return path;
}

bool LoadCalibrationPoints(int width, int height, TouchPoint raw[3])
{
    const std::string path = CalibrationFilePath(width, height);
    unsigned char bytes[25];
    ssize_t got = -1;
    int fd = board_open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        // One byte more than a record set: a longer file is not ours either.
        size_t total = 0;
        ssize_t n = 0;
        while (total < sizeof bytes && (n = board_read(fd, bytes + total, sizeof bytes - total)) > 0)
            total += static_cast<size_t>(n);
        // A read error discards what was read so far. got becomes -1 and the size check below
        // fails.
        got = n < 0 ? -1 : static_cast<ssize_t>(total);
        board_close(fd);
    }
    // A missing, short, too long or unreadable file gets the same message and false, and raw is
    // left untouched.
    if (got != 24) {
        std::fprintf(stderr, "%s: Can't open file! \"%s\"\n", "_LoadCalData", path.c_str());
        return false;
    }
    // The values are not range-checked here. setCalibrationMatrix rejects out-of-range points when
    // they are used.
    for (int i = 0; i < 3; ++i) {
        raw[i].x = GetLe32(bytes + 8 * i);
        raw[i].y = GetLe32(bytes + 8 * i + 4);
    }
    return true;
}

bool SaveCalibrationPoints(int width, int height, const TouchPoint raw[3])
{
    const std::string path = CalibrationFilePath(width, height);
    const std::string temporary = path + ".new";
    unsigned char bytes[24];
    for (int i = 0; i < 3; ++i) {
        PutLe32(bytes + 8 * i, raw[i].x);
        PutLe32(bytes + 8 * i + 4, raw[i].y);
    }
    std::error_code ignored;
    // A failure to create the directory is ignored here. It surfaces as the failed open of the new
    // file.
    std::filesystem::create_directories(std::filesystem::path(BoardPath(path)).parent_path(), ignored);
    int fd = board_open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "%s: Can't open file! \"%s\"\n", "_SaveCalData", temporary.c_str());
        return false;
    }
    // fsync runs before the rename so the new bytes are on storage before the name points at them.
    bool written = board_write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) && board_fsync(fd) == 0;
    board_close(fd);
    // A power cut while saving leaves the old file or the new one, never half of one.
    if (!written || std::rename(BoardPath(temporary).c_str(), BoardPath(path).c_str()) != 0) {
        std::fprintf(stderr, "%s: Can't write file! \"%s\"\n", "_SaveCalData", path.c_str());
        // The new file is deleted on any failure, so no .new file is left next to the old one.
        std::remove(BoardPath(temporary).c_str());
        return false;
    }
    // This flushes the rename itself; the file data was already synced before it.
    board_sync();
    return true;
}

void RemoveCalibrationFile(int width, int height)
{
    // The result of remove is ignored, so a file that does not exist is not an error.
    std::remove(BoardPath(CalibrationFilePath(width, height)).c_str());
    board_sync();
}
