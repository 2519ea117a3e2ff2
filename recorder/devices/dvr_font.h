// The recorder's 8 x 16 bitmap font (code page 437: 256 glyphs of 16 rows,
// one byte per row from the top, most significant bit leftmost) and the two
// ways it is drawn: doubled into a 16-bit graphics plane (16 x 32 cells) and
// at its own size into a frame's luma plane (8 x 16 cells).
//
// The glyph table is generated at build time from the VGA console font of a
// Debian package (res/font/).
//
// Thread contract: the table is constant; the draw functions touch only the
// plane they are given, so any thread may draw into a plane it owns.
#pragma once

#include <cstdint>

extern const unsigned char g_DvrFont8x16[256][16];

enum {
    DVR_FONT_WIDTH = 8,
    DVR_FONT_HEIGHT = 16,
    DVR_FONT_MAX_CHARS = 128,    // longer texts are cut
    DVR_FONT_LUMA_CLEAR = 128,   // luma background that leaves pixels alone
};

// A 16-bit plane of `width` x `height` pixels, `stride` pixels per line.
struct DvrPlane16 {
    std::uint16_t* pixels;
    int width, height, stride;
};

// Draws `text` at (x, y) with each glyph doubled. Set bits take `foreground`;
// clear bits take `background`, unless it is the key colour `keyColour`, in
// which case they stay as they are. A character whose cell would pass the
// right or bottom edge is skipped and the pen stays. Returns the characters
// drawn.
int DvrFontDraw16(const DvrPlane16& plane, int x, int y, const char* text, std::uint16_t foreground,
    int background, int keyColour);

// Draws `text` at (x, y) into a luma plane of line length `width`, glyphs at
// their own size; a `background` of DVR_FONT_LUMA_CLEAR leaves clear bits
// alone. Same cut rules as above. Returns the characters drawn.
int DvrFontDrawLuma(std::uint8_t* luma, int width, int height, int x, int y, const char* text,
    std::uint8_t foreground, int background);
