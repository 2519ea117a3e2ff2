/*
 * Turns a picture into run-length text and compares that text with a stored file, or rewrites the
 * file when ZV_UPDATE_GOLDEN is exactly "1". Runs16 and Runs8 share one template, so 8-bit and
 * 16-bit pictures give the same format. Check returns an empty string on a match or after a
 * rewrite, else a message naming the first differing line.
 */
#include "golden.h"

#include "temp_board.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace golden {

namespace {

template <typename T>
std::string Runs(const T* pixels, int width, int height, T background)
{
    std::ostringstream out;
    out << width << "x" << height << "\n";
    for (int y = 0; y < height; ++y) {
        // Rows are packed with no padding, so row y starts y*width elements in; the size_t cast
        // keeps that product out of int arithmetic.
        const T* row = pixels + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width;) {
            if (row[x] == background) {
                ++x;
                continue;
            }
            int start = x;
            // A run is the longest stretch equal to its first pixel. For example, row 0 holding 0
            // 5 5 7 with background 0 gives "0 1 2 5" and "0 3 1 7".
            while (x < width && row[x] == row[start])
                ++x;
            char line[64];
            std::snprintf(line, sizeof line, "%d %d %d %x\n", y, start, x - start, static_cast<unsigned>(row[start]));
            out << line;
        }
    }
    return out.str();
}

}  // namespace

std::string Runs16(const std::uint16_t* pixels, int width, int height, std::uint16_t background)
{
    return Runs(pixels, width, height, background);
}

std::string Runs8(const std::uint8_t* pixels, int width, int height, std::uint8_t background)
{
    return Runs(pixels, width, height, background);
}

std::string Check(const std::string& name, const std::string& text)
{
    const std::string path = std::string(ZV_GOLDEN_DIR) + "/" + name + ".txt";
    const char* update = std::getenv("ZV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        zvtest::WriteFile(path, text);
        return "";
    }
    if (!std::filesystem::exists(path))
        return "no golden " + path + " (run with ZV_UPDATE_GOLDEN=1 to write it)";
    std::string expected = zvtest::ReadFile(path);
    if (expected == text)
        return "";
    // The first line that differs says where.
    std::istringstream a(expected), b(text);
    std::string la, lb;
    int line = 1;
    // Stops at the first differing pair or when either text runs out, so a text that is only
    // shorter or longer is reported just past the shorter one.
    while (std::getline(a, la) && std::getline(b, lb) && la == lb)
        ++line;
    return name + " differs from its golden at line " + std::to_string(line) + ": expected \"" + la + "\", got \"" + lb + "\"";
}

}  // namespace golden
