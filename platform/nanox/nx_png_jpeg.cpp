// PNG through libpng's simplified reader and JPEG through libjpeg, both
// from memory. The picture's size is checked before its pixels are
// allocated; a damaged file gives a line on standard error and no image.
#include "nx_server.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace nx {

// png.message holds libpng's text for a failure. Every decoded PNG is marked as having alpha,
// whatever the file holds.
std::shared_ptr<Image> DecodePng(const std::uint8_t* data, size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        std::fprintf(stderr, "nanox: PNG refused: %s\n", png.message);
        return nullptr;
    }
    if (png.width == 0 || png.height == 0 || png.width > kMaxImageSide || png.height > kMaxImageSide ||
        static_cast<long>(png.width) * png.height > kMaxImagePixels) {
        std::fprintf(stderr, "nanox: PNG refused: dimensions out of range\n");
        png_image_free(&png);
        return nullptr;
    }
    png.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
    auto image = std::make_shared<Image>();
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->alpha = true;
    image->pixels.resize(static_cast<size_t>(png.width) * png.height);
    // Row stride 0 lets libpng take width times four bytes; no background colour or colour map is
    // given.
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "nanox: PNG refused: %s\n", png.message);
        png_image_free(&png);
        return nullptr;
    }
    return image;
}

namespace {

// JpegFail casts the error manager pointer back to this record, which works because `manager` is
// its first member.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's error exit must not return; this prints the message and jumps to the setjmp in
// ReadJpeg.
void JpegFail(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    std::fprintf(stderr, "nanox: JPEG refused: %s\n", message);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings and trace messages are discarded.
void JpegQuiet(j_common_ptr, int) {}

}  // namespace

namespace {

// Holds the setjmp; the picture and the row buffer belong to the caller, so
// nothing this frame changes after setjmp is read after a jump.
bool ReadJpeg(const std::uint8_t* data, size_t size, Image* image, std::vector<std::uint8_t>* row)
{
    jpeg_decompress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegQuiet;
    // Returns here with a non-zero value after JpegFail's jump; the decompressor is destroyed and
    // the call fails.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Checked once the header gives the size, before start_decompress and any pixel allocation.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
        info.image_height > kMaxImageSide || static_cast<long>(info.image_width) * info.image_height > kMaxImagePixels) {
        std::fprintf(stderr, "nanox: JPEG refused: dimensions out of range\n");
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Asks for RGB triplets; the loop below also copes with fewer than three components.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image->width = static_cast<int>(info.output_width);
    image->height = static_cast<int>(info.output_height);
    image->pixels.resize(static_cast<size_t>(image->width) * image->height);
    row->resize(static_cast<size_t>(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row->data()};
        // Taken before jpeg_read_scanlines, which advances output_scanline.
        unsigned y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        std::uint32_t* out = &image->pixels[static_cast<size_t>(y) * image->width];
        for (unsigned x = 0; x < info.output_width; ++x) {
            const std::uint8_t* p = &(*row)[x * info.output_components];
            // With fewer than three components the first byte goes to red, green and blue; alpha
            // is always full.
            out[x] = info.output_components >= 3 ? 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2]
                                                 : 0xFF000000u | p[0] << 16 | p[0] << 8 | p[0];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

// The picture and row buffer live here, outside ReadJpeg's frame; `alpha` stays false for JPEG.
std::shared_ptr<Image> DecodeJpeg(const std::uint8_t* data, size_t size)
{
    auto image = std::make_shared<Image>();
    std::vector<std::uint8_t> row;
    if (!ReadJpeg(data, size, image.get(), &row))
        return nullptr;
    return image;
}

}  // namespace nx
