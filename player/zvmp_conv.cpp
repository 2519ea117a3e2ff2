// Table-driven YUV <-> RGB converters (zvmp_conv.h). The YUV -> RGB565
// converter, the one the magnifier uses for every frame request, has an
// SSE2 path that runs sixteen pixels at a time and computes the chroma
// offsets with the tables' own integer arithmetic, so both paths give the
// same bits (the tests compare them for every input); on processors with
// AVX2 the same arithmetic runs 32 pixels at a time.
#include "zvmp_conv.h"

#include <atomic>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Sums of Y and a chroma offset lie in -227 ... 482.
constexpr int kSatBias = 384;
// Sat reads index value + 384, so the table covers -384 ... 639, wider than the range the sums
// reach.
constexpr int kSatSize = 1024;

// Per-chroma-value offsets indexed by the raw byte 0 ... 255. Red and blue are already rounded
// integers; the two green parts stay unshifted 16.16 products that BlockChroma adds before one
// shift.
struct YuvToRgbTables {
    std::int32_t rFromV[256];
    std::int32_t bFromU[256];
    std::int32_t gFromV[256];
    std::int32_t gFromU[256];
    std::uint8_t sat[kSatSize];
};

// Unshifted 16.16 products per colour component, summed and shifted in RgbToIyuv. uvb serves both
// U from blue and V from red because those two coefficients are equal.
struct RgbToYuvTables {
    std::int32_t yr[256], yg[256], yb[256];
    std::int32_t ur[256], ug[256];
    std::int32_t uvb[256];  // 32768 x: U from B and V from R
    std::int32_t vg[256], vb[256];
};

YuvToRgbTables g_yuv;
RgbToYuvTables g_rgb;
// call_once builds each table exactly once, even when several threads convert at the same moment.
std::once_flag g_yuvOnce, g_rgbOnce;
// Counts table builds; it is incremented only inside call_once, so it ends at most at 2.
std::atomic<int> g_builds{0};

inline int PaddedStride(int width)
{
    // Rounds the width up to a multiple of 16, e.g. 168 to 176. Luma planes are read and written
    // at this stride, chroma planes at half of it.
    return (width + 15) & ~15;
}

inline std::uint8_t Sat(int value)
{
    // Clamps to 0 ... 255 by table lookup; value must lie in -384 ... 639.
    return g_yuv.sat[value + kSatBias];
}

// The three chroma offsets of one block.
struct Chroma {
    int r, g, b;
};

inline Chroma BlockChroma(std::uint8_t u, std::uint8_t v)
{
    // The green sum carries gFromU's 32768 rounding term before the arithmetic shift. For u = v =
    // 128 (i = 0) all three offsets are 0, so grey pixels keep R = G = B = Y.
    return {g_yuv.rFromV[v], (g_yuv.gFromU[u] + g_yuv.gFromV[v]) >> 16, g_yuv.bFromU[u]};
}

// Walks the image in 2 x 2 blocks and hands each pixel to `put(row, col,
// R, G, B)`.
template <typename Put>
void ForEachPixel(int width, int height, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
    Put put)
{
    // An odd width or height leaves the last block short. The dy and dx bounds skip the pixels
    // past the edge, while col / 2 still gives the edge column its block's chroma.
    if (width <= 0 || height <= 0)
        return;
    int strideY = PaddedStride(width);
    int strideC = strideY / 2;
    for (int row = 0; row < height; row += 2) {
        const std::uint8_t* uRow = u + (row / 2) * strideC;
        const std::uint8_t* vRow = v + (row / 2) * strideC;
        for (int col = 0; col < width; col += 2) {
            Chroma c = BlockChroma(uRow[col / 2], vRow[col / 2]);
            for (int dy = 0; dy < 2 && row + dy < height; ++dy) {
                const std::uint8_t* yRow = y + (row + dy) * strideY;
                for (int dx = 0; dx < 2 && col + dx < width; ++dx) {
                    int luma = yRow[col + dx];
                    // Sat clamps each channel, so put receives values in 0 ... 255.
                    put(row + dy, col + dx, Sat(luma + c.r), Sat(luma + c.g), Sat(luma + c.b));
                }
            }
        }
    }
}

inline std::uint16_t Pack565(int r, int g, int b)
{
    // Keeps the top 5, 6 and 5 bits: (255, 128, 0) gives 0xF800 | 0x0400 | 0 = 0xFC00.
    return std::uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Writes the luma plane, then `first` and `second` at half stride and half height. ConvIYUVtoYV12
// gets the other chroma order by swapping the two arguments.
void CopyPlanes(std::uint8_t* dst, int width, int height, int dstStride, const std::uint8_t* y,
    const std::uint8_t* first, const std::uint8_t* second, int srcStride)
{
    if (!dst || !y || !first || !second || width <= 0 || height <= 0)
        return;
    // With both strides equal to the width the planes are contiguous: 160 x 120 copies 19200 luma
    // bytes and 4800 bytes for each chroma plane.
    if (dstStride == width && srcStride == width) {
        std::size_t lumaBytes = std::size_t(width) * height;
        std::memcpy(dst, y, lumaBytes);
        std::memcpy(dst + lumaBytes, first, lumaBytes / 4);
        std::memcpy(dst + lumaBytes + lumaBytes / 4, second, lumaBytes / 4);
        return;
    }
    for (int row = 0; row < height; ++row)
        std::memcpy(dst + std::size_t(row) * dstStride, y + std::size_t(row) * srcStride, width);
    // The chroma planes start after dstStride x height luma bytes.
    std::uint8_t* out = dst + std::size_t(dstStride) * height;
    for (const std::uint8_t* plane : {first, second}) {
        for (int row = 0; row < height / 2; ++row)
            std::memcpy(out + std::size_t(row) * (dstStride / 2), plane + std::size_t(row) * (srcStride / 2),
                width / 2);
        out += std::size_t(dstStride / 2) * (height / 2);
    }
}

#if defined(__SSE2__)
// Two rows of sixteen pixels that share eight chroma samples.
inline void Rgb565Block16x2(std::uint16_t* out0, std::uint16_t* out1, const std::uint8_t* y0,
    const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v)
{
    // Handles 16 luma bytes per row and 8 bytes each of U and V.
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(255);
    // The table entries, computed eight at a time in 32-bit lanes. Each
    // factor above 32767 is split into a multiple of 65536 (which the shift
    // takes out whole) and a remainder that fits a 16-bit multiply:
    //   (i * 91881 + 32768) >> 16             = i + ((i * 26345 + 32768) >> 16)
    //   (i * 116130 + 32768) >> 16            = 2i + ((i * -14942 + 32768) >> 16)
    //   (32768 - 22554 iu - 46802 iv) >> 16   = -iv + ((32768 - 22554 iu + 18734 iv) >> 16)
    const __m128i bias = _mm_set1_epi16(128);
    // _mm_loadl_epi64 reads 8 bytes; widening to 16 bits and subtracting 128 gives signed offsets
    // -128 ... 127, the table's i.
    const __m128i iu = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero), bias);
    const __m128i iv = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero), bias);
    const __m128i two = _mm_set1_epi16(2);
    // Interleaves a and b so that _mm_madd_epi16 yields a x (low half of factors) + b x (high
    // half) in 32 bits. It adds `add`, shifts right 16 arithmetically and packs back to 16 bits
    // with signed saturation.
    auto fixed = [&](__m128i a, __m128i b, __m128i factors, __m128i add) {
        __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), factors), add);
        __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), factors), add);
        return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
    };
    const __m128i none = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(32768);
    // Pairing iv with 2 under a high factor of 16384 supplies the 32768 rounding term. For iv =
    // 127: (127 x 26345 + 32768) >> 16 = 51, and 127 + 51 = 178, the table entry.
    const __m128i rv = _mm_add_epi16(iv, fixed(iv, two, _mm_set1_epi32((16384 << 16) | 26345), none));
    // Masking with 0xFFFF stores -14942 as its 16-bit two's complement, which madd reads as
    // signed. For iu = 127: 254 + ((-1897634 + 32768) >> 16) = 254 - 29 = 225, as the table gives.
    const __m128i bv = _mm_add_epi16(_mm_add_epi16(iu, iu),
        fixed(iu, two, _mm_set1_epi32((16384 << 16) | (-14942 & 0xFFFF)), none));
    // 18734 is 65536 - 46802; subtracting iv afterwards restores the whole multiple that the split
    // took out.
    const __m128i gv = _mm_sub_epi16(fixed(iu, iv, _mm_set1_epi32((18734 << 16) | (-22554 & 0xFFFF)), half), iv);
    // Each chroma offset covers two neighbouring pixels.
    const __m128i rLo = _mm_unpacklo_epi16(rv, rv), rHi = _mm_unpackhi_epi16(rv, rv);
    const __m128i gLo = _mm_unpacklo_epi16(gv, gv), gHi = _mm_unpackhi_epi16(gv, gv);
    const __m128i bLo = _mm_unpacklo_epi16(bv, bv), bHi = _mm_unpackhi_epi16(bv, bv);
    const __m128i maskR = _mm_set1_epi16(0xF8), maskG = _mm_set1_epi16(0xFC);
    auto pack = [&](__m128i luma, __m128i ro, __m128i go, __m128i bo) {
        // Clamps with 16-bit min and max instead of the sat table; the results are the same 0 ...
        // 255 values. Masking with 0xF8 and 0xFC before the shifts places the channels exactly as
        // Pack565 does.
        __m128i rr = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(luma, ro), zero), top);
        __m128i gg = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(luma, go), zero), top);
        __m128i bb = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(luma, bo), zero), top);
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(rr, maskR), 8),
                                _mm_slli_epi16(_mm_and_si128(gg, maskG), 3)),
            _mm_srli_epi16(bb, 3));
    };
    // Both rows use the same chroma offsets; luma is loaded unaligned.
    for (int line = 0; line < 2; ++line) {
        __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line ? y1 : y0));
        __m128i lo = _mm_unpacklo_epi8(luma, zero), hi = _mm_unpackhi_epi8(luma, zero);
        std::uint16_t* out = line ? out1 : out0;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pack(lo, rLo, gLo, bLo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), pack(hi, rHi, gHi, bHi));
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The same arithmetic 32 pixels at a time where the processor has AVX2
// (chosen at run time: the build targets the baseline x86-64). 256-bit
// unpacks work within each 128-bit half, so the chroma offsets of pixels
// 0-7 and 16-23 sit in one register, 8-15 and 24-31 in the other, as do
// the luma unpacks; the two halves are put back in order at the store.
#define ZV_CONV_AVX2 1
// The target attribute allows AVX2 instructions in these functions only, so they may run only
// after HasAvx2 returns true.
#define ZV_AVX2 __attribute__((target("avx2")))

ZV_AVX2 inline __m256i FixedAvx2(__m256i a, __m256i b, __m256i factors, __m256i add)
{
    // The 256-bit form of `fixed` in Rgb565Block16x2: a x low factor + b x high factor + add,
    // shifted right 16 and packed with saturation.
    __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), factors), add);
    __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), factors), add);
    return _mm256_packs_epi32(_mm256_srai_epi32(lo, 16), _mm256_srai_epi32(hi, 16));
}

ZV_AVX2 inline __m256i Pack565Avx2(__m256i luma, __m256i ro, __m256i go, __m256i bo)
{
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
    __m256i rr = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(luma, ro), zero), top);
    __m256i gg = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(luma, go), zero), top);
    __m256i bb = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(luma, bo), zero), top);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(rr, _mm256_set1_epi16(0xF8)), 8),
                               _mm256_slli_epi16(_mm256_and_si256(gg, _mm256_set1_epi16(0xFC)), 3)),
        _mm256_srli_epi16(bb, 3));
}

// Two rows, `columns` pixels (a multiple of 32), sharing one chroma row.
ZV_AVX2 void Rgb565RowsAvx2(std::uint16_t* out0, std::uint16_t* out1, const std::uint8_t* y0,
    const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v, int columns)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bias = _mm256_set1_epi16(128), two = _mm256_set1_epi16(2);
    const __m256i half = _mm256_set1_epi32(32768);
    const __m256i fr = _mm256_set1_epi32((16384 << 16) | 26345);
    const __m256i fb = _mm256_set1_epi32((16384 << 16) | (-14942 & 0xFFFF));
    const __m256i fg = _mm256_set1_epi32((18734 << 16) | (-22554 & 0xFFFF));
    // Each step reads 16 chroma bytes for 32 columns. _mm256_cvtepu8_epi16 keeps them in order
    // across both halves, so chroma 0-7 sit in the low half and 8-15 in the high half.
    for (int col = 0; col < columns; col += 32) {
        __m256i iu = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + col / 2))), bias);
        __m256i iv = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + col / 2))), bias);
        __m256i rv = _mm256_add_epi16(iv, FixedAvx2(iv, two, fr, zero));
        __m256i bv = _mm256_add_epi16(_mm256_add_epi16(iu, iu), FixedAvx2(iu, two, fb, zero));
        __m256i gv = _mm256_sub_epi16(FixedAvx2(iu, iv, fg, half), iv);
        __m256i rLo = _mm256_unpacklo_epi16(rv, rv), rHi = _mm256_unpackhi_epi16(rv, rv);
        __m256i gLo = _mm256_unpacklo_epi16(gv, gv), gHi = _mm256_unpackhi_epi16(gv, gv);
        __m256i bLo = _mm256_unpacklo_epi16(bv, bv), bHi = _mm256_unpackhi_epi16(bv, bv);
        for (int line = 0; line < 2; ++line) {
            __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>((line ? y1 : y0) + col));
            __m256i a = Pack565Avx2(_mm256_unpacklo_epi8(luma, zero), rLo, gLo, bLo);
            __m256i b = Pack565Avx2(_mm256_unpackhi_epi8(luma, zero), rHi, gHi, bHi);
            std::uint16_t* out = (line ? out1 : out0) + col;
            // Selector 0x20 joins the low halves of a and b (pixels 0-7, 8-15); 0x31 joins the
            // high halves (pixels 16-23, 24-31).
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), _mm256_permute2x128_si256(a, b, 0x31));
        }
    }
}

bool HasAvx2()
{
    // The static local queries the processor once, on first call, and its initialisation is
    // thread-safe.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// RGB -> YUV of one picture whose pixel (row, col) `pixel` reads as R, G, B.
template <typename Pixel>
void RgbToIyuv(std::uint8_t* yOut, std::uint8_t* uOut, std::uint8_t* vOut, int width, int height, Pixel pixel)
{
    // Every pixel's Y is written; at an odd edge the repeated pixel's Y is simply written again
    // with the same value.
    if (!yOut || !uOut || !vOut || width <= 0 || height <= 0)
        return;
    ConvBuildRGBtoYUVTable();
    const RgbToYuvTables& t = g_rgb;
    int strideY = PaddedStride(width);
    int strideC = strideY / 2;
    int chromaWidth = (width + 1) / 2;
    for (int row = 0; row < height; row += 2) {
        std::uint8_t* uRow = uOut + (row / 2) * strideC;
        std::uint8_t* vRow = vOut + (row / 2) * strideC;
        for (int col = 0; col < width; col += 2) {
            int uSum = 0, vSum = 0;
            for (int i = 0; i < 4; ++i) {
                // An odd edge repeats its last row or column.
                int r0 = row + (i >> 1) < height ? row + (i >> 1) : height - 1;
                int c0 = col + (i & 1) < width ? col + (i & 1) : width - 1;
                int r, g, b;
                pixel(r0, c0, &r, &g, &b);
                // The three weights add up to 65536, so white (255, 255, 255) gives (65536 x 255 +
                // 32768) >> 16 = 255.
                yOut[r0 * strideY + c0] = std::uint8_t((t.yr[r] + t.yg[g] + t.yb[b] + 32768) >> 16);
                // 8421375 is 128 x 65536 + 32767, which adds the 128 chroma offset and rounds
                // before the shift. For grey, R = G = B = x, the U products cancel (-11059 - 21709
                // + 32768 = 0), giving U = 128.
                uSum += (t.ur[r] + t.ug[g] + t.uvb[b] + 8421375) >> 16;
                vSum += (t.uvb[r] + t.vg[g] + t.vb[b] + 8421375) >> 16;
            }
            // Each chroma sample is the average of the four pixels' individually rounded values.
            uRow[col / 2] = std::uint8_t(uSum >> 2);
            vRow[col / 2] = std::uint8_t(vSum >> 2);
        }
        for (int dy = 0; dy < 2 && row + dy < height; ++dy) {
            std::uint8_t* yRow = yOut + (row + dy) * strideY;
            // Pads each luma row up to the stride by repeating its last pixel, e.g. 8 bytes for
            // width 168; chroma rows are padded the same way from chromaWidth.
            std::memset(yRow + width, yRow[width - 1], strideY - width);
        }
        std::memset(uRow + chromaWidth, uRow[chromaWidth - 1], strideC - chromaWidth);
        std::memset(vRow + chromaWidth, vRow[chromaWidth - 1], strideC - chromaWidth);
    }
}

}  // namespace

void ConvBuildYUVtoRGBTable(void)
{
    std::call_once(g_yuvOnce, [] {
        for (int c = 0; c < 256; ++c) {
            int i = c - 128;
            // Red and blue entries are rounded here. The green parts are left unshifted, with the
            // 32768 rounding term carried in gFromU, so BlockChroma rounds their sum only once.
            g_yuv.rFromV[c] = (i * 91881 + 32768) >> 16;
            g_yuv.bFromU[c] = (i * 116130 + 32768) >> 16;
            g_yuv.gFromV[c] = -46802 * i;
            g_yuv.gFromU[c] = 32768 - 22554 * i;
        }
        for (int s = 0; s < kSatSize; ++s) {
            int value = s - kSatBias;
            // Entries below index 384 clamp to 0, entries above 639 clamp to 255.
            g_yuv.sat[s] = std::uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
        }
        g_builds.fetch_add(1);
    });
}

void ConvBuildRGBtoYUVTable(void)
{
    std::call_once(g_rgbOnce, [] {
        for (int x = 0; x < 256; ++x) {
            g_rgb.yr[x] = 19595 * x;
            g_rgb.yg[x] = 38470 * x;
            g_rgb.yb[x] = 7471 * x;
            g_rgb.ur[x] = -11059 * x;
            g_rgb.ug[x] = -21709 * x;
            g_rgb.uvb[x] = 32768 * x;
            g_rgb.vg[x] = -27439 * x;
            g_rgb.vb[x] = -5329 * x;
        }
        g_builds.fetch_add(1);
    });
}

// Returns how many tables have been built so far, 0 to 2.
int ConvTableBuilds()
{
    return g_builds.load();
}

void ConvIYUVtoIYUV(std::uint8_t* dst, int width, int height, int dstStride, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int srcStride)
{
    CopyPlanes(dst, width, height, dstStride, y, u, v, srcStride);
}

void ConvIYUVtoYV12(std::uint8_t* dst, int width, int height, int dstStride, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int srcStride)
{
    // YV12 stores V before U, hence the swapped chroma arguments.
    CopyPlanes(dst, width, height, dstStride, y, v, u, srcStride);
}

// Scalar reference path with no vector code. The output is packed at width x 2 bytes per row, and
// the source uses PaddedStride.
void ConvIYUVtoRGB565Plain(std::uint8_t* dst, int width, int height, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v)
{
    ConvBuildYUVtoRGBTable();
    auto* out = reinterpret_cast<std::uint16_t*>(dst);
    ForEachPixel(width, height, y, u, v,
        [&](int row, int col, int r, int g, int b) { out[row * width + col] = Pack565(r, g, b); });
}

// Both stride arguments are ignored: the source strides come from PaddedStride and the output is
// packed at width pixels per row.
void ConvIYUVtoRGB565(std::uint8_t* dst, int width, int height, int, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int)
{
    if (!dst || !y || !u || !v || width <= 0 || height <= 0)
        return;
#if defined(__SSE2__)
    ConvBuildYUVtoRGBTable();
    int strideY = PaddedStride(width);
    int strideC = strideY / 2;
    // Width 200 gives widest 192 with AVX2, wide 192 and 8 scalar columns. Width 180 gives widest
    // 160, one 16-pixel SSE2 block for 160-175 and 4 scalar columns.
    int wide = width & ~15;  // columns the vector path takes
    int widest = 0;          // ... the AVX2 one
#if defined(ZV_CONV_AVX2)
    if (HasAvx2())
        widest = width & ~31;
#endif
    // Rows are taken in pairs; an odd last row is converted after the loop.
    int rows = height & ~1;
    auto* out = reinterpret_cast<std::uint16_t*>(dst);
    for (int row = 0; row < rows; row += 2) {
        const std::uint8_t* y0 = y + row * strideY;
        const std::uint8_t* uRow = u + (row / 2) * strideC;
        const std::uint8_t* vRow = v + (row / 2) * strideC;
#if defined(ZV_CONV_AVX2)
        if (widest)
            Rgb565RowsAvx2(out + row * width, out + (row + 1) * width, y0, y0 + strideY, uRow, vRow, widest);
#endif
        // Starting at widest keeps the SSE2 blocks off the columns the AVX2 path has already
        // written.
        for (int col = widest; col < wide; col += 16)
            Rgb565Block16x2(out + row * width + col, out + (row + 1) * width + col, y0 + col,
                y0 + strideY + col, uRow + col / 2, vRow + col / 2);
        // Scalar tail: each column is converted for both rows of the pair.
        for (int col = wide; col < width; ++col) {
            Chroma c = BlockChroma(uRow[col / 2], vRow[col / 2]);
            for (int dy = 0; dy < 2; ++dy) {
                int luma = y0[dy * strideY + col];
                out[(row + dy) * width + col] = Pack565(Sat(luma + c.r), Sat(luma + c.g), Sat(luma + c.b));
            }
        }
    }
    // The odd last row takes its chroma from chroma row rows / 2.
    if (rows < height) {
        const std::uint8_t* yRow = y + rows * strideY;
        for (int col = 0; col < width; ++col) {
            Chroma c = BlockChroma(u[(rows / 2) * strideC + col / 2], v[(rows / 2) * strideC + col / 2]);
            int luma = yRow[col];
            out[rows * width + col] = Pack565(Sat(luma + c.r), Sat(luma + c.g), Sat(luma + c.b));
        }
    }
#else
    // Builds without SSE2 fall back to the scalar reference path.
    ConvIYUVtoRGB565Plain(dst, width, height, y, u, v);
#endif
}

void ConvIYUVtoRGB666(std::uint8_t* dst, int width, int height, int, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int)
{
    if (!dst)
        return;
    ConvBuildYUVtoRGBTable();
    auto* out = reinterpret_cast<std::uint32_t*>(dst);
    // Each pixel becomes a 32-bit word: the top 6 bits of R at bits 10-15, of G at 4-9, the upper
    // 4 of B's 6 bits at 0-3 and B's lower 2 bits at 16-17.
    ForEachPixel(width, height, y, u, v, [&](int row, int col, int r, int g, int b) {
        std::uint32_t b6 = std::uint32_t(b) >> 2;
        out[row * width + col] = ((std::uint32_t(r) >> 2) << 10) | ((std::uint32_t(g) >> 2) << 4) | (b6 >> 2)
            | ((b6 & 3u) << 16);
    });
}

void ConvIYUVtoRGB888(std::uint8_t* dst, int width, int height, int, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int)
{
    if (!dst)
        return;
    ConvBuildYUVtoRGBTable();
    // Three bytes per pixel in R, G, B order, packed at width pixels per row.
    ForEachPixel(width, height, y, u, v, [&](int row, int col, int r, int g, int b) {
        std::uint8_t* p = dst + (std::size_t(row) * width + col) * 3;
        p[0] = std::uint8_t(r);
        p[1] = std::uint8_t(g);
        p[2] = std::uint8_t(b);
    });
}

void ConvIYUVtoRGB444(std::uint8_t* dst, int width, int height, int, const std::uint8_t* y,
    const std::uint8_t* u, const std::uint8_t* v, int)
{
    if (!dst)
        return;
    ConvBuildYUVtoRGBTable();
    // Four bytes per pixel: a zero byte, then R, G, B.
    ForEachPixel(width, height, y, u, v, [&](int row, int col, int r, int g, int b) {
        std::uint8_t* p = dst + (std::size_t(row) * width + col) * 4;
        p[0] = 0;
        p[1] = std::uint8_t(r);
        p[2] = std::uint8_t(g);
        p[3] = std::uint8_t(b);
    });
}

void ConvIYUVtoRGB555(std::uint8_t*, int, int, int, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
    int)
{
}

void ConvIYUVtoRGB32(std::uint8_t*, int, int, int, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
    int)
{
}

void ConvRGB565toIYUV(std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, int width, int height,
    const std::uint8_t* src)
{
    if (!src)
        return;
    // Each channel is widened by a left shift, leaving its low bits zero, so 0xFFFF reads as (248,
    // 252, 248).
    RgbToIyuv(y, u, v, width, height, [&](int row, int col, int* r, int* g, int* b) {
        std::uint16_t p;
        std::memcpy(&p, src + (std::size_t(row) * width + col) * 2, 2);
        *r = ((p >> 11) & 0x1F) << 3;
        *g = ((p >> 5) & 0x3F) << 2;
        *b = (p & 0x1F) << 3;
    });
}

void ConvRGB888toIYUV(std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, int width, int height,
    const std::uint8_t* src)
{
    if (!src)
        return;
    // Reads three bytes per pixel in R, G, B order, packed at width pixels per row.
    RgbToIyuv(y, u, v, width, height, [&](int row, int col, int* r, int* g, int* b) {
        const std::uint8_t* p = src + (std::size_t(row) * width + col) * 3;
        *r = p[0];
        *g = p[1];
        *b = p[2];
    });
}

void ConvRGB32toIYUV(std::uint8_t*, std::uint8_t*, std::uint8_t*, int, int, const std::uint8_t*)
{
}
