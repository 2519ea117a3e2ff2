// The display handle: frame-buffer outputs (LCD, TV), the graphics planes
// mapped for the OSD, fills and text.
#include "dvr_display.h"

#include "board.h"
#include "board_fb.h"
#include "dvr_font.h"
#include "dvr_message.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

struct DvrOutput {
    int fd = 0;  // 0 = not open
    fb_fix_screeninfo fix {};
    fb_var_screeninfo var {};
    int on = 0;
    int enabled = 0;
    int tvMode = 0;  // TV only: 1 NTSC, 2 PAL
    std::uint16_t* plane = nullptr;
    size_t planeSize = 0;
};

struct DvrDisplay {
    std::thread task;
    std::atomic<int> run {0};
    DVR_MSG_HANDLE queue = nullptr;
    DvrOutput lcd;
    DvrOutput tv;
    // Fills past the screen's edge are reported once per display (the OSD
    // redraws every second): start outside, width cut, height cut.
    bool reported[3] = {false, false, false};
};

namespace {

constexpr int kQueueCount = 10;
constexpr int kQueueSize = 256;

void DisplayTask(DvrDisplay* dsp)
{
    std::printf("UIDisplayTask Started\n");
    unsigned char buffer[kQueueSize];
    while (dsp->run) {
        DvrMsg message {0, buffer, kQueueSize};
        DVRMessageReceive(dsp->queue, &message, 1000);  // nothing is asked of it yet
    }
    std::printf("UIDisplayTask Exit\n");
}

// Returns 1 at once when the output already has a descriptor, so the On and Off calls can each ask
// for the device without opening it twice; a descriptor of 0 counts as not open.
int OpenOutput(DvrOutput& out, const char* path, const char* who)
{
    if (out.fd > 0)
        return 1;
    int fd = board_open(path, O_RDWR);
    if (fd < 0) {
        std::printf("%s can not open: (%s)\n", who, path);
        return 0;
    }
    out.fd = fd;
    return 1;
}

// The value goes through a local because the control call takes a pointer; the result is the board
// call's own, negative on failure.
int SetDisplayDev(DvrOutput& out, int value)
{
    int v = value;
    return board_ioctl(out.fd, ZVFB_SET_DISPLAY_DEV, &v);
}

// Safe to call twice: the fields are cleared either way, so a later Map creates a new mapping.
void Unmap(DvrOutput& out)
{
    if (out.plane)
        board_munmap(out.plane, out.planeSize);
    out.plane = nullptr;
    out.planeSize = 0;
}

// Reads the fixed and variable screen info, then maps xres * yres * bits_per_pixel / 8 bytes from
// offset 0; for example 800 x 480 at 16 bpp gives 768000 bytes. An existing mapping is kept as it
// is, so a size change needs Unmap first, as DvrDisplayTVOn does on a mode change.
int Map(DvrOutput& out, const char* name, const char* kind)
{
    static const char* self = "DvrDisplayOSDMap";
    if (out.plane)
        return 1;
    if (board_ioctl(out.fd, ZVFB_GET_FSCREENINFO, &out.fix) < 0) {
        std::printf("%s %s device ioctl FBIOGET_FSCREENINFO failed\n", self, name);
        return 0;
    }
    if (board_ioctl(out.fd, ZVFB_GET_VSCREENINFO, &out.var) < 0) {
        std::printf("%s %s device ioctl FBIOGET_VSCREENINFO failed\n", self, name);
        return 0;
    }
    std::printf("%s %s width(%d)height(%d)(%d)bpp\n", self, kind, out.var.xres, out.var.yres,
        out.var.bits_per_pixel);
    size_t size = static_cast<size_t>(out.var.xres) * out.var.yres * out.var.bits_per_pixel / 8;
    void* address = board_mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, out.fd, 0);
    if (address == MAP_FAILED) {
        std::printf("%s failed to map framebuffer device to memory.\n", self);
        return 0;
    }
    out.plane = static_cast<std::uint16_t*>(address);
    out.planeSize = size;
    std::printf("%s The framebuffer device was mapped to memory successfully.\n", self);
    return 1;
}

// The plane the OSD draws into: the LCD's when it is on, else the TV's.
DvrOutput* Target(DVRDSP_HANDLE dsp)
{
    // The LCD wins when both outputs are on and mapped; an output that is on but not mapped (OSD
    // not initialised) is passed over.
    if (dsp->lcd.on && dsp->lcd.plane)
        return &dsp->lcd;
    if (dsp->tv.on && dsp->tv.plane)
        return &dsp->tv;
    return nullptr;
}

// On success it also stores the new screen info in `out.var`, which the OSD's clipping and text
// then use; a closed output or a failed query returns 0 and leaves `var` as it was.
int GetSize(DvrOutput& out, int* width, int* height)
{
    fb_var_screeninfo var {};
    if (out.fd <= 0 || board_ioctl(out.fd, ZVFB_GET_VSCREENINFO, &var) < 0) {
        std::printf("FBIOGET_VSCREENINFO, &vinfo Error\n");
        return 0;
    }
    out.var = var;
    if (width)
        *width = static_cast<int>(var.xres);
    if (height)
        *height = static_cast<int>(var.yres);
    return 1;
}

}  // namespace

// Builds the queue, then the task; each failure releases what was already made, so a null return
// leaves nothing behind.
DVRDSP_HANDLE DvrDisplayInit()
{
    DvrDisplay* dsp = new (std::nothrow) DvrDisplay;
    if (!dsp) {
        std::printf("DvrDisplayInit dsp malloc failed\n");
        return nullptr;
    }
    dsp->queue = DVRMessageCreate(kQueueCount, kQueueSize);
    if (!dsp->queue) {
        std::printf("DisplayOSDInit Message queue create failed\n");
        delete dsp;
        return nullptr;
    }
    // Set before the thread starts so the task's first loop test sees it running.
    dsp->run = 1;
    try {
        dsp->task = std::thread(DisplayTask, dsp);
    } catch (const std::system_error& e) {
        std::printf("DisplayOSDInit display thread create failed:%s\n", e.what());
        DVRMessageDestroy(dsp->queue);
        delete dsp;
        return nullptr;
    }
    return dsp;
}

// Order matters: clear the flag, wake the receive, join, and only then destroy the queue the task
// waits on; the planes are unmapped before their descriptors are closed.
void DvrDisplayDeInit(DVRDSP_HANDLE dsp)
{
    if (!dsp)
        return;
    dsp->run = 0;
    DvrMsg wake {DVR_EXIT, nullptr, 0};  // ends the task's wait at once
    DVRMessageSend(dsp->queue, &wake);
    if (dsp->task.joinable())
        dsp->task.join();
    DVRMessageDestroy(dsp->queue);
    Unmap(dsp->lcd);
    Unmap(dsp->tv);
    if (dsp->lcd.fd > 0)
        board_close(dsp->lcd.fd);
    if (dsp->tv.fd > 0)
        board_close(dsp->tv.fd);
    delete dsp;
}

// Opens "/dev/fb0" if needed and sends DISPLAY_ON only when the LCD is not already on; either way
// it ends marked on and enabled.
int DvrDisplayLCDOn(DVRDSP_HANDLE dsp)
{
    if (!dsp || !OpenOutput(dsp->lcd, "/dev/fb0", "DisplayLCDOn"))
        return 0;
    if (!dsp->lcd.on) {
        int ret = SetDisplayDev(dsp->lcd, ZVFB_DISPLAY_ON);
        if (ret < 0) {
            std::printf("DisplayLCDOn failed to ioctl: SET_DISPLAY_DEV (ret=%d)\n", ret);
            return 0;
        }
    }
    dsp->lcd.on = dsp->lcd.enabled = 1;
    return 1;
}

// Opens the LCD even to turn it off. When the LCD is on but not enabled it is enabled first, and a
// failure there is only logged. OFF is sent when the LCD is on or `close` is set. With neither, no
// call is made and only the flags are cleared.
int DvrDisplayLCDOff(DVRDSP_HANDLE dsp, int close)
{
    if (!dsp || !OpenOutput(dsp->lcd, "/dev/fb0", "DisplayLCDOff"))
        return 0;
    std::printf("++%s (%d) (%d)", "DvrDisplayLCDOff", dsp->lcd.on, dsp->lcd.enabled);
    if (dsp->lcd.on && !dsp->lcd.enabled) {
        int ret = SetDisplayDev(dsp->lcd, ZVFB_DISPLAY_ENABLE);
        if (ret < 0)
            std::printf("DisplayLCDEnable failed to ioctl: SET_DISPLAY_DEV (ret=%d)\n", ret);
        else
            dsp->lcd.enabled = 1;
    }
    if (dsp->lcd.on || close) {
        int ret = SetDisplayDev(dsp->lcd, ZVFB_DISPLAY_OFF);
        if (ret < 0) {
            std::printf("DisplayLCDOff failed to ioctl: SET_DISPLAY_DEV (ret=%d)\n", ret);
            return 0;
        }
        // Closing also drops the mapping, so the next OSD init maps the plane again.
        if (close) {
            Unmap(dsp->lcd);  // a closed output keeps no plane
            board_close(dsp->lcd.fd);
            dsp->lcd.fd = 0;
        }
    }
    dsp->lcd.on = dsp->lcd.enabled = 0;
    std::printf("DisplayLCDOff success\n");
    return 1;
}

// If the TV is already on in the same mode, only ENABLE is sent. A different mode turns it off,
// unmaps, sets the new mode and turns it on again.
int DvrDisplayTVOn(DVRDSP_HANDLE dsp, int mode)
{
    if (!dsp) {
        std::printf("DisplayTVOn invalid display handle hDsp(0x%08x)\n", 0u);
        return 0;
    }
    if (!OpenOutput(dsp->tv, "/dev/fb1", "DisplayTVOn"))
        return 0;
    if (dsp->tv.on && dsp->tv.tvMode == mode) {
        int ret = SetDisplayDev(dsp->tv, ZVFB_DISPLAY_ENABLE);
        if (ret < 0) {
            std::printf("DisplayTVOn failed to ioctl: SET_DISPLAY_DEV on (ret=%d)\n", ret);
            return 0;
        }
        dsp->tv.enabled = 1;
        return 1;
    }
    if (dsp->tv.on) {
        std::printf("DisplayTVOn tv off for mode change\n");
        SetDisplayDev(dsp->tv, ZVFB_DISPLAY_OFF);
        Unmap(dsp->tv);  // the plane's size follows the mode
        dsp->tv.on = dsp->tv.enabled = 0;
    }
    // Any mode other than 1 selects PAL. The raw `mode` is what gets stored below, so the
    // same-mode test above compares the caller's values.
    int tvMode = mode == 1 ? ZVFB_TV_NTSC : ZVFB_TV_PAL;
    std::printf(mode == 1 ? "DisplayTVOn NTSC mode\n" : "DisplayTVOn PAL mode\n");
    int ret = board_ioctl(dsp->tv.fd, ZVFB_SET_TV_MODE, &tvMode);
    if (ret < 0) {
        std::printf(mode == 1 ? "DisplayTVOn failed to ioctl: SET_TV_MODE TV_MODE_NTSC (ret=%d)\n"
                              : "DisplayTVOn failed to ioctl: SET_TV_MODE TV_MODE_PAL (ret=%d)\n",
            ret);
        return 0;
    }
    std::printf("DisplayTVOn enable\n");
    ret = SetDisplayDev(dsp->tv, ZVFB_DISPLAY_ON);
    if (ret < 0) {
        std::printf("DisplayTVOn failed to ioctl: SET_DISPLAY_DEV on (ret=%d)\n", ret);
        return 0;
    }
    dsp->tv.tvMode = mode;
    dsp->tv.on = dsp->tv.enabled = 1;
    return 1;
}

// A TV that is not enabled is enabled first (a failure is only logged). OFF, unmap and close
// happen only when it is on; otherwise the descriptor opened here stays open.
int DvrDisplayTVOff(DVRDSP_HANDLE dsp)
{
    if (!dsp || !OpenOutput(dsp->tv, "/dev/fb1", "DvrDisplayTVOff"))
        return 0;
    if (!dsp->tv.enabled) {
        int ret = SetDisplayDev(dsp->tv, ZVFB_DISPLAY_ENABLE);
        if (ret < 0)
            std::printf("%s failed to ioctl: SET_DISPLAY_DEV (ret=%d)\n", "DvrDisplayTVOff", ret);
    }
    if (dsp->tv.on) {
        int ret = SetDisplayDev(dsp->tv, ZVFB_DISPLAY_OFF);
        if (ret < 0) {
            std::printf("DvrDisplayTVOff failed to ioctl: SET_DISPLAY_DEV (ret=%d)\n", ret);
            return 0;
        }
        Unmap(dsp->tv);
        board_close(dsp->tv.fd);
        dsp->tv.fd = 0;
    }
    dsp->tv.on = dsp->tv.enabled = 0;
    return 1;
}

int DvrDisplayGetLCDSize(DVRDSP_HANDLE dsp, int* width, int* height)
{
    return dsp ? GetSize(dsp->lcd, width, height) : 0;
}

int DvrDisplayGetTVSize(DVRDSP_HANDLE dsp, int* width, int* height)
{
    return dsp ? GetSize(dsp->tv, width, height) : 0;
}

// Plane order and key colour go to every open output (fd > 0). Only outputs that are on are
// mapped, so this must follow DvrDisplayLCDOn or DvrDisplayTVOn. Any failed call returns 0 before
// the rest.
int DvrDisplayOSDInit(DVRDSP_HANDLE dsp)
{
    if (!dsp)
        return 0;
    ZvFbPlaneOrder order;
    if (dsp->lcd.fd > 0 && board_ioctl(dsp->lcd.fd, ZVFB_SET_PLANE_ORDER, &order) < 0) {
        std::printf("DvrDisplayOrder Error: LCD Change display plane order.\n");
        return 0;
    }
    if (dsp->tv.fd > 0 && board_ioctl(dsp->tv.fd, ZVFB_SET_PLANE_ORDER, &order) < 0) {
        std::printf("DvrDisplayOrder Error: TV Change display plane order.\n");
        return 0;
    }
    ZvFbChromaKey key;
    std::printf("DisplayTVOn SET_CHROMAKEY format(%d) color(0x%08x)\n", key.format,
        static_cast<unsigned>(key.colour));
    if (dsp->lcd.fd > 0 && board_ioctl(dsp->lcd.fd, ZVFB_SET_CHROMAKEY, &key) < 0) {
        std::printf("DvrDisplayChroma Error: Change lcd display chromakey.\n");
        return 0;
    }
    if (dsp->tv.fd > 0 && board_ioctl(dsp->tv.fd, ZVFB_SET_CHROMAKEY, &key) < 0) {
        std::printf("DvrDisplayChroma Error: Change tv display chromakey.\n");
        return 0;
    }
    if (dsp->lcd.on && !Map(dsp->lcd, "fb0", "LCD"))
        return 0;
    if (dsp->tv.on && !Map(dsp->tv, "fb1", "TV"))
        return 0;
    return 1;
}

// Only the mappings are released; descriptors and on/off state stay, so OSD init can map again.
int DvrDisplayOSDDeInit(DVRDSP_HANDLE dsp)
{
    if (!dsp)
        return 0;
    Unmap(dsp->lcd);
    Unmap(dsp->tv);
    return 1;
}

int DvrDisplayOSDClear(DVRDSP_HANDLE dsp, DvrRect* rect, int colour)
{
    if (!dsp || !rect)
        return 0;
    DvrOutput* out = Target(dsp);
    if (!out)
        return 0;
    int sw = static_cast<int>(out->var.xres), sh = static_cast<int>(out->var.yres);
    // std::exchange returns the old flag, so each kind of report prints only the first time per
    // display.
    if (rect->x < 0 || rect->y < 0 || rect->x >= sw || rect->y >= sh) {
        if (!std::exchange(dsp->reported[0], true))
            std::printf("FB_Fill_16 start x,y pos is over the screen x(%d)y(%d)screen(%d)(%d)\n", rect->x, rect->y,
                sw, sh);
        return 0;
    }
    int w = rect->width, h = rect->height;
    // Example: x = 700, width = 200 on an 800-wide screen gives w = 100. A zero or negative width
    // or height leaves the loops below without a pass.
    if (rect->x + w > sw) {
        if (!std::exchange(dsp->reported[1], true))
            std::printf("FB_Fill_16 draw width is over the screen, will be cropped\n");
        w = sw - rect->x;
    }
    if (rect->y + h > sh) {
        if (!std::exchange(dsp->reported[2], true))
            std::printf("FB_Fill_16 draw height is over the screen, will be cropped\n");
        h = sh - rect->y;
    }
    // The plane is indexed as 16-bit pixels with a line length of xres, matching the mapping of
    // Map.
    for (int row = 0; row < h; ++row) {
        std::uint16_t* line = out->plane + static_cast<size_t>(rect->y + row) * sw + rect->x;
        for (int col = 0; col < w; ++col)
            line[col] = static_cast<std::uint16_t>(colour);
    }
    return 1;
}

// The size comes from the screen info cached by Map or GetSize, not from a fresh query.
int DvrDisplayOSDSize(DVRDSP_HANDLE dsp, int* width, int* height)
{
    DvrOutput* out = dsp ? Target(dsp) : nullptr;
    if (!out)
        return 0;
    *width = static_cast<int>(out->var.xres);
    *height = static_cast<int>(out->var.yres);
    return 1;
}

int DvrDisplayOSDBlack(DVRDSP_HANDLE dsp, DvrRect* rect)
{
    if (!dsp) {
        std::printf("DvrDisplayOSDBlack invalid dsp handle(0x%08x)\n", 0u);
        return 0;
    }
    // Black is 0x0000, so the area hides the video plane beneath.
    return DvrDisplayOSDClear(dsp, rect, DVR_COLOR_BLACK);
}

int DvrDisplayOSDTransP(DVRDSP_HANDLE dsp, DvrRect* rect)
{
    if (!dsp) {
        std::printf("DvrDisplayOSDTransP invalid dsp handle(0x%08x)\n", 0u);
        return 0;
    }
    // Filling with the key colour makes the area show the video plane beneath.
    return DvrDisplayOSDClear(dsp, rect, DVR_COLOR_KEY);
}

int DvrDisplayOSDText(DVRDSP_HANDLE dsp, DvrRect* rect, DvrTextRequest* text)
{
    if (!dsp) {
        std::printf("DvrDisplayOSDText invalid dsp handle(0x%08x)\n", 0u);
        return 0;
    }
    if (!rect || !text)
        return 0;
    DvrOutput* out = Target(dsp);
    if (!out)
        return 0;
    int sw = static_cast<int>(out->var.xres), sh = static_cast<int>(out->var.yres);
    // Guards the cached screen info before it is used as the plane's size and stride.
    if (sw == 0 || sh == 0) {
        std::printf("DvrDisplayOSDText invalid variable screen info x(%d) y(%d)\n", sw, sh);
        return 0;
    }
    // Stride equals width, the same line layout the fills use.
    DvrPlane16 plane {out->plane, sw, sh, sw};
    DvrFontDraw16(plane, rect->x, rect->y, text->text, static_cast<std::uint16_t>(text->foreground),
        text->background, DVR_COLOR_KEY);
    // Returns 1 even when the font skipped every character.
    return 1;
}
