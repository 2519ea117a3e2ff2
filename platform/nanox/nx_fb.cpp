// The frame-buffer layer extension: which output the server draws on (the
// LCD's "/dev/fb0" or the TV's "/dev/fb1"), and the layer set-up of that
// output (plane order, colour key of the graphics plane, global alpha).
#include "nx_server.h"

#include "board.h"
#include "board_fb.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>

namespace {

// The address and length handed to board_munmap when the layer closes.
struct Mapping {
    void* address = nullptr;
    size_t length = 0;
};

// Indexed like `g_info.layer` and `g_mapping`; the display mode is used as the index.
const char* const kDevice[3] = {"/dev/fb0", "/dev/fb2", "/dev/fb1"};

// Plane order packs ZvFbPlaneOrder's five default entries four bits each, entry i at bit 4*i; e.g.
// first entries 3 and 1 give 0x13 in the low byte.
MW_FB_INFO DefaultInfo()
{
    MW_FB_INFO info {};
    info.mode = MW_DISP_LCD;
    info.chromaKey = ZVFB_KEY_COLOUR;
    ZvFbPlaneOrder order;
    for (int i = 0; i < 5; ++i)
        info.planeOrder |= static_cast<std::uint32_t>(order.planes[i]) << (4 * i);
    for (MW_FB_LAYER& layer : info.layer) {
        layer.fd = -1;
        layer.tvType = MW_TV_NONE;
    }
    info.globalAlpha = 255;
    return info;
}

// Layer state shared by every call here; `g_mapping[i]` belongs to `g_info.layer[i]`.
MW_FB_INFO g_info = DefaultInfo();
Mapping g_mapping[3];

// Also works on a layer that is not open: both releases are skipped and the fields are reset.
void CloseLayer(int index)
{
    MW_FB_LAYER& layer = g_info.layer[index];
    if (g_mapping[index].address)
        board_munmap(g_mapping[index].address, g_mapping[index].length);
    g_mapping[index] = Mapping();
    if (layer.fd >= 0)
        board_close(layer.fd);
    layer.fd = -1;
    layer.mapping = 0;
}

bool OpenLayer(int index)
{
    MW_FB_LAYER& layer = g_info.layer[index];
    // An open, mapped layer is kept; any half-open state is cleared by CloseLayer before
    // reopening.
    if (layer.fd >= 0 && g_mapping[index].address)
        return true;
    CloseLayer(index);
    int fd = board_open(kDevice[index], O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "nanox: cannot open %s\n", kDevice[index]);
        return false;
    }
    if (index == MW_DISP_TV) {
        // Any TV type other than PAL, none included, selects NTSC.
        int mode = layer.tvType == MW_TV_PAL ? ZVFB_TV_PAL : ZVFB_TV_NTSC;
        board_ioctl(fd, ZVFB_SET_TV_MODE, &mode);
        int on = ZVFB_DISPLAY_ON;
        board_ioctl(fd, ZVFB_SET_DISPLAY_DEV, &on);
    }
    fb_var_screeninfo var {};
    fb_fix_screeninfo fix {};
    if (board_ioctl(fd, ZVFB_GET_VSCREENINFO, &var) != 0 || board_ioctl(fd, ZVFB_GET_FSCREENINFO, &fix) != 0 ||
        var.bits_per_pixel != 16) {
        std::fprintf(stderr, "nanox: %s is not a 16-bit frame buffer\n", kDevice[index]);
        board_close(fd);
        return false;
    }
    // E.g. line_length 1280 and yres 480 map 614400 bytes.
    size_t length = static_cast<size_t>(fix.line_length) * var.yres;
    void* address = board_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        std::fprintf(stderr, "nanox: cannot map %s\n", kDevice[index]);
        board_close(fd);
        return false;
    }
    layer.fd = fd;
    // One more than the index, so 0 keeps meaning not mapped.
    layer.mapping = static_cast<std::uint32_t>(index + 1);
    layer.width = static_cast<int>(var.xres);
    layer.height = static_cast<int>(var.yres);
    layer.lineLength = static_cast<int>(fix.line_length);
    layer.bpp = 16;
    g_mapping[index] = {address, length};
    return true;
}

void ApplyLayerSetUp(int index)
{
    // A layer that is not open is left alone; ioctl results are not checked.
    int fd = g_info.layer[index].fd;
    if (fd < 0)
        return;
    ZvFbChromaKey key;
    key.colour = static_cast<std::int32_t>(g_info.chromaKey);
    board_ioctl(fd, ZVFB_SET_CHROMAKEY, &key);
    ZvFbPlaneOrder order;
    for (int i = 0; i < 5; ++i)
        order.planes[i] = static_cast<std::int32_t>((g_info.planeOrder >> (4 * i)) & 0xF);
    board_ioctl(fd, ZVFB_SET_PLANE_ORDER, &order);
    // Clamped to 0..255: 300 sends 255, -5 sends 0.
    int alpha = g_info.globalAlpha < 0 ? 0 : g_info.globalAlpha > 255 ? 255 : g_info.globalAlpha;
    board_ioctl(fd, ZVFB_SET_GLOBAL_ALPHA, &alpha);
}

// Points the open server at the plane of the current mode.
void AttachPlane()
{
    nx::Server& s = nx::TheServer();
    if (s.useMemory)
        return;
    int index = g_info.mode;
    const MW_FB_LAYER& layer = g_info.layer[index];
    s.plane = static_cast<std::uint16_t*>(g_mapping[index].address);
    s.width = layer.width;
    s.height = layer.height;
    // Line length is in bytes and a pixel takes two, so 1280 bytes give a stride of 640.
    s.stride = layer.lineLength / 2;
    auto root = s.windows.find(GR_ROOT_WINDOW_ID);
    if (root != s.windows.end()) {
        root->second->width = s.width;
        root->second->height = s.height;
    }
}

}  // namespace

namespace nx {

bool OpenFrameBuffer()
{
    Server& s = TheServer();
    // A zeroed width*height plane with no padding; no device is opened.
    if (s.useMemory) {
        s.width = s.memoryWidth;
        s.height = s.memoryHeight;
        s.stride = s.width;
        s.memoryPlane.assign(static_cast<size_t>(s.width) * s.height, 0);
        s.plane = s.memoryPlane.data();
        return true;
    }
    if (!OpenLayer(g_info.mode))
        return false;
    ApplyLayerSetUp(g_info.mode);
    g_info.opened = 1;
    AttachPlane();
    return true;
}

void CloseFrameBuffer()
{
    Server& s = TheServer();
    for (int i = 0; i < 3; ++i)
        CloseLayer(i);
    // Back to defaults, mode included; useMemory is cleared too, so GsUseMemoryScreen must be
    // called again before the next open.
    g_info = DefaultInfo();
    s.plane = nullptr;
    s.memoryPlane.clear();
    s.useMemory = false;
}

}  // namespace nx

// Copies the whole record, handles and mapping numbers included.
int GrGetFB(MW_FB_INFO* info)
{
    if (!info)
        return -1;
    *info = g_info;
    return 0;
}

int GrSetFB(const MW_FB_INFO* info)
{
    if (!info || (info->mode != MW_DISP_LCD && info->mode != MW_DISP_TV)) {
        std::fprintf(stderr, "nanox: display mode %d is not supported\n", info ? static_cast<int>(info->mode) : -1);
        return -1;
    }
    nx::Server& s = nx::TheServer();
    MW_DISP_MODE old = g_info.mode;
    // The server's own fields (handles, mappings, sizes) stay as they are.
    g_info.mode = info->mode;
    g_info.chromaKey = info->chromaKey;
    g_info.planeOrder = info->planeOrder;
    g_info.globalAlpha = info->globalAlpha;
    for (int i = 0; i < 3; ++i)
        g_info.layer[i].tvType = info->layer[i].tvType;
    if (s.useMemory || !s.open) {
        // Before GrOpen the layer is opened by GrOpen itself.
        return 0;
    }
    // The new layer opens before the old one closes; if opening fails, the mode goes back and the
    // old plane stays attached. The server moves to the new plane before the old mapping is
    // released.
    if (old != g_info.mode) {
        if (!OpenLayer(g_info.mode)) {
            g_info.mode = old;
            return -1;
        }
        // A TV layer being left has its display turned off before it is closed.
        if (old == MW_DISP_TV) {
            int off = ZVFB_DISPLAY_OFF;
            board_ioctl(g_info.layer[old].fd, ZVFB_SET_DISPLAY_DEV, &off);
        }
        AttachPlane();
        CloseLayer(old);
    }
    // Also reached when the mode is unchanged, so such a call just reapplies colour key, plane
    // order and alpha.
    ApplyLayerSetUp(g_info.mode);
    return 0;
}

// Only the plane order returns to its default; colour key and alpha stay.
void GrResetFB()
{
    ZvFbPlaneOrder order;
    g_info.planeOrder = 0;
    for (int i = 0; i < 5; ++i)
        g_info.planeOrder |= static_cast<std::uint32_t>(order.planes[i]) << (4 * i);
    if (nx::TheServer().open)
        ApplyLayerSetUp(g_info.mode);
}

// Takes effect at the next OpenFrameBuffer, which reads these fields.
void GsUseMemoryScreen(int width, int height)
{
    nx::Server& s = nx::TheServer();
    s.useMemory = true;
    s.memoryWidth = width;
    s.memoryHeight = height;
}

const std::uint16_t* GsScreenPixels()
{
    // Null while the server is not open.
    return nx::TheServer().open ? nx::TheServer().plane : nullptr;
}
