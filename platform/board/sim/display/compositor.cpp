// Composes the simulated outputs (compositor.h).
#include "compositor.h"

#include "display_shared.h"
#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace {

// A held display repeats its last composed frame for at most one second from the start of the
// hold; after that it is composed afresh.
constexpr std::int64_t kHoldLimitNs = 1000000000;

struct PlaneView {
    SimPlaneSlot slot;
    int slotIndex = 0;
    int rank = 0;  // position in the top-down plane order
};

// Rank 0 is the top of fb.order; an id missing from the record, including -1 for an unknown layer,
// gets 5 and so sits below everything.
int RankOf(const SimFbState& fb, int planeId)
{
    for (int i = 0; i < 5; ++i) {
        if (fb.order[i] == planeId)
            return i;
    }
    return 5;
}

// Draws a plane's picture into its window, scaled by nearest neighbour.
void DrawPlane(const SimPlaneSlot& slot, const std::uint8_t* picture, SimFrame* frame)
{
    // The picture is I420: a pw by ph luma plane, then the U and V planes at half width and half
    // height.
    int pw = slot.pictureWidth, ph = slot.pictureHeight;
    if (pw <= 0 || ph <= 0 || slot.width <= 0 || slot.height <= 0)
        return;
    int x0 = std::max(0, slot.x), x1 = std::min(frame->width, slot.x + slot.width);
    int y0 = std::max(0, slot.y), y1 = std::min(frame->height, slot.y + slot.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::uint8_t* planeU = picture + pw * ph;
    const std::uint8_t* planeV = planeU + (pw / 2) * (ph / 2);
    // Source column for each output x, computed once per call and indexed by frame x, which stays
    // below the frame width and so within kSimMaxWidth; for example a 720-wide picture in a
    // 480-wide window maps x - slot.x = 240 to column 360.
    int columns[kSimMaxWidth];
    for (int x = x0; x < x1; ++x)
        columns[x] = (x - slot.x) * pw / slot.width;
    for (int y = y0; y < y1; ++y) {
        int row = (y - slot.y) * ph / slot.height;
        const std::uint8_t* lineY = picture + row * pw;
        const std::uint8_t* lineU = planeU + (row / 2) * (pw / 2);
        const std::uint8_t* lineV = planeV + (row / 2) * (pw / 2);
        std::uint32_t* out = frame->pixels.data() + std::size_t(y) * frame->width;
        for (int x = x0; x < x1; ++x) {
            int c = columns[x];
            out[x] = SimYuvToRgb(lineY[c], lineU[c / 2], lineV[c / 2]);
        }
    }
}

void DrawGraphics(const SimFbState& fb, const std::uint16_t* graphics, SimFrame* frame)
{
    std::size_t count = std::size_t(frame->width) * frame->height;
    std::uint32_t* out = frame->pixels.data();
    // When the key is off, keyed is false and key is never compared.
    std::uint16_t key = fb.keyOn ? static_cast<std::uint16_t>(fb.key) : 0;
    bool keyed = fb.keyOn != 0;
    std::uint32_t alpha = static_cast<std::uint32_t>(std::clamp(fb.alpha, 0, 255));
    if (alpha == 255) {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t p = graphics[i];
            if (!keyed || p != key)
                out[i] = SimRgb565ToRgb(p);
        }
        return;
    }
    // Per channel, (top*alpha + under*(255-alpha) + 127) / 255 rounds to nearest: alpha 128, top
    // 255, under 0 gives 32767 / 255 = 128.
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t p = graphics[i];
        if (keyed && p == key)
            continue;
        std::uint32_t top = SimRgb565ToRgb(p), under = out[i], mixed = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            std::uint32_t a = (top >> shift) & 0xFF, b = (under >> shift) & 0xFF;
            mixed |= ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
        }
        out[i] = mixed;
    }
}

}  // namespace

int SimVideoLayerPlaneId(int layer)
{
    // Layers 0 to 3 map to plane ids 0, 2, 1, 4; anything else gives -1.
    static const int ids[kSimVideoLayers] = {0, 2, 1, 4};
    return layer >= 0 && layer < kSimVideoLayers ? ids[layer] : -1;
}

bool SimCompositor::compose(int output, const SimLcdInputs& inputs, SimFrame* frame)
{
    *frame = SimFrame();
    // frame was reset first, so every false return leaves it empty.
    if (output != 0 && output != 1)
        return false;
    SimDisplayShared* state = SimDisplayState();
    const std::uint16_t* graphics = SimGraphicsPlane(output);
    if (!state || !graphics)
        return false;

    SimDisplayLock lock(state);
    // The record is copied, but the lock stays held to the end of the call, so the planes and
    // pictures read while drawing are consistent with it.
    const SimFbState fb = state->fb[output];
    if (output == 1 && (!fb.on || !inputs.powered))
        return false;
    SimFbGeometry(fb, output, &frame->width, &frame->height);
    frame->pixels.assign(std::size_t(frame->width) * frame->height, 0);
    // The TV gives no frame when off or unpowered; the LCD in those cases, or with its panel or
    // backlight dark, gives a black frame of full size.
    if (!fb.on || !inputs.powered || (output == 0 && (!inputs.panelOn || !inputs.backlightOn)))
        return true;

    SimFrame& last = m_last[output];
    // m_last is updated only by a full composition, so a hold never repeats a black frame; a
    // change of size also forces a new composition.
    bool held = fb.held && SimMonotonicNs() - fb.heldSinceNs < kHoldLimitNs;
    if (held && last.width == frame->width && last.height == frame->height) {
        *frame = last;
        return true;
    }

    PlaneView views[kSimPlaneSlots];
    int count = 0;
    for (int i = 0; i < kSimPlaneSlots; ++i) {
        const SimPlaneSlot& slot = state->planes[i];
        if (slot.used && slot.on && slot.output == output)
            views[count++] = PlaneView{slot, i, RankOf(fb, SimVideoLayerPlaneId(slot.layer))};
    }
    // Bottom first: the larger the rank, the lower the plane; equal layers
    // keep the order in which they were opened.
    std::stable_sort(views, views + count, [](const PlaneView& a, const PlaneView& b) { return a.rank > b.rank; });
    // Planes with a larger rank than the graphics plane are drawn before it and the rest over it;
    // with the default order {3,4,1,2,0} graphics has rank 0 and every video layer lies beneath
    // it.
    int graphicsRank = RankOf(fb, 3);
    int next = 0;
    for (; next < count && views[next].rank > graphicsRank; ++next)
        DrawPlane(views[next].slot, SimPlanePicture(views[next].slotIndex), frame);
    DrawGraphics(fb, graphics, frame);
    for (; next < count; ++next)
        DrawPlane(views[next].slot, SimPlanePicture(views[next].slotIndex), frame);
    last = *frame;
    return true;
}
