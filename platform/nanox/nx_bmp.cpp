// BMP decoder: uncompressed 1, 4, 8, 16, 24 and 32-bit pictures, bottom-up
// or top-down, with palettes or bit-field masks; run-length compressed 4 and
// 8-bit pictures (RLE4, RLE8), the default of common tools for palettes. Every size in the header is
// checked against the data before anything is read or allocated, so a
// damaged file is refused with a line on standard error.
#include "nx_server.h"

#include <cstdio>

namespace nx {

namespace {

// Reads four bytes little-endian, the order of every multi-byte BMP field: bytes 01 02 00 00 give
// 513. The top byte is widened before its shift so that values of 0x80 and up do not shift into an
// int's sign bit.
std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Prints the reason and returns no image, so each check in DecodeBmp can end with return
// Refuse(...).
std::shared_ptr<Image> Refuse(const char* why)
{
    std::fprintf(stderr, "nanox: BMP refused: %s\n", why);
    return nullptr;
}

// One colour channel of a 16 or 32-bit pixel, located by its mask: shift is the position of the
// lowest set bit and bits the length of the run of set bits from there. A zero mask leaves both at
// 0, and the channel then reads as 0.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Field(std::uint32_t m = 0) : mask(m)
    {
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        // Only the contiguous run is counted; set bits above a gap are ignored. The bound of 32
        // keeps the shift in range for a mask reaching bit 31.
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    unsigned Get(std::uint32_t v) const
    {
        if (!bits)
            return 0;
        std::uint32_t x = (v & mask) >> shift;
        std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // Scales the channel to 0..255. With mask 0x7C00 (shift 10, max 31), 31 gives 255 and 16
        // gives 16*255/31 = 131. The product is taken in 64 bits because a 32-bit field times 255
        // would not fit.
        return static_cast<unsigned>(static_cast<std::uint64_t>(x) * 255 / max);
    }
};

// Run-length compressed palette pixels (RLE8: compression 1, RLE4: 2) into
// `out` (bottom-up rows). Runs past the right edge are cut; pixels the
// data skips (deltas, rows ended early) keep palette entry 0. Returns false
// when the data ends inside a run or an escape; data ending without its
// end-of-picture mark keeps what was decoded.
bool DecodeRle(const std::uint8_t* p, size_t n, int bpp, const std::uint32_t* palette, std::int64_t width,
    std::int64_t height, std::uint32_t* out)
{
    // Skipped areas show palette entry 0 because every pixel starts as that entry.
    for (std::int64_t i = 0; i < width * height; ++i)
        out[i] = palette[0];
    std::int64_t x = 0, y = 0;  // y counts rows from the bottom
    // x advances even past the right edge, so the rest of an over-long run stays cut off.
    auto put = [&](unsigned index) {
        if (x < width && y < height)
            out[(height - 1 - y) * width + x] = palette[index];
        ++x;
    };
    size_t at = 0;
    // Each code is two bytes. The loop also ends once y has passed the top row, returning true
    // with what was decoded.
    while (at + 2 <= n && y < height) {
        unsigned count = p[at], value = p[at + 1];
        at += 2;
        if (count > 0) {  // a run of one byte's pixels
            for (unsigned i = 0; i < count; ++i)
                put(bpp == 8 ? value : (i & 1 ? value & 0xF : value >> 4));
            continue;
        }
        if (value == 0) {  // end of row
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move right and up
            if (at + 2 > n)
                return false;
            x += p[at];
            y += p[at + 1];
            at += 2;
        } else {  // `value` pixels as they are, padded to a 16-bit boundary
            // An absolute run uses whole bytes, and an odd byte count gets one byte of padding. So
            // 5 RLE4 pixels take 3 + 1 bytes, and 4 RLE8 pixels take 4.
            size_t bytes = bpp == 8 ? value : (value + 1) / 2;
            if (at + bytes > n)
                return false;
            for (unsigned i = 0; i < value; ++i)
                put(bpp == 8 ? p[at + i] : (i & 1 ? p[at + i / 2] & 0xF : p[at + i / 2] >> 4));
            at += bytes + (bytes & 1);
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<Image> DecodeBmp(const std::uint8_t* data, size_t size)
{
    // 26 bytes hold the 14-byte file header and the smallest (12-byte) info header. The pixel data
    // offset is at byte 10 and the info header's size at byte 14.
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        return Refuse("no header");
    std::uint32_t offset = U32(data + 10);
    std::uint32_t headerSize = U32(data + 14);
    if (headerSize < 12 || 14 + static_cast<std::uint64_t>(headerSize) > size)
        return Refuse("header larger than the file");
    std::int64_t width, height;
    int bpp;
    std::uint32_t compression = 0, colours = 0;
    // A 12-byte header has 16-bit fields: an unsigned width and a signed height. It has no
    // compression or colour count.
    if (headerSize == 12) {
        width = U16(data + 18);
        height = static_cast<std::int16_t>(U16(data + 20));
        if (U16(data + 22) != 1)
            return Refuse("bad plane count");
        bpp = U16(data + 24);
    } else {
        if (headerSize < 40)
            return Refuse("unknown header");
        // A header of 40 bytes or more has a signed 32-bit width and height, the compression at
        // byte 30 and the number of palette colours at byte 46.
        width = static_cast<std::int32_t>(U32(data + 18));
        height = static_cast<std::int32_t>(U32(data + 22));
        if (U16(data + 26) != 1)
            return Refuse("bad plane count");
        bpp = U16(data + 28);
        compression = U32(data + 30);
        colours = U32(data + 46);
    }
    // A negative height means the top row is stored first.
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    // Each side was read from at most 32 bits, so their 64-bit product cannot overflow.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        width * height > kMaxImagePixels)
        return Refuse("dimensions out of range");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Refuse("unsupported bit depth");
    // Run-length data is accepted only at its own depth: compression 1 at 8 bits and 2 at 4 bits.
    // Compression 3 (three masks) and 6 (four masks) are accepted for 16 and 32-bit pixels.
    const bool rle = (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4);
    if (compression != 0 && !rle && !(compression == 3 && (bpp == 16 || bpp == 32)) &&
        !(compression == 6 && (bpp == 16 || bpp == 32)))
        return Refuse("compressed pictures are not supported");
    if (rle && topDown)
        return Refuse("run-length compressed pictures are bottom-up");

    // Colour masks.
    Field red, green, blue, alpha;
    if (bpp == 16) {
        red = Field(0x7C00), green = Field(0x03E0), blue = Field(0x001F);
    } else if (bpp == 32) {
        red = Field(0x00FF0000), green = Field(0x0000FF00), blue = Field(0x000000FF);
    }
    if (compression == 3 || compression == 6) {
        // The masks are read at byte 54, just past the first 40 header bytes, whatever the
        // header's size. A header of 56 bytes or more holds all four masks, and the earlier
        // header-size check already covers them.
        size_t at = 14 + 40;
        size_t need = compression == 6 ? 16 : 12;
        if (at + need > size)
            return Refuse("masks beyond the file");
        red = Field(U32(data + at));
        green = Field(U32(data + at + 4));
        blue = Field(U32(data + at + 8));
        if (compression == 6 || headerSize >= 56)
            alpha = Field(U32(data + at + 12));
    } else if (bpp == 32 && headerSize >= 56) {
        alpha = Field(U32(data + 14 + 52));
    }

    // Palette.
    std::uint32_t palette[256] = {};
    if (bpp <= 8) {
        // A count of 0 means a full palette, and larger counts are cut to 1 << bpp. Entries the
        // file leaves out stay 0, so their pixels come out fully transparent.
        std::uint32_t count = colours ? colours : 1u << bpp;
        if (count > (1u << bpp))
            count = 1u << bpp;
        // Entries are stored blue, green, red (plus a fourth byte when 4 bytes long) and become
        // opaque 0xAARRGGBB.
        size_t entry = headerSize == 12 ? 3 : 4;
        size_t at = 14 + headerSize;
        if (at + static_cast<std::uint64_t>(count) * entry > size)
            return Refuse("palette beyond the file");
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = data + at + i * entry;
            palette[i] = 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
        }
    }

    // Rows are padded to whole 4-byte words. For example, 5 pixels at 24 bits are 120 bits,
    // (120+31)/32 = 4 words, 16 bytes.
    std::uint64_t rowBytes = ((static_cast<std::uint64_t>(bpp) * width + 31) / 32) * 4;
    // offset is tested first so that size - offset cannot wrap. Run-length data has no fixed
    // length and is bounded while it is decoded.
    if (offset > size || (!rle && rowBytes * height > size - offset))
        return Refuse("picture data shorter than its size (truncated file)");

    auto image = std::make_shared<Image>();
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->alpha = alpha.bits > 0;
    image->pixels.resize(static_cast<size_t>(width * height));
    if (rle) {
        if (!DecodeRle(data + offset, size - offset, bpp, palette, width, height, image->pixels.data()))
            return Refuse("run-length data ends inside a run (truncated file)");
        return image;
    }
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* src = data + offset + rowBytes * static_cast<std::uint64_t>(row);
        std::int64_t y = topDown ? row : height - 1 - row;
        std::uint32_t* out = &image->pixels[static_cast<size_t>(y * width)];
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t c;
            switch (bpp) {
            // 1-bit pixels take the most significant bit first: x = 10 reads byte 1 shifted right
            // by 5. 4-bit pixels take the high nibble first.
            case 1: c = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
            case 4: c = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
            case 8: c = palette[src[x]]; break;
            case 24: c = 0xFF000000u | src[3 * x + 2] << 16 | src[3 * x + 1] << 8 | src[3 * x]; break;
            default: {
                std::uint32_t v = bpp == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
                // Without an alpha mask, 16 and 32-bit pixels are opaque.
                unsigned a = alpha.bits ? alpha.Get(v) : 255;
                c = static_cast<std::uint32_t>(a) << 24 | red.Get(v) << 16 | green.Get(v) << 8 | blue.Get(v);
            }
            }
            out[x] = c;
        }
    }
    return image;
}

}  // namespace nx
