// The converters against the colour equations, written out here without
// tables, for every possible input.
#include "zvmp_conv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Saturates to a byte the way the converters are expected to.
int Clamp(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

struct Rgb {
    int r, g, b;
};

// Reference conversion in 16.16 fixed point; adding 32768 before the shift rounds to nearest.
// Example: Y, U and V of 128 give iu = iv = 0, so each channel is 128 + (32768 >> 16) = 128.
Rgb Expected(int y, int u, int v)
{
    int iu = u - 128, iv = v - 128;
    return {Clamp(y + ((iv * 91881 + 32768) >> 16)), Clamp(y + ((32768 - 22554 * iu - 46802 * iv) >> 16)),
        Clamp(y + ((iu * 116130 + 32768) >> 16))};
}

// For one U value, a 512 x 128 picture holding every (Y, V): block column
// = V, the four pixels of block row k carry Y = 4k ... 4k + 3.
struct Sweep {
    // 512 columns are 256 blocks, one per V value, and 128 rows are 64 block rows of 4 Y values
    // each, which covers all 256 Y values.
    static constexpr int kWidth = 512, kHeight = 128;
    std::vector<std::uint8_t> y = std::vector<std::uint8_t>(kWidth * kHeight);
    std::vector<std::uint8_t> u = std::vector<std::uint8_t>(kWidth / 2 * kHeight / 2);
    std::vector<std::uint8_t> v = std::vector<std::uint8_t>(kWidth / 2 * kHeight / 2);

    // The 2 x 2 block at block row row/2 starts at Y = 4 * (row/2); an odd row adds 2 and an odd
    // column adds 1. Row 5, column 3 gives 8 + 2 + 1 = 11.
    static int LumaAt(int row, int col) { return (row / 2) * 4 + (row % 2) * 2 + (col % 2); }

    explicit Sweep(int uValue)
    {
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col)
                y[row * kWidth + col] = std::uint8_t(LumaAt(row, col));
        for (int row = 0; row < kHeight / 2; ++row)
            for (int col = 0; col < kWidth / 2; ++col) {
                u[row * kWidth / 2 + col] = std::uint8_t(uValue);
                // Chroma is at half resolution, so chroma column col holds V = col, and it covers
                // picture columns 2col and 2col+1.
                v[row * kWidth / 2 + col] = std::uint8_t(col);
            }
    }
};

TEST(Converters, YuvToRgbIsExactForEveryInput)
{
    ConvBuildYUVtoRGBTable();
    const int w = Sweep::kWidth, h = Sweep::kHeight;
    // The RGB444 and RGB666 outputs take 4 bytes per pixel.
    std::vector<std::uint8_t> rgb565(w * h * 2), plain565(w * h * 2), rgb888(w * h * 3), rgb444(w * h * 4),
        rgb666(w * h * 4);
    int mismatches = 0;
    // Stops at the first U value with a mismatch, and reports at most three of them.
    for (int u = 0; u < 256 && mismatches == 0; ++u) {
        Sweep s(u);
        ConvIYUVtoRGB565(rgb565.data(), w, h, 0, s.y.data(), s.u.data(), s.v.data(), 0);
        ConvIYUVtoRGB565Plain(plain565.data(), w, h, s.y.data(), s.u.data(), s.v.data());
        ConvIYUVtoRGB888(rgb888.data(), w, h, 0, s.y.data(), s.u.data(), s.v.data(), 0);
        ConvIYUVtoRGB444(rgb444.data(), w, h, 0, s.y.data(), s.u.data(), s.v.data(), 0);
        ConvIYUVtoRGB666(rgb666.data(), w, h, 0, s.y.data(), s.u.data(), s.v.data(), 0);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                int i = row * w + col;
                // Each chroma sample covers two columns, so the pixel's V is col / 2.
                Rgb e = Expected(Sweep::LumaAt(row, col), u, col / 2);
                std::uint16_t p565 = std::uint16_t(rgb565[i * 2] | rgb565[i * 2 + 1] << 8);
                // RGB565 keeps the top 5, 6 and 5 bits of R, G and B, stored low byte first.
                std::uint16_t want565 = std::uint16_t(((e.r >> 3) << 11) | ((e.g >> 2) << 5) | (e.b >> 3));
                std::uint32_t p666;
                std::memcpy(&p666, &rgb666[i * 4], 4);
                std::uint32_t b6 = std::uint32_t(e.b) >> 2;
                // The layout the test requires: the top 6 bits of R at bit 10, the top 6 of G at
                // bit 4, the upper 4 of B's 6 bits at bits 0-3 and its lower 2 at bits 16-17. B =
                // 255 gives b6 = 63, so 15 | (3 << 16).
                std::uint32_t want666 = (std::uint32_t(e.r >> 2) << 10) | (std::uint32_t(e.g >> 2) << 4) | (b6 >> 2)
                    | ((b6 & 3) << 16);
                // The plain path must also match the vector path byte for byte; RGB444 output is a
                // zero byte followed by full 8-bit R, G and B.
                bool ok = p565 == want565 && std::memcmp(&plain565[i * 2], &rgb565[i * 2], 2) == 0
                    && rgb888[i * 3] == e.r && rgb888[i * 3 + 1] == e.g && rgb888[i * 3 + 2] == e.b
                    && rgb444[i * 4] == 0 && rgb444[i * 4 + 1] == e.r && rgb444[i * 4 + 2] == e.g
                    && rgb444[i * 4 + 3] == e.b && p666 == want666;
                if (!ok && ++mismatches <= 3)
                    ADD_FAILURE() << "Y " << Sweep::LumaAt(row, col) << " U " << u << " V " << col / 2 << ": 565 "
                                  << std::hex << p565 << " want " << want565;
            }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Converters, KnownColoursAndTheTablesAreBuiltOnce)
{
    ConvBuildYUVtoRGBTable();
    ConvBuildRGBtoYUVTable();
    // Building again must not raise the count; two builds means one per table.
    int builds = ConvTableBuilds();
    ConvBuildYUVtoRGBTable();
    ConvBuildRGBtoYUVTable();
    EXPECT_EQ(ConvTableBuilds(), builds);
    EXPECT_EQ(builds, 2);

    // Mid grey is 0x8410; Y 255 with V 255 saturates red.
    std::vector<std::uint8_t> y(16 * 2, 128), u(8, 128), v(8, 128), out(2 * 2 * 2);
    ConvIYUVtoRGB565(out.data(), 2, 2, 0, y.data(), u.data(), v.data(), 0);
    EXPECT_EQ(out[0] | out[1] << 8, 0x8410);
    std::fill(y.begin(), y.end(), 255);
    std::fill(v.begin(), v.end(), 255);
    std::vector<std::uint8_t> rgb(2 * 2 * 3);
    ConvIYUVtoRGB888(rgb.data(), 2, 2, 0, y.data(), u.data(), v.data(), 0);
    // Red is 255 + ((127 * 91881 + 32768) >> 16) = 255 + 178, clamped to 255.
    EXPECT_EQ(rgb[0], 255);
}

// Widths that are not multiples of 16 take the vector path for the first
// columns and the plain one for the rest; both read the padded strides.
TEST(Converters, VectorAndPlainPathsAgreeOnAwkwardSizes)
{
    for (int w : {2, 18, 46, 50, 158}) {
        for (int h : {2, 6, 7}) {
            // Rounds the width up to a multiple of 16: 18 gives 32, 46 gives 48, 158 gives 160.
            int stride = (w + 15) & ~15;
            // (h + 1) / 2 chroma rows, so an odd height of 7 still has 4 chroma rows.
            std::vector<std::uint8_t> y(stride * h), u(stride / 2 * ((h + 1) / 2)), v(u.size());
            for (std::size_t i = 0; i < y.size(); ++i)
                y[i] = std::uint8_t(i * 37 + 11);
            for (std::size_t i = 0; i < u.size(); ++i) {
                u[i] = std::uint8_t(i * 53 + 3);
                v[i] = std::uint8_t(255 - i * 29);
            }
            // Two 0xAB bytes after the picture act as a guard against writing past its end.
            std::vector<std::uint8_t> a(w * h * 2 + 2, 0xAB), b(w * h * 2 + 2, 0xAB);
            ConvIYUVtoRGB565(a.data(), w, h, 0, y.data(), u.data(), v.data(), 0);
            ConvIYUVtoRGB565Plain(b.data(), w, h, y.data(), u.data(), v.data());
            EXPECT_EQ(a, b) << w << " x " << h;
            EXPECT_EQ(a[w * h * 2], 0xAB) << "wrote past the picture";
        }
    }
}

TEST(Converters, RgbToYuvIsExactForEveryColour)
{
    // Each 2 x 2 block is one colour, so its U and V are that colour's:
    // one picture per G value, block row = R, block column = B.
    const int w = 512, h = 512;
    // 256 block columns and 256 block rows cover every B and R value for each G.
    std::vector<std::uint8_t> rgb(w * h * 3), y(w * h), u(w / 2 * h / 2), v(w / 2 * h / 2);
    int mismatches = 0;
    for (int g = 0; g < 256 && mismatches == 0; ++g) {
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                std::uint8_t* p = &rgb[(row * w + col) * 3];
                p[0] = std::uint8_t(row / 2);
                p[1] = std::uint8_t(g);
                p[2] = std::uint8_t(col / 2);
            }
        ConvRGB888toIYUV(y.data(), u.data(), v.data(), w, h, rgb.data());
        // Only the top-left pixel of each block is checked; all four pixels hold the same colour.
        for (int row = 0; row < h && mismatches < 3; row += 2)
            for (int col = 0; col < w; col += 2) {
                const std::uint8_t* p = &rgb[(row * w + col) * 3];
                int r = p[0], b = p[2];
                int ey = (19595 * r + 38470 * g + 7471 * b + 32768) >> 16;
                // 8421375 is 128 * 65536 + 32767, the chroma offset of 128 plus rounding: black
                // gives U = 8421375 >> 16 = 128.
                int eu = (-11059 * r - 21709 * g + 32768 * b + 8421375) >> 16;
                int ev = (32768 * r - 27439 * g - 5329 * b + 8421375) >> 16;
                if (y[row * w + col] != ey || u[row / 2 * w / 2 + col / 2] != eu
                    || v[row / 2 * w / 2 + col / 2] != ev) {
                    ++mismatches;
                    ADD_FAILURE() << "RGB " << r << "," << g << "," << b;
                }
            }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Converters, Rgb565InputAndBlocksOfFourColours)
{
    // RGB565 input for all 65536 values, one colour per block.
    const int w = 512, h = 512;
    std::vector<std::uint8_t> src(w * h * 2), y(w * h), u(w / 2 * h / 2), v(w / 2 * h / 2);
    for (int block = 0; block < 65536; ++block) {
        int bx = block % 256, by = block / 256;
        for (int i = 0; i < 4; ++i) {
            // Block b fills rows 2*(b/256) and one below it, and columns 2*(b%256) and one to the
            // right, low byte first.
            int r = by * 2 + (i >> 1), c = bx * 2 + (i & 1);
            src[(r * w + c) * 2] = std::uint8_t(block & 0xFF);
            src[(r * w + c) * 2 + 1] = std::uint8_t(block >> 8);
        }
    }
    ConvRGB565toIYUV(y.data(), u.data(), v.data(), w, h, src.data());
    int bad = 0;
    for (int block = 0; block < 65536 && bad < 3; ++block) {
        int bx = block % 256, by = block / 256;
        // Widens 5 and 6 bits by shifting alone, so 0xFFFF is expected as R 248, G 252, B 248.
        int r = ((block >> 11) & 0x1F) << 3, g = ((block >> 5) & 0x3F) << 2, b = (block & 0x1F) << 3;
        int eu = (-11059 * r - 21709 * g + 32768 * b + 8421375) >> 16;
        if (y[by * 2 * w + bx * 2] != ((19595 * r + 38470 * g + 7471 * b + 32768) >> 16)
            || u[by * w / 2 + bx] != eu) {
            ++bad;
            ADD_FAILURE() << "RGB565 " << std::hex << block;
        }
    }

    // A block of four colours: U and V are the averages of the four 8-bit
    // values, and the padding repeats the last value of each row.
    const int pw = 2, ph = 2;
    // Red, green, blue and white in one 2 x 2 block; us holds the U of each on its own.
    std::uint8_t four[pw * ph * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::vector<std::uint8_t> py(16 * 2, 0), pu(8, 0), pv(8, 0);
    ConvRGB888toIYUV(py.data(), pu.data(), pv.data(), pw, ph, four);
    int us[4] = {(-11059 * 255 + 8421375) >> 16, (-21709 * 255 + 8421375) >> 16, (32768 * 255 + 8421375) >> 16,
        (-11059 * 255 - 21709 * 255 + 32768 * 255 + 8421375) >> 16};
    // The block's U is the truncated mean of the four per-pixel U values.
    EXPECT_EQ(pu[0], (us[0] + us[1] + us[2] + us[3]) >> 2);
    // Padding repeats the last pixel of each row: index 1 for width 2, up to index 15 of the
    // 16-byte stride.
    EXPECT_EQ(py[15], py[1]);
    EXPECT_EQ(py[16 + 15], py[16 + 1]);
    // The only chroma sample is repeated across the 8-byte chroma row.
    EXPECT_EQ(pu[7], pu[0]);
}

TEST(Converters, YuvCopiesKeepOrMoveThePlanes)
{
    const int w = 8, h = 4;
    std::vector<std::uint8_t> y(16 * h), u(8 * h / 2), v(8 * h / 2);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = std::uint8_t(i);
    std::fill(u.begin(), u.end(), 100);
    std::fill(v.begin(), v.end(), 200);
    // Source stride 16, destination packed at the width.
    std::vector<std::uint8_t> dst(w * h * 3 / 2, 0);
    // Source luma rows are 16 apart and destination rows 8, so destination byte 8 is the start of
    // source row 2 at byte 16. U follows at 32 and V at 32 + 8 = 40.
    ConvIYUVtoIYUV(dst.data(), w, h, w, y.data(), u.data(), v.data(), 16);
    EXPECT_EQ(dst[w], y[16]);
    EXPECT_EQ(dst[w * h], 100);
    EXPECT_EQ(dst[w * h + w * h / 4], 200);
    ConvIYUVtoYV12(dst.data(), w, h, w, y.data(), u.data(), v.data(), 16);
    // YV12 puts V first, so 200 comes before 100.
    EXPECT_EQ(dst[w * h], 200);
    EXPECT_EQ(dst[w * h + w * h / 4], 100);
    // Equal strides: one copy per plane.
    std::vector<std::uint8_t> packedY(w * h, 7), out(w * h * 3 / 2, 0);
    // Source and destination strides are both 8, so the last luma byte is 7 and the last V byte is
    // 200.
    ConvIYUVtoIYUV(out.data(), w, h, w, packedY.data(), u.data(), v.data(), w);
    EXPECT_EQ(out[w * h - 1], 7);
    EXPECT_EQ(out[w * h * 3 / 2 - 1], 200);
}

}  // namespace
