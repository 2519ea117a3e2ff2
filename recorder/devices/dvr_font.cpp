// Drawing with the 8 x 16 font (the glyph table is generated).
#include "dvr_font.h"

namespace {

// One routine for both planes: `Put(px, py, set)` writes one pixel.
template <typename Put>
int Draw(int width, int height, int x, int y, int scale, const char* text, Put put)
{
    // A null text draws nothing.
    if (!text)
        return 0;
    const int cellW = DVR_FONT_WIDTH * scale;
    const int cellH = DVR_FONT_HEIGHT * scale;
    int drawn = 0;
    int pen = x;
    // Stops at the terminator or after DVR_FONT_MAX_CHARS characters, whichever comes first.
    for (int i = 0; i < DVR_FONT_MAX_CHARS && text[i]; ++i) {
        if (pen < 0 || y < 0 || pen + cellW > width || y + cellH > height)
            continue;  // a cell that does not fit is skipped and the pen stays
        const unsigned char* glyph = g_DvrFont8x16[static_cast<unsigned char>(text[i])];
        for (int row = 0; row < cellH; ++row) {
            // Each glyph row and column is repeated `scale` times. With scale 2, output row 5
            // reads glyph row 2 and output column 9 tests bit 7 - 4 = 3.
            unsigned bits = glyph[row / scale];
            for (int col = 0; col < cellW; ++col)
                put(pen + col, y + row, (bits >> (7 - col / scale)) & 1);
        }
        pen += cellW;
        ++drawn;
    }
    return drawn;
}

}  // namespace

int DvrFontDraw16(const DvrPlane16& plane, int x, int y, const char* text, std::uint16_t foreground,
    int background, int keyColour)
{
    if (!plane.pixels)
        return 0;
    // A background equal to the key colour leaves the plane's existing pixels under clear bits
    // untouched.
    const bool keepClear = background == keyColour;
    // Scale 2 gives 16 x 32 cells; pixels are addressed through `stride`, not `width`.
    return Draw(plane.width, plane.height, x, y, 2, text, [&](int px, int py, bool set) {
        if (set)
            plane.pixels[py * plane.stride + px] = foreground;
        else if (!keepClear)
            plane.pixels[py * plane.stride + px] = static_cast<std::uint16_t>(background);
    });
}

int DvrFontDrawLuma(std::uint8_t* luma, int width, int height, int x, int y, const char* text,
    std::uint8_t foreground, int background)
{
    if (!luma)
        return 0;
    const bool keepClear = background == DVR_FONT_LUMA_CLEAR;
    // Scale 1; the luma plane's line length is `width`.
    return Draw(width, height, x, y, 1, text, [&](int px, int py, bool set) {
        if (set)
            luma[py * width + px] = foreground;
        else if (!keepClear)
            luma[py * width + px] = static_cast<std::uint8_t>(background);
    });
}
