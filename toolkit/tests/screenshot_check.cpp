/*
 * Compares the current 480 x 320 screen and the object-tree dump with reference files named after
 * the case. The RGB565 plane is widened to 8-bit RGB, then either written as the new reference
 * when RVX_UPDATE_REFERENCES is 1, or checked pixel by pixel against the reference PNG; only when
 * every pixel matches is the tree dump compared with its text file.
 */
#include "screenshot_check.h"

#include "sample_screen.h"

#include "nanox.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr int kW = 480, kH = 320;

std::vector<std::uint8_t> ScreenRgb()
{
    std::vector<std::uint8_t> rgb(kW * kH * 3);
    const std::uint16_t* plane = GsScreenPixels();
    for (int i = 0; i < kW * kH; ++i) {
        unsigned v = plane[i], r = (v >> 11) << 3, g = ((v >> 5) & 0x3F) << 2, b = (v & 0x1F) << 3;
        // Each channel is shifted to the top of a byte and its high bits repeated into the low
        // ones, so red 31 gives 248 | 7 = 255 and green 63 gives 252 | 3 = 255, while 0 stays 0.
        rgb[i * 3] = static_cast<std::uint8_t>(r | r >> 5);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(g | g >> 6);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(b | b >> 5);
    }
    return rgb;
}

bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgb)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = kW;
    png.height = kH;
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, std::vector<std::uint8_t>& rgb)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    // Setting the format after the header is read makes libpng convert any stored layout to three
    // bytes per pixel on finish.
    png.format = PNG_FORMAT_RGB;
    if (png.width != kW || png.height != kH) {
        png_image_free(&png);
        return false;
    }
    rgb.resize(kW * kH * 3);
    return png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

std::string CheckScreenshot(const std::string& name)
{
    std::string base = std::string(RVX_REFERENCE_DIR) + "/" + name;
    std::vector<std::uint8_t> actual = ScreenRgb();
    std::string tree = DumpObjectTree();
    const char* update = std::getenv("RVX_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        if (!WritePng(base + ".png", actual))
            return "cannot write " + base + ".png";
        std::ofstream(base + ".txt") << tree;
        return "";
    }
    std::vector<std::uint8_t> expected;
    if (!ReadPng(base + ".png", expected))
        return "no reference " + base + ".png";
    for (int i = 0; i < kW * kH; ++i) {
        if (std::equal(&actual[i * 3], &actual[i * 3 + 3], &expected[i * 3]))
            continue;
        WritePng(name + "_err.png", actual);
        std::ostringstream out;
        // The flat index is turned back into column and row: i = 961 gives (1, 2).
        out << name << ": first difference at (" << i % kW << ", " << i / kW << "): drawn " << int(actual[i * 3])
            << "," << int(actual[i * 3 + 1]) << "," << int(actual[i * 3 + 2]) << ", reference "
            << int(expected[i * 3]) << "," << int(expected[i * 3 + 1]) << "," << int(expected[i * 3 + 2])
            << "; the whole screen is in " << name << "_err.png";
        return out.str();
    }
    // If the text reference cannot be opened, it reads as empty, so any non-empty tree is reported
    // as different.
    std::ifstream in(base + ".txt");
    std::stringstream reference;
    reference << in.rdbuf();
    if (tree != reference.str())
        return name + ": the object tree differs from " + base + ".txt:\n" + tree;
    return "";
}

