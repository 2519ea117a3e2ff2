// Video planes of the simulated outputs (board_video_plane.h): each plane
// is a slot of the shared display state; its picture is kept at the size
// of its window (never above the TV output's size) and scaled again by the
// compositor when the window changes.
//
// Thread contract: any thread of any process; every call works under the
// shared display lock.
#include "board_video_plane.h"
#include "display_shared.h"
#include "pixels.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

void SimScaleI420(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
    int width, int height, int strideY, int strideUV,
    std::uint8_t* dst, int dstWidth, int dstHeight)
{
    std::uint8_t* dstU = dst + dstWidth * dstHeight;
    std::uint8_t* dstV = dstU + (dstWidth / 2) * (dstHeight / 2);
    for (int row = 0; row < dstHeight; ++row) {
        const std::uint8_t* src = y + std::size_t(row * height / dstHeight) * strideY;
        std::uint8_t* out = dst + std::size_t(row) * dstWidth;
        if (dstWidth == width) {
            std::memcpy(out, src, width);
        } else {
            for (int col = 0; col < dstWidth; ++col)
                out[col] = src[col * width / dstWidth];
        }
    }
    int cw = dstWidth / 2, ch = dstHeight / 2, sw = std::max(1, width / 2), sh = std::max(1, height / 2);
    for (int row = 0; row < ch; ++row) {
        std::size_t srcRow = std::size_t(row * sh / ch) * strideUV;
        for (int col = 0; col < cw; ++col) {
            int sc = col * sw / cw;
            dstU[row * cw + col] = u[srcRow + sc];
            dstV[row * cw + col] = v[srcRow + sc];
        }
    }
}

namespace {

bool OwnerGone(const SimPlaneSlot& slot)
{
    return slot.ownerPid > 0 && ::kill(slot.ownerPid, 0) != 0 && errno == ESRCH;
}

// The slot of a plane this process opened, or null.
SimPlaneSlot* OwnSlot(SimDisplayShared* state, int plane)
{
    if (!state || plane < 0 || plane >= kSimPlaneSlots)
        return nullptr;
    SimPlaneSlot& slot = state->planes[plane];
    return slot.used && slot.ownerPid == ::getpid() ? &slot : nullptr;
}

}  // namespace

int board_vplane_open(int output, int layer)
{
    if (output < BOARD_OUTPUT_LCD || output > BOARD_OUTPUT_TV || layer < 0 || layer >= kSimVideoLayers)
        return -1;
    SimDisplayShared* state = SimDisplayState();
    if (!state)
        return -1;
    SimDisplayLock lock(state);
    for (int i = 0; i < kSimPlaneSlots; ++i) {
        SimPlaneSlot& slot = state->planes[i];
        if (slot.used && !OwnerGone(slot))
            continue;
        slot = SimPlaneSlot();
        slot.used = 1;
        slot.ownerPid = ::getpid();
        slot.output = output;
        slot.layer = layer;
        return i;
    }
    return -1;
}

int board_vplane_set_window(int plane, int x, int y, int width, int height, bool on)
{
    // Windows stay within a few screens of the output, so that no window
    // arithmetic can overflow.
    const int limit = 4096;
    if (width < 0 || height < 0 || width > limit || height > limit || x < -limit || x > limit || y < -limit
        || y > limit)
        return -1;
    SimDisplayShared* state = SimDisplayState();
    SimDisplayLock lock(state);
    SimPlaneSlot* slot = OwnSlot(state, plane);
    if (!slot)
        return -1;
    slot->x = x;
    slot->y = y;
    slot->width = width;
    slot->height = height;
    slot->on = on ? 1 : 0;
    return 0;
}

int board_vplane_set_layer(int plane, int layer)
{
    if (layer < 0 || layer >= kSimVideoLayers)
        return -1;
    SimDisplayShared* state = SimDisplayState();
    SimDisplayLock lock(state);
    SimPlaneSlot* slot = OwnSlot(state, plane);
    if (!slot)
        return -1;
    slot->layer = layer;
    return 0;
}

int board_vplane_put_i420(int plane, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
    int width, int height, int strideY, int strideUV)
{
    if (!y || !u || !v || width < 2 || height < 2 || strideY < width || strideUV < width / 2)
        return -1;
    SimDisplayShared* state = SimDisplayState();
    std::uint8_t* picture = SimPlanePicture(plane);
    if (!picture)
        return -1;
    SimDisplayLock lock(state);
    SimPlaneSlot* slot = OwnSlot(state, plane);
    if (!slot)
        return -1;
    // Keep no more detail than the window can show; the compositor scales
    // what is kept to the window.
    int keepW = std::min({width, kSimPictureMaxWidth, slot->width > 0 ? slot->width : width});
    int keepH = std::min({height, kSimPictureMaxHeight, slot->height > 0 ? slot->height : height});
    keepW = std::max(2, keepW & ~1);
    keepH = std::max(2, keepH & ~1);
    SimScaleI420(y, u, v, width, height, strideY, strideUV, picture, keepW, keepH);
    slot->pictureWidth = keepW;
    slot->pictureHeight = keepH;
    ++slot->pictures;
    return 0;
}

void board_vplane_close(int plane)
{
    SimDisplayShared* state = SimDisplayState();
    SimDisplayLock lock(state);
    if (SimPlaneSlot* slot = OwnSlot(state, plane))
        *slot = SimPlaneSlot();
}
