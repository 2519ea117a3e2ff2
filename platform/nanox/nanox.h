// The board's window system: a small in-process window server that draws
// in software into the 16-bit graphics plane of the LCD ("/dev/fb0") or the
// TV output ("/dev/fb1"). The toolkit (librvx) and the UI program call it
// through the Gr functions below; names and numbers here are this window
// system's own.
//
// Thread contract: every Gr call except GrGetNextEvent, GrCheckNextEvent and
// GsPostQuitFromSignal must be made under the caller's display lock (the
// toolkit's RVXApp::m_mutex); the server itself locks only its event queue
// and timers, which the event fetch reads from the main thread while other
// threads post.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef unsigned GR_WINDOW_ID;
typedef unsigned GR_GC_ID;
typedef unsigned GR_FONT_ID;
typedef unsigned GR_IMAGE_ID;
typedef unsigned GR_TIMER_ID;
typedef unsigned GR_REGION_ID;
typedef int GR_COORD;
typedef int GR_SIZE;
typedef std::uint32_t GR_COLOR;  // 0xAABBGGRR: red in the low byte, alpha on top
typedef std::uint32_t GR_EVENT_MASK;
typedef int GR_BOOL;

constexpr GR_WINDOW_ID GR_ROOT_WINDOW_ID = 1;

struct GR_RECT {
    GR_COORD x;
    GR_COORD y;
    GR_SIZE width;
    GR_SIZE height;
};

struct MWPOINT {
    GR_COORD x;
    GR_COORD y;
};

// Event types. 24 to 30 are never made by the server itself: programs post
// them (user notifications, touch and keypad input, quit requests).
enum : int {
    GR_EVENT_TYPE_NONE = 0,
    GR_EVENT_TYPE_EXPOSURE = 1,
    GR_EVENT_TYPE_ERROR = 20,
    GR_EVENT_TYPE_TIMER = 21,
    GR_EVENT_TYPE_USER = 24,
    GR_EVENT_TYPE_QUIT = 25,
    GR_EVENT_TYPE_KEYPAD = 26,
    GR_EVENT_TYPE_TOUCH = 27,
    GR_EVENT_TYPE_USER_NOTIFY = 28,
    GR_EVENT_TYPE_USER_EXTRA = 29,
    GR_EVENT_TYPE_QUIT_EXTRA = 30,
};

constexpr GR_EVENT_MASK GR_EVENTMASK(int type) { return GR_EVENT_MASK(1) << type; }
constexpr GR_EVENT_MASK GR_EVENT_MASK_EXPOSURE = GR_EVENTMASK(GR_EVENT_TYPE_EXPOSURE);
constexpr GR_EVENT_MASK GR_EVENT_MASK_TIMER = GR_EVENTMASK(GR_EVENT_TYPE_TIMER);

// Errors reported through the error handler.
enum : int {
    GR_ERROR_BAD_WINDOW_ID = 1,
    GR_ERROR_BAD_GC_ID = 2,
    GR_ERROR_BAD_FONT_ID = 3,
    GR_ERROR_BAD_IMAGE_ID = 4,
    GR_ERROR_BAD_TIMER = 5,
    GR_ERROR_BAD_REGION_ID = 6,
    GR_ERROR_BAD_ARGUMENT = 7,
    GR_ERROR_NOT_OPEN = 8,
    GR_ERROR_COUNT = 9,
};
// The server's message for each error code, printf-style with the error's
// parameter (an id or a value) as the one argument.
extern const char* const nxErrorStrings[GR_ERROR_COUNT];

// Every event starts with its type and the window it is for; the rest are
// numbered words (word 2 on), read through the member that fits the type.
struct GR_EVENT_GENERAL {
    int type;
    GR_WINDOW_ID wid;
    std::uint32_t words[6];
};
struct GR_EVENT_EXPOSURE {
    int type;
    GR_WINDOW_ID wid;
    GR_COORD x, y;
    GR_SIZE width, height;
    std::uint32_t extra;  // carries nothing; kept for the record's shape
    std::uint32_t unused;
};
struct GR_EVENT_TIMER {
    int type;
    GR_WINDOW_ID wid;
    GR_TIMER_ID tid;
    std::uint32_t unused[5];
};
struct GR_EVENT_ERROR {
    int type;
    GR_WINDOW_ID wid;
    const char* name;  // the failing function
    int code;
    unsigned id;
};
union GR_EVENT {
    int type;
    GR_EVENT_GENERAL general;
    GR_EVENT_EXPOSURE exposure;
    GR_EVENT_TIMER timer;
    GR_EVENT_ERROR error;
};

typedef void (*GR_FNCALLBACKEVENT)(GR_EVENT*);

// Colours are premultiplied by nothing: alpha 255 draws opaque, 0 nothing,
// values between blend with what is under.
constexpr GR_COLOR GR_RGB(unsigned r, unsigned g, unsigned b)
{
    return 0xFF000000u | (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF);
}

struct GR_SCREEN_INFO {
    GR_SIZE rows;
    GR_SIZE cols;
    int bpp;
    int pixtype;     // always GR_PF_RGB565 here
    int rgb_format;  // set when colour values are 0xAARRGGBB instead of 0xAABBGGRR
};

// Pixel formats of raw images.
enum : int {
    GR_PF_RGB565 = 1,    // 16-bit little-endian words
    GR_PF_RGB888 = 2,    // bytes r, g, b
    GR_PF_ARGB8888 = 3,  // 32-bit words 0xAARRGGBB (bytes b, g, r, a)
};

// Text flags.
constexpr int GR_TFUTF8 = 0x00000001;
constexpr int GR_TFBASELINE = 0x00200000;
constexpr int GR_TFBOTTOM = 0x00400000;
constexpr int GR_TFTOP = 0x01000000;
// Font attributes.
constexpr int GR_TFKERNING = 0x01;
constexpr int GR_TFANTIALIAS = 0x02;

struct GR_IMAGE_INFO {
    GR_IMAGE_ID id;
    GR_SIZE width;
    GR_SIZE height;
    GR_BOOL alpha;
};

// Frame-buffer layer set-up (116 bytes). The programs change the mode, the
// TV type of a layer and the global alpha; everything else is the server's
// and goes back unchanged.
enum MW_DISP_MODE : std::int32_t { MW_DISP_LCD = 0, MW_DISP_HDMI = 1, MW_DISP_TV = 2 };
enum MW_DISP_TV_TYPE : std::int32_t { MW_TV_NONE = 0, MW_TV_NTSC = 1, MW_TV_PAL = 2 };
struct MW_FB_LAYER {
    std::int32_t fd;         // the open device, -1 when closed
    std::uint32_t mapping;   // the server's handle of the mapped plane
    std::int32_t width;
    std::int32_t height;
    std::int32_t lineLength;
    MW_DISP_TV_TYPE tvType;  // byte 20 of the layer
    std::int32_t bpp;
    std::int32_t reserved;
};
struct MW_FB_INFO {
    MW_DISP_MODE mode;
    std::uint32_t chromaKey;   // RGB565 key colour of the graphics plane
    std::uint32_t planeOrder;  // five plane ids from the top, a nibble each
    std::uint32_t opened;      // set once the server has taken the record over
    MW_FB_LAYER layer[3];
    std::int32_t globalAlpha;  // 0..255
};
static_assert(sizeof(MW_FB_LAYER) == 32, "a layer record is 32 bytes");
static_assert(sizeof(MW_FB_INFO) == 116, "the layer set-up is 116 bytes");

// Client subscriptions of a window, as GsPrepareWindow shows them.
struct GR_CLIENT;
struct GR_EVENT_CLIENT {
    GR_CLIENT* client;
    GR_EVENT_MASK eventmask;
};
struct GR_WINDOW_RECORD {
    GR_WINDOW_ID id;
    GR_BOOL mapped;    // GrMapWindow was called
    GR_BOOL realized;  // mapped, and every ancestor too: it can be seen
    std::vector<GR_EVENT_CLIENT> eventclients;
};

// Connection.
int GrOpen();
void GrClose();
GR_FNCALLBACKEVENT GrSetErrorHandler(GR_FNCALLBACKEVENT handler);
void GrGetScreenInfo(GR_SCREEN_INFO* info);

// Windows. Positions are relative to the parent window.
GR_WINDOW_ID GrNewWindow(GR_WINDOW_ID parent, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height,
    GR_SIZE border, GR_COLOR background, GR_COLOR borderColour);
void GrDestroyWindow(GR_WINDOW_ID wid);
void GrMapWindow(GR_WINDOW_ID wid);
void GrUnmapWindow(GR_WINDOW_ID wid);
void GrRaiseWindow(GR_WINDOW_ID wid);
void GrLowerWindow(GR_WINDOW_ID wid);
void GrMoveWindow(GR_WINDOW_ID wid, GR_COORD x, GR_COORD y);
void GrResizeWindow(GR_WINDOW_ID wid, GR_SIZE width, GR_SIZE height);
void GrReparentWindow(GR_WINDOW_ID wid, GR_WINDOW_ID parent, GR_COORD x, GR_COORD y);
void GrSelectEvents(GR_WINDOW_ID wid, GR_EVENT_MASK mask);
void GrSetWindowBackgroundColor(GR_WINDOW_ID wid, GR_COLOR colour);
GR_WINDOW_RECORD* GsPrepareWindow(GR_WINDOW_ID wid);

// Graphics contexts and clip regions (regions in window coordinates).
GR_GC_ID GrNewGC();
void GrDestroyGC(GR_GC_ID gc);
void GrSetGCForeground(GR_GC_ID gc, GR_COLOR colour);
void GrSetGCBackground(GR_GC_ID gc, GR_COLOR colour);
void GrSetGCUseBackground(GR_GC_ID gc, GR_BOOL flag);
void GrSetGCFont(GR_GC_ID gc, GR_FONT_ID font);
GR_REGION_ID GrNewRegion();
void GrUnionRectWithRegion(GR_REGION_ID region, const GR_RECT* rect);
void GrDestroyRegion(GR_REGION_ID region);
void GrSetGCRegion(GR_GC_ID gc, GR_REGION_ID region);  // 0 removes the clip

// Drawing, in window coordinates.
void GrClearScreen(GR_COLOR colour);
void GrClearArea(GR_WINDOW_ID wid, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height, GR_BOOL exposeFlag);
void GrPoint(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y);
void GrLine(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x1, GR_COORD y1, GR_COORD x2, GR_COORD y2);
void GrRect(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height);
void GrFillRect(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height);
void GrText(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, const void* text, int count, int flags);
void GrGetGCTextSize(GR_GC_ID gc, const void* text, int count, int flags, GR_SIZE* width, GR_SIZE* height,
    GR_SIZE* base);

// Fonts: TrueType from a buffer the caller keeps alive until GrDestroyFont.
GR_FONT_ID GrCreateFontFromBuffer(const void* data, unsigned length, const char* type, GR_SIZE height,
    GR_SIZE width);
void GrSetFontAttr(GR_FONT_ID font, int setFlags, int clearFlags);
void GrDestroyFont(GR_FONT_ID font);

// Images: BMP, PNG and JPEG files or buffers, and raw pixels. 0 on failure.
GR_IMAGE_ID GrLoadImageFromFile(const char* path, int flags);
GR_IMAGE_ID GrLoadImageFromBuffer(const void* data, int size, int flags);
GR_IMAGE_ID GrLoadImageFromBufferRaw(const void* data, int width, int height, int size, int format, int flags);
void GrFreeImage(GR_IMAGE_ID id);
GR_BOOL GrGetImageInfo(GR_IMAGE_ID id, GR_IMAGE_INFO* info);
// Draws the image scaled to width x height; a negative size keeps its own.
void GrDrawImageToFit(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height,
    GR_IMAGE_ID id);
void GrDrawImageFromFile(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height,
    const char* path, int flags);
void GrDrawImageFromBuffer(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height,
    const void* data, int size, int flags);
void GrDrawImageFromBufferRaw(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width,
    GR_SIZE height, const void* data, int size, int format, int flags);

// Timers: type-21 events for the window. Periodic timers below 50 ms are
// refused (0).
GR_TIMER_ID GrCreateTimer(GR_WINDOW_ID wid, unsigned milliseconds, GR_BOOL periodic);
void GrSetTimerTime(GR_TIMER_ID tid, unsigned milliseconds);
void GrStopTimer(GR_TIMER_ID tid);
void GrDestroyTimer(GR_TIMER_ID tid);

// Events. GrGetNextEvent blocks until an event is there; GrCheckNextEvent
// returns at once (type 0 when none). Neither needs the display lock.
void GrGetNextEvent(GR_EVENT* event);
void GrCheckNextEvent(GR_EVENT* event);
// Posting from any thread, under the display lock: allocate an event in a
// client's queue, fill it, then GrPostEventDone hands every allocated event
// to the fetch and wakes it.
GR_EVENT* GsAllocEvent(GR_CLIENT* client);
void GrPostEventDone();
// From a signal handler: queues a quit event (type 25) without any lock.
void GsPostQuitFromSignal();

// Frame-buffer layers. GrGetFB and GrSetFB may be called before GrOpen.
// GrSetFB returns 0, or -1 for a mode other than LCD (0) or TV (2).
int GrGetFB(MW_FB_INFO* info);
int GrSetFB(const MW_FB_INFO* info);
void GrResetFB();

// For tests and benchmarks: draw into a memory plane of width x height
// instead of the board's frame buffer; call before GrOpen.
void GsUseMemoryScreen(int width, int height);
// The plane being drawn (RGB565 words, row after row), null when closed.
const std::uint16_t* GsScreenPixels();
// The server's clock in milliseconds (monotonic). Tests replace it; null
// restores the real one.
void GsSetClock(std::uint64_t (*nowMs)());
