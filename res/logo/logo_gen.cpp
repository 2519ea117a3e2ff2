// Makes the boot loader's logo files "/usr/res/logo/logo_kor.bin" and
// "logo_eng.bin": a 480 x 320 picture in the LCD's RGB565 (little-endian,
// rows top to bottom, no header), the product's emblem above its name in
// the set's script. The UI only copies these files; the boot loader shows
// them.
//
// usage: logo_gen FONT OUT_DIR
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The picture is 480 x 320, so m_pixels holds 153600 pixels and save writes 2 bytes each: 307200
// bytes per file.
const int kWidth = 480;
const int kHeight = 320;

// Channels are kept as doubles on the 0 to 255 scale, so overlapping blends add up without
// rounding; rounding happens only once, in save.
struct Rgb {
    double r, g, b;
};

// The product palette: night blue ground, amber emblem, white name.
const Rgb kGround {0x10, 0x1A, 0x2C};
const Rgb kAmber {0xF2, 0xA5, 0x1A};
const Rgb kWhite {0xF4, 0xF6, 0xF8};

// Each Picture starts filled with kGround. Draw with emblem and text, then call save; pixels are
// kept unrounded until save packs them.
class Picture {
public:
    Picture() : m_pixels(kWidth * kHeight, kGround) {}

    void blend(int x, int y, Rgb colour, double alpha)
    {
        // Points off the picture are dropped, so shapes and glyphs may run past the edges. A
        // coverage of zero or less leaves the pixel alone.
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || alpha <= 0)
            return;
        if (alpha > 1)
            alpha = 1;
        Rgb& p = m_pixels[y * kWidth + x];
        // This is a linear mix toward the colour. For example, alpha 0.5 of kAmber red (242) over
        // ground red (16) gives 129.
        p = {p.r + (colour.r - p.r) * alpha, p.g + (colour.g - p.g) * alpha, p.b + (colour.b - p.b) * alpha};
    }

    // A ring with a lens dot: the emblem, anti-aliased by coverage.
    void emblem(double cx, double cy, double outer, double inner, double dot)
    {
        // The box reaches 2 pixels past the outer radius so that the half-pixel fringe of the edge
        // is inside it.
        for (int y = static_cast<int>(cy - outer - 2); y <= cy + outer + 2; ++y)
            for (int x = static_cast<int>(cx - outer - 2); x <= cx + outer + 2; ++x) {
                // The distance is measured from the pixel's centre, hence the +0.5.
                double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                // Coverage is the nearer of the two edges plus half a pixel, and it is negative
                // outside the ring. With outer 58 and inner 46: d = 52 gives 6.5, clamped to 1
                // (full); d = 58 gives 0.5 (half); d = 59 gives -0.5 (skipped).
                double ring = std::min(outer - d + 0.5, d - inner + 0.5);
                blend(x, y, kAmber, ring);
                // The dot is fully covered up to dot - 0.5 from the centre and fades over one
                // pixel.
                blend(x, y, kAmber, dot - d + 0.5);
            }
    }

    // The first pass only measures the advances, to centre the line; the second pass renders. Any
    // size or character the font cannot load returns false, and main then reports the title as
    // missing.
    bool text(FT_Face face, const std::u32string& text, int pixelSize, int baseline)
    {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)))
            return false;
        long width = 0;
        for (char32_t c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_DEFAULT))
                return false;
            // Advances are in 26.6 fixed point; shifting by 6 gives whole pixels.
            width += face->glyph->advance.x >> 6;
        }
        // For example, a measured width of 300 gives pen 90. A title wider than 480 gives a
        // negative pen, and blend then clips it.
        long pen = (kWidth - width) / 2;
        for (char32_t c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER))
                return false;
            FT_GlyphSlot g = face->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col)
                    blend(static_cast<int>(pen + g->bitmap_left + col), static_cast<int>(baseline - g->bitmap_top + row),
                        kWhite, g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0);
            pen += g->advance.x >> 6;
        }
        return true;
    }

    bool save(const std::string& path) const
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return false;
        for (const Rgb& p : m_pixels) {
            // Each channel is rounded and its top 5, 6 and 5 bits are kept. For example, kAmber
            // (242, 165, 26) gives 30<<11 | 41<<5 | 3 = 0xF523.
            auto v = static_cast<std::uint16_t>((static_cast<int>(p.r + 0.5) >> 3) << 11
                | (static_cast<int>(p.g + 0.5) >> 2) << 5 | (static_cast<int>(p.b + 0.5) >> 3));
            // The low byte goes first, so 0xF523 is written as 0x23 then 0xF5.
            unsigned char bytes[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
            std::fwrite(bytes, 1, 2, out);
        }
        // fclose flushes the buffered bytes, so a failed final write shows up here.
        return std::fclose(out) == 0;
    }

private:
    std::vector<Rgb> m_pixels;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: logo_gen FONT OUT_DIR\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    // A failure of either step is reported as the font not opening.
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
        std::fprintf(stderr, "logo_gen: cannot open the font %s\n", argv[1]);
        return 1;
    }
    struct Set {
        const char* name;
        std::u32string title;
    };
    // The name becomes part of the file name: logo_kor.bin and logo_eng.bin.
    const Set sets[] = {{"kor", U"젤브라"}, {"eng", U"ZELVRA"}};
    for (const Set& set : sets) {
        // Each set gets a fresh Picture, so the two titles never overlap.
        Picture picture;
        // The emblem is centred horizontally (240 = kWidth / 2). The ring runs from radius 46 to
        // 58 around y 120, so it reaches down to about y 178, well above the title's baseline at
        // 250.
        picture.emblem(240, 120, 58, 46, 18);
        if (!picture.text(face, set.title, 48, 250)) {
            std::fprintf(stderr, "logo_gen: the font lacks the %s title\n", set.name);
            // A file already written for an earlier set stays in OUT_DIR.
            return 1;
        }
        // OUT_DIR is not created here; if it is missing, fopen fails and the error below is
        // reported.
        std::string path = std::string(argv[2]) + "/logo_" + set.name + ".bin";
        if (!picture.save(path)) {
            std::fprintf(stderr, "logo_gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
