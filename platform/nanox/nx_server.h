// Inside the window server: its records and the helpers its parts share.
// Everything here is reached under the caller's display lock, except the
// event queue and the timers (nx_events.cpp), which have their own lock.
#pragma once

#include "nanox.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nx {

struct Rect {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};
Rect Intersect(const Rect& a, const Rect& b);
// Appends the parts of `a` outside `b` to `out`.
void Subtract(const Rect& a, const Rect& b, std::vector<Rect>& out);
using Region = std::vector<Rect>;
void SubtractFromRegion(Region& region, const Rect& cut);

struct Window {
    GR_WINDOW_ID id = 0;
    Window* parent = nullptr;
    std::vector<Window*> children;  // back to front
    int x = 0, y = 0, width = 0, height = 0;  // relative to the parent
    GR_COLOR background = 0xFF000000;
    bool mapped = false;
    GR_WINDOW_RECORD record;
};

struct Font;

struct GC {
    GR_COLOR foreground = 0xFFFFFFFF;
    GR_COLOR background = 0xFF000000;
    bool useBackground = true;
    GR_FONT_ID font = 0;
    bool hasClip = false;
    Region clip;  // window coordinates
};

// A decoded picture: 0xAARRGGBB pixels, row after row.
struct Image {
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<std::uint32_t> pixels;
};

// Limits on pictures from outside: a damaged header never makes the server
// allocate more than this.
constexpr int kMaxImageSide = 4096;
constexpr long kMaxImagePixels = 4096L * 2048;

struct Server {
    bool open = false;
    int width = 0, height = 0;
    std::uint16_t* plane = nullptr;  // RGB565, `stride` pixels a row
    int stride = 0;
    std::vector<std::uint16_t> memoryPlane;
    bool useMemory = false;
    int memoryWidth = 0, memoryHeight = 0;
    GR_FNCALLBACKEVENT errorHandler = nullptr;
    std::map<GR_WINDOW_ID, std::unique_ptr<Window>> windows;
    GR_WINDOW_ID nextWindow = GR_ROOT_WINDOW_ID;
    std::map<GR_GC_ID, GC> gcs;
    GR_GC_ID nextGc = 1;
    std::map<GR_REGION_ID, Region> regions;
    GR_REGION_ID nextRegion = 1;
    std::map<GR_IMAGE_ID, std::shared_ptr<Image>> images;
    GR_IMAGE_ID nextImage = 1;
};
Server& TheServer();

// Reports a failed call through the program's error handler (or stderr).
void ReportError(const char* function, int code, unsigned id);

Window* FindWindow(const char* function, GR_WINDOW_ID wid);
GC* FindGC(const char* function, GR_GC_ID gc);
// Screen position of a window's origin.
void WindowOrigin(const Window* w, int* x, int* y);
bool IsRealized(const Window* w);
// What of the window can be seen, in screen coordinates: its rectangle
// within every ancestor, less the mapped windows in front of it.
Region VisibleRegion(const Window* w);
// The region a drawing call may touch: visible region and the GC's clip.
Region DrawRegion(const Window* w, const GC* gc);

// Pixels.
inline std::uint16_t To565(GR_COLOR c)
{
    unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
inline std::uint16_t Blend565(std::uint16_t under, unsigned r, unsigned g, unsigned b, unsigned alpha)
{
    unsigned ur = (under >> 11) << 3, ug = ((under >> 5) & 0x3F) << 2, ub = (under & 0x1F) << 3;
    ur |= ur >> 5;
    ug |= ug >> 6;
    ub |= ub >> 5;
    unsigned inv = 255 - alpha;
    unsigned nr = (r * alpha + ur * inv + 127) / 255;
    unsigned ng = (g * alpha + ug * inv + 127) / 255;
    unsigned nb = (b * alpha + ub * inv + 127) / 255;
    return static_cast<std::uint16_t>((nr >> 3) << 11 | (ng >> 2) << 5 | (nb >> 3));
}
// Fills a screen rectangle, already clipped to the plane, with a colour.
void FillScreen(const Rect& r, GR_COLOR colour);
// Fills `area` (screen) through `region`.
void FillThrough(const Region& region, const Rect& area, GR_COLOR colour);
// Paints the background of every realised window over `area` (screen) and
// queues exposure events for the windows that asked for them. With
// `uncovered`, the area was uncovered, and a window that did not ask hands
// its exposure to the nearest ancestor that did, so whoever draws the
// window learns that it was damaged; one event per window for the call.
void ExposeArea(const Rect& area, bool uncovered);

// Events (nx_events.cpp).
void QueueEvent(const GR_EVENT& event);
void ForgetWindowTimers(GR_WINDOW_ID wid);
void ResetEvents();
GR_CLIENT* TheClient();

// Images (nx_image.cpp and the decoders).
std::shared_ptr<Image> DecodeImage(const std::uint8_t* data, size_t size);
std::shared_ptr<Image> DecodeBmp(const std::uint8_t* data, size_t size);
std::shared_ptr<Image> DecodePng(const std::uint8_t* data, size_t size);
std::shared_ptr<Image> DecodeJpeg(const std::uint8_t* data, size_t size);
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& out);
void DrawImage(Window* w, GC* gc, int x, int y, int width, int height, const Image& image);

// Fonts (nx_text.cpp).
void DestroyAllFonts();

// Frame buffers (nx_fb.cpp): maps the plane of the current mode.
bool OpenFrameBuffer();
void CloseFrameBuffer();

}  // namespace nx
