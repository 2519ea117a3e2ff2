// Images: decoded once into 32-bit pixels, kept by id, drawn scaled and
// clipped. Pictures come from the board's files, from buffers and from
// raw pixels.
#include "nx_server.h"

#include "board.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace nx {

namespace {

// Cap on a file read by ReadWholeFile: 64 MiB.
constexpr size_t kMaxImageFile = 64u << 20;

// Converts packed pixels, rows without padding, into 0xAARRGGBB. `size` must cover
// width*height*bytes per pixel, e.g. 10x10 RGB888 needs at least 300; unknown formats or sizes
// past the limits give null.
std::shared_ptr<Image> FromRaw(const void* data, int width, int height, int size, int format)
{
    if (!data || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<long>(width) * height > kMaxImagePixels)
        return nullptr;
    int bytes = format == GR_PF_RGB565 ? 2 : format == GR_PF_RGB888 ? 3 : format == GR_PF_ARGB8888 ? 4 : 0;
    if (bytes == 0 || size < 0 || static_cast<long>(size) < static_cast<long>(width) * height * bytes)
        return nullptr;
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->alpha = format == GR_PF_ARGB8888;
    image->pixels.resize(static_cast<size_t>(width) * height);
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t& out : image->pixels) {
        if (format == GR_PF_RGB565) {
            unsigned v = p[0] | p[1] << 8;
            // Each field is widened by copying its top bits into the low ones, so full scale stays
            // full: red 31 becomes 248 | 7 = 255, green 63 becomes 252 | 3 = 255.
            unsigned r = (v >> 11) << 3, g = ((v >> 5) & 0x3F) << 2, b = (v & 0x1F) << 3;
            out = 0xFF000000u | (r | r >> 5) << 16 | (g | g >> 6) << 8 | (b | b >> 5);
        } else if (format == GR_PF_RGB888) {
            // RGB888 bytes are red, green, blue in that order.
            out = 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
        } else {
            // ARGB8888 bytes are blue, green, red, alpha: a little-endian 0xAARRGGBB word.
            out = static_cast<std::uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
        }
        p += bytes;
    }
    return image;
}

// A null image gives 0 without using up an id; ids start at 1, so 0 never names an image.
GR_IMAGE_ID Store(std::shared_ptr<Image> image)
{
    if (!image)
        return 0;
    Server& s = TheServer();
    GR_IMAGE_ID id = s.nextImage++;
    s.images[id] = std::move(image);
    return id;
}

// The GC is looked up only when the window is found; true only when both are.
bool PrepareDraw(const char* function, GR_WINDOW_ID wid, GR_GC_ID gc, Window** w, GC** g)
{
    *w = FindWindow(function, wid);
    *g = *w ? FindGC(function, gc) : nullptr;
    return *g != nullptr;
}

}  // namespace

// Reads 64 KiB blocks; fails on open or read error or when the total would pass kMaxImageFile,
// closing the descriptor on each path. `out` is cleared only once the file has opened.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& out)
{
    int fd = board_open(path, O_RDONLY);
    if (fd < 0)
        return false;
    out.clear();
    std::uint8_t block[65536];
    for (;;) {
        ssize_t n = board_read(fd, block, sizeof block);
        if (n < 0) {
            board_close(fd);
            return false;
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<size_t>(n) > kMaxImageFile) {
            std::fprintf(stderr, "nanox: %s is too large for an image\n", path);
            board_close(fd);
            return false;
        }
        out.insert(out.end(), block, block + n);
    }
    board_close(fd);
    return true;
}

// Picks the decoder by the leading bytes: "BM", the PNG signature or the JPEG start marker; under
// four bytes or any other start gives null.
std::shared_ptr<Image> DecodeImage(const std::uint8_t* data, size_t size)
{
    if (!data || size < 4)
        return nullptr;
    if (data[0] == 'B' && data[1] == 'M')
        return DecodeBmp(data, size);
    if (data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
        return DecodePng(data, size);
    if (data[0] == 0xFF && data[1] == 0xD8)
        return DecodeJpeg(data, size);
    return nullptr;
}

void DrawImage(Window* w, GC* gc, int x, int y, int width, int height, const Image& image)
{
    // A negative size means the picture's own size on that axis; zero on either axis draws
    // nothing.
    if (width < 0)
        width = image.width;
    if (height < 0)
        height = image.height;
    if (width == 0 || height == 0 || image.width == 0 || image.height == 0)
        return;
    Region region = DrawRegion(w, gc);
    Server& s = TheServer();
    int ox = 0, oy = 0;
    WindowOrigin(w, &ox, &oy);
    Rect dest {ox + x, oy + y, ox + x + width, oy + y + height};
    std::vector<int> column;
    // Works rectangle by rectangle of the permitted region, each cut to the destination, so no
    // pixel outside it is written.
    for (const Rect& r : region) {
        Rect part = Intersect(dest, r);
        if (part.empty())
            continue;
        column.resize(static_cast<size_t>(part.x1 - part.x0));
        for (int px = part.x0; px < part.x1; ++px)
            column[px - part.x0] = static_cast<int>(static_cast<long long>(px - dest.x0) * image.width / width);
        for (int py = part.y0; py < part.y1; ++py) {
            int sy = static_cast<int>(static_cast<long long>(py - dest.y0) * image.height / height);
            const std::uint32_t* src = &image.pixels[static_cast<size_t>(sy) * image.width];
            std::uint16_t* row = s.plane + static_cast<size_t>(py) * s.stride;
            for (int px = part.x0; px < part.x1; ++px) {
                std::uint32_t c = src[column[px - part.x0]];
                unsigned a = c >> 24;
                unsigned red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
                // Opaque pixels are packed directly, fully transparent ones leave the plane as is,
                // others are blended with it.
                if (a == 255)
                    row[px] = static_cast<std::uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
                else if (a)
                    row[px] = Blend565(row[px], red, green, blue, a);
            }
        }
    }
}

}  // namespace nx

using namespace nx;

// The last argument is ignored. Returns 0, with a line on standard error, when the file cannot be
// read or decoded.
GR_IMAGE_ID GrLoadImageFromFile(const char* path, int)
{
    std::vector<std::uint8_t> data;
    if (!path || !ReadWholeFile(path, data)) {
        std::fprintf(stderr, "nanox: cannot read image %s\n", path ? path : "(null)");
        return 0;
    }
    GR_IMAGE_ID id = Store(DecodeImage(data.data(), data.size()));
    if (!id)
        std::fprintf(stderr, "nanox: %s is not an image that can be shown\n", path);
    return id;
}

// A non-positive size gives 0 with no message.
GR_IMAGE_ID GrLoadImageFromBuffer(const void* data, int size, int)
{
    if (!data || size <= 0)
        return 0;
    return Store(DecodeImage(static_cast<const std::uint8_t*>(data), static_cast<size_t>(size)));
}

GR_IMAGE_ID GrLoadImageFromBufferRaw(const void* data, int width, int height, int size, int format, int)
{
    return Store(FromRaw(data, width, height, size, format));
}

void GrFreeImage(GR_IMAGE_ID id)
{
    if (!TheServer().images.erase(id))
        ReportError("GrFreeImage", GR_ERROR_BAD_IMAGE_ID, id);
}

// Gives 0 for an unknown id or null `info`, without reporting an error.
GR_BOOL GrGetImageInfo(GR_IMAGE_ID id, GR_IMAGE_INFO* info)
{
    auto it = TheServer().images.find(id);
    if (it == TheServer().images.end() || !info)
        return 0;
    *info = {id, it->second->width, it->second->height, it->second->alpha};
    return 1;
}

void GrDrawImageToFit(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height,
    GR_IMAGE_ID id)
{
    Window* w;
    GC* g;
    if (!PrepareDraw("GrDrawImageToFit", wid, gc, &w, &g))
        return;
    auto it = TheServer().images.find(id);
    if (it == TheServer().images.end()) {
        ReportError("GrDrawImageToFit", GR_ERROR_BAD_IMAGE_ID, id);
        return;
    }
    DrawImage(w, g, x, y, width, height, *it->second);
}

// Decodes for this one draw; nothing is stored and no id is used.
void GrDrawImageFromFile(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height,
    const char* path, int)
{
    Window* w;
    GC* g;
    std::vector<std::uint8_t> data;
    if (!PrepareDraw("GrDrawImageFromFile", wid, gc, &w, &g))
        return;
    if (!path || !ReadWholeFile(path, data)) {
        std::fprintf(stderr, "nanox: cannot read image %s\n", path ? path : "(null)");
        return;
    }
    if (auto image = DecodeImage(data.data(), data.size()))
        DrawImage(w, g, x, y, width, height, *image);
    else
        std::fprintf(stderr, "nanox: %s is not an image that can be shown\n", path);
}

void GrDrawImageFromBuffer(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height,
    const void* data, int size, int)
{
    Window* w;
    GC* g;
    // Bad data or size returns before any lookup, so no error is reported; a picture that cannot
    // be decoded is skipped silently.
    if (!data || size <= 0 || !PrepareDraw("GrDrawImageFromBuffer", wid, gc, &w, &g))
        return;
    if (auto image = DecodeImage(static_cast<const std::uint8_t*>(data), static_cast<size_t>(size)))
        DrawImage(w, g, x, y, width, height, *image);
}

void GrDrawImageFromBufferRaw(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width,
    GR_SIZE height, const void* data, int size, int format, int)
{
    Window* w;
    GC* g;
    if (!PrepareDraw("GrDrawImageFromBufferRaw", wid, gc, &w, &g))
        return;
    // width and height serve both as the raw picture's size and as the drawn size, so it is drawn
    // unscaled.
    if (auto image = FromRaw(data, width, height, size, format))
        DrawImage(w, g, x, y, width, height, *image);
}
