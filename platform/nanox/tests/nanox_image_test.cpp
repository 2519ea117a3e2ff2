// Pictures: BMP by our own decoder, PNG and JPEG through their libraries,
// raw pixels; scaled drawing; damaged files refused without a crash.
#include "nanox_fixture.h"

#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <string>

namespace {

// Little-endian bytes, lowest first, as BMP headers store them: 0x12345678 becomes 78 56 34 12.
std::string Le32(std::uint32_t v) { return std::string {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(std::uint16_t v) { return std::string {char(v), char(v >> 8)}; }

// A BMP file with a 40-byte header (plus `extra` after it) and the rows given.
std::string Bmp(int width, int height, int bpp, const std::string& rows, const std::string& extra = "",
    std::uint32_t compression = 0, std::uint32_t colours = 0)
{
    // The pixel data starts after the 14-byte file header, the 40-byte info header and `extra`
    // (palette or masks): five palette entries of 4 bytes give 74.
    std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(extra.size());
    // Fields in file order: signature, file size, reserved, data offset, header size, width,
    // height, planes, bits per pixel, compression, image size, two resolutions, colours used,
    // important colours. A negative height is stored in two's complement, which BMP reads as
    // top-down rows.
    return "BM" + Le32(offset + static_cast<std::uint32_t>(rows.size())) + Le32(0) + Le32(offset) + Le32(40) +
           Le32(static_cast<std::uint32_t>(width)) + Le32(static_cast<std::uint32_t>(height)) + Le16(1) +
           Le16(static_cast<std::uint16_t>(bpp)) + Le32(compression) + Le32(static_cast<std::uint32_t>(rows.size())) +
           Le32(2835) + Le32(2835) + Le32(colours) + Le32(0) + extra + rows;
}

// Decodes through the public calls and reads the 32-bit pixels back by
// drawing the picture 1:1 into a window and reading the plane.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
};

// Yields a Decoded with ok false for id 0 or when GrGetImageInfo fails.
Decoded Info(GR_IMAGE_ID id)
{
    GR_IMAGE_INFO info {};
    if (!id || !GrGetImageInfo(id, &info))
        return {};
    return {true, info.width, info.height};
}

class ImageTest : public NanoxTest {
protected:
    void SetUp() override
    {
        NanoxTest::SetUp();
        // A full-screen black window is mapped so every picture is drawn over a known background,
        // where a black pixel reads as 0.
        m_win = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, kWidth, kHeight, 0, GR_RGB(0, 0, 0), 0);
        GrMapWindow(m_win);
    }
    GR_IMAGE_ID Load(const std::string& data)
    {
        return GrLoadImageFromBuffer(data.data(), static_cast<int>(data.size()), 0);
    }
    GR_WINDOW_ID m_win = 0;
};

TEST_F(ImageTest, BmpVariantsDecodeToTheSamePicture)
{
    // Each file is 3 x 2: top row red, green, blue; bottom row white, black, red.
    const std::string bgr24Bottom = std::string("\xff\xff\xff\x00\x00\x00\x00\x00\xff", 9) + std::string(3, '\0') +
                                    std::string("\x00\x00\xff\x00\xff\x00\xff\x00\x00", 9) + std::string(3, '\0');
    // Five 4-byte entries; the cases pass colours = 5 so the decoder reads exactly these.
    std::string palette = Le32(0x00FF0000) + Le32(0x0000FF00) + Le32(0x000000FF) + Le32(0x00FFFFFF) + Le32(0);
    // Each 8-bit row is 3 bytes padded to 4, since BMP rows are multiples of 4 bytes.
    std::string pal8Bottom = std::string("\x03\x04\x00\x00", 4) + std::string("\x00\x01\x02\x00", 4);
    // Each 4-bit row is 3 pixels in 2 bytes, padded to 4.
    std::string pal4Bottom = std::string("\x34\x00\x00\x00", 4) + std::string("\x01\x20\x00\x00", 4);
    // Three 32-bit channel masks after the header, used with compression 3 (bit fields).
    std::string masks565 = Le32(0xF800) + Le32(0x07E0) + Le32(0x001F);
    // Each 16-bit row is 6 bytes of pixels plus 2 of padding, hence the Le16(0) ending each row.
    std::string rows565Top = Le16(0xF800) + Le16(0x07E0) + Le16(0x001F) + Le16(0) + Le16(0xFFFF) + Le16(0) +
                             Le16(0xF800) + Le16(0);
    // 32-bit rows are 12 bytes and need no padding.
    std::string bgra32Top = Le32(0xFFFF0000) + Le32(0xFF00FF00) + Le32(0xFF0000FF) + Le32(0xFFFFFFFF) +
                            Le32(0xFF000000) + Le32(0xFFFF0000);
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"24-bit bottom-up", Bmp(3, 2, 24, bgr24Bottom)},
        {"8-bit palette", Bmp(3, 2, 8, pal8Bottom, palette, 0, 5)},
        {"4-bit palette", Bmp(3, 2, 4, pal4Bottom, palette, 0, 5)},
        {"16-bit 565 masks, top-down", Bmp(3, -2, 16, rows565Top, masks565, 3)},
        {"32-bit top-down", Bmp(3, -2, 32, bgra32Top)},
        // Run-length compressed, bottom row first. RLE8: runs of one pixel
        // and absolute pixels cut at the right edge; a delta that skips a
        // pixel (palette entry 0 stays) and a run cut at the edge. RLE4: a
        // run of two alternating pixels, absolute pixels.
        {"RLE8", Bmp(3, 2, 8, std::string("\x01\x03\x00\x03\x04\x00\x00\x00\x00\x00"
                                          "\x01\x00\x01\x01\x03\x02\x00\x01", 18), palette, 1, 5)},
        {"RLE8 with a delta", Bmp(3, 2, 8, std::string("\x01\x03\x01\x04\x01\x00\x00\x00"
                                                       "\x00\x02\x01\x00\x01\x01\x01\x02\x00\x01", 18),
                                  palette, 1, 5)},
        {"RLE4", Bmp(3, 2, 4, std::string("\x02\x34\x01\x00\x00\x00\x00\x03\x01\x20\x00\x01", 12),
                     palette, 2, 5)},
    };
    // Indexed [y][x] with the top row first, whatever order the file stores its rows in.
    const std::uint16_t expected[2][3] = {{kRed565, kGreen565, kBlue565}, {kWhite565, 0, kRed565}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR_IMAGE_ID id = Load(c.file);
        ASSERT_NE(id, 0u);
        Decoded d = Info(id);
        EXPECT_EQ(d.width, 3);
        EXPECT_EQ(d.height, 2);
        // Cleared before each case so one case's pixels cannot pass for the next one's.
        GrClearArea(m_win, 0, 0, 0, 0, 0);
        // Drawn at (1, 1), so the checks read pixels (1 + x, 1 + y).
        GrDrawImageToFit(m_win, m_gc, 1, 1, -1, -1, id);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(Pixel(1 + x, 1 + y), expected[y][x]) << x << "," << y;
        GrFreeImage(id);
    }
}

TEST_F(ImageTest, DamagedBmpFilesAreRefused)
{
    // 3 pixels of 3 bytes is 9, padded to 12 per row, so two rows need exactly 24 bytes.
    std::string good = Bmp(3, 2, 24, std::string(24, '\x10'));
    std::string palette1 = Le32(0) + Le32(0xFFFFFF);
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"truncated pixels", good.substr(0, good.size() - 1)},
        {"truncated header", good.substr(0, 30)},
        {"huge dimensions", Bmp(100000, 100000, 24, std::string(16, '\0'))},
        {"width times height past the limit", Bmp(4096, 4096, 1, std::string(16, '\0'))},
        {"zero width", Bmp(0, 2, 24, "")},
        {"negative width", Bmp(-3, 2, 24, std::string(24, '\0'))},
        {"unknown depth", Bmp(3, 2, 7, std::string(24, '\0'))},
        {"RLE8 top-down", Bmp(3, -2, 8, std::string("\x00\x01", 2), "", 1)},
        {"RLE8 cut inside absolute pixels", Bmp(3, 2, 8, std::string("\x00\x03\x01", 3), "", 1)},
        {"RLE8 cut inside a delta", Bmp(3, 2, 8, std::string("\x00\x02\x01", 3), "", 1)},
        {"RLE on 24-bit pixels", Bmp(3, 2, 24, std::string(24, '\0'), "", 1)},
        {"palette past the end", Bmp(3, 2, 8, "", "", 0, 200)},
        {"offset past the end", [&] {
             std::string f = good;
             // Bytes 10 to 13 of the file hold the offset of the pixel data.
             f.replace(10, 4, Le32(0x7FFFFFFF));
             return f;
         }()},
        {"header size past the end", [&] {
             std::string f = good;
             // Bytes 14 to 17 hold the info header's size.
             f.replace(14, 4, Le32(0xFFFFFFF0));
             return f;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stderr is captured so each refusal can be checked for its "BMP refused" message.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Load(c.file), 0u);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("BMP refused"), std::string::npos) << err;
    }
    // A 1-bit picture with a palette of two decodes.
    GR_IMAGE_ID mono = Load(Bmp(8, 1, 1, std::string("\xA5\0\0\0", 4), palette1, 0, 2));
    EXPECT_TRUE(Info(mono).ok);
}

TEST_F(ImageTest, PngAndJpegRoundTripAndRefuseDamage)
{
    // A 5 x 4 PNG with alpha: left half opaque red, right half transparent.
    std::vector<std::uint8_t> rgba(5 * 4 * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = &rgba[(y * 5 + x) * 4];
            p[0] = 255;
            // Only red and alpha are set: columns 0 to 2 are opaque, 3 and 4 fully transparent.
            p[3] = x < 3 ? 255 : 0;
        }
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = 5;
    png.height = 4;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Called first with no buffer so libpng reports the size needed; the second call writes into a
    // buffer of that size.
    ASSERT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::string pngFile(size, '\0');
    ASSERT_TRUE(png_image_write_to_memory(&png, pngFile.data(), &size, 0, rgba.data(), 0, nullptr));
    GR_IMAGE_ID pngId = Load(pngFile);
    ASSERT_NE(pngId, 0u);
    GrSetGCForeground(m_gc, kBlue);
    GrFillRect(m_win, m_gc, 0, 0, 20, 20);
    // The 5 x 4 picture fills 10 x 8, so each source pixel covers 2 x 2: opaque column 2 lands on
    // x 4 and 5, transparent column 3 on x 6 and 7.
    GrDrawImageToFit(m_win, m_gc, 0, 0, 10, 8, pngId);  // scaled twice
    EXPECT_EQ(Pixel(0, 0), kRed565);
    EXPECT_EQ(Pixel(5, 7), kRed565);
    EXPECT_EQ(Pixel(6, 0), kBlue565);  // transparent: what was there stays
    EXPECT_EQ(Pixel(9, 7), kBlue565);
    EXPECT_EQ(Pixel(10, 0), kBlue565);  // nothing past the fitted size

    // A 16 x 8 JPEG of one grey.
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* jpegData = nullptr;
    unsigned long jpegSize = 0;
    jpeg_mem_dest(&info, &jpegData, &jpegSize);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(16 * 3, 128);
    // One scanline is written per call until all 8 rows are in.
    while (info.next_scanline < 8) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string jpegFile(reinterpret_cast<char*>(jpegData), jpegSize);
    // jpeg_mem_dest allocated the buffer; it is copied into a string first, then freed.
    std::free(jpegData);
    GR_IMAGE_ID jpegId = Load(jpegFile);
    ASSERT_NE(jpegId, 0u);
    EXPECT_EQ(Info(jpegId).width, 16);
    GrDrawImageToFit(m_win, m_gc, 20, 20, -1, -1, jpegId);
    std::uint16_t grey = Pixel(25, 25);
    // JPEG is lossy, so each channel may be off by one: 128 becomes 16 in red's 5 bits and 32 in
    // green's 6.
    EXPECT_NEAR(grey >> 11, 128 >> 3, 1);
    EXPECT_NEAR((grey >> 5) & 0x3F, 128 >> 2, 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(pngFile.substr(0, pngFile.size() / 2)), 0u);
    EXPECT_EQ(Load(jpegFile.substr(0, 20)), 0u);
    std::string pngHuge = pngFile;
    // The width and height sit at bytes 16 and 20, after the 8-byte signature and the IHDR chunk's
    // length and type.
    pngHuge.replace(16, 8, std::string("\x00\x10\x00\x00\x00\x10\x00\x00", 8));  // 1M x 1M in the header
    EXPECT_EQ(Load(pngHuge), 0u);
    EXPECT_EQ(Load("GIF89a not a picture"), 0u);
    testing::internal::GetCapturedStderr();
}

TEST_F(ImageTest, RawPixelsNeedTheirWholeSize)
{
    std::uint16_t pixels[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0, 0xF800};
    // 3 x 2 pixels of 2 bytes need 12 bytes, so 11 is refused.
    EXPECT_EQ(GrLoadImageFromBufferRaw(pixels, 3, 2, 11, GR_PF_RGB565, 0), 0u);  // one byte short
    EXPECT_EQ(GrLoadImageFromBufferRaw(pixels, 3, 2, 12, 99, 0), 0u);
    // 100000 pixels would need 200000 bytes, far more than the 12 given.
    EXPECT_EQ(GrLoadImageFromBufferRaw(pixels, 100000, 1, 12, GR_PF_RGB565, 0), 0u);
    GrDrawImageFromBufferRaw(m_win, m_gc, 0, 0, 3, 2, pixels, 12, GR_PF_RGB565, 0);
    EXPECT_EQ(Pixel(1, 0), kGreen565);
    EXPECT_EQ(Pixel(0, 1), kWhite565);
    std::uint32_t argb[2] = {0x80FF0000, 0xFF00FF00};  // half red over black, opaque green
    GrDrawImageFromBufferRaw(m_win, m_gc, 10, 10, 2, 1, argb, 8, GR_PF_ARGB8888, 0);
    // Alpha 0x80 over black leaves red at about half strength, 16 in the 5-bit field.
    EXPECT_EQ(Pixel(10, 10) >> 11, 16u);
    EXPECT_EQ(Pixel(11, 10), kGreen565);
}

}  // namespace
