// Points, lines, rectangles and cleared areas, clipped to what of the
// window can be seen and to the graphics context's region.
#include "nx_server.h"

#include <algorithm>
#include <cstdlib>

namespace nx {

// The colour's top byte is alpha: 0 draws nothing, 255 overwrites and other values blend. The low
// byte is red and bits 16 to 23 are blue. Nothing is drawn when there is no plane.
void FillScreen(const Rect& r, GR_COLOR colour)
{
    Server& s = TheServer();
    Rect c = Intersect(r, {0, 0, s.width, s.height});
    if (c.empty() || !s.plane)
        return;
    unsigned alpha = colour >> 24;
    if (alpha == 0)
        return;
    std::uint16_t pixel = To565(colour);
    for (int y = c.y0; y < c.y1; ++y) {
        // stride counts 16-bit pixels per row.
        std::uint16_t* row = s.plane + static_cast<size_t>(y) * s.stride;
        if (alpha == 255) {
            std::fill(row + c.x0, row + c.x1, pixel);
        } else {
            unsigned red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
            for (int x = c.x0; x < c.x1; ++x)
                row[x] = Blend565(row[x], red, green, blue, alpha);
        }
    }
}

void FillThrough(const Region& region, const Rect& area, GR_COLOR colour)
{
    for (const Rect& r : region)
        FillScreen(Intersect(r, area), colour);
}

}  // namespace nx

using namespace nx;

namespace {

// Holds what a drawing call needs: the window, its GC, the region it may draw in (screen
// coordinates) and the window's screen origin.
struct Target {
    Window* window = nullptr;
    GC* gc = nullptr;
    Region region;
    int ox = 0, oy = 0;
};

// Returns false on a bad id, which has already been reported, or when nothing can be drawn, so
// callers skip the work.
bool Prepare(const char* function, GR_WINDOW_ID wid, GR_GC_ID gc, Target* t)
{
    t->window = FindWindow(function, wid);
    if (!t->window)
        return false;
    t->gc = FindGC(function, gc);
    if (!t->gc)
        return false;
    t->region = DrawRegion(t->window, t->gc);
    WindowOrigin(t->window, &t->ox, &t->oy);
    return !t->region.empty();
}

// The region's rectangles are disjoint, so the first one holding the point is enough.
void Plot(const Region& region, int x, int y, GR_COLOR colour)
{
    for (const Rect& r : region)
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
            FillScreen({x, y, x + 1, y + 1}, colour);
            return;
        }
}

}  // namespace

void GrClearScreen(GR_COLOR colour)
{
    Server& s = TheServer();
    // A colour with zero alpha is drawn as opaque.
    if (s.open)
        FillScreen({0, 0, s.width, s.height}, colour | (colour >> 24 ? 0 : 0xFF000000u));
}

// Paints the window background, ignoring any GC clip. When asked, queues one exposure event in
// window coordinates for each client that selected exposure.
void GrClearArea(GR_WINDOW_ID wid, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height, GR_BOOL exposeFlag)
{
    Window* w = FindWindow("GrClearArea", wid);
    if (!w)
        return;
    // A size of 0 reaches to the window's edge.
    if (width <= 0)
        width = w->width - x;
    // As with width, a size of 0 reaches the edge: a window 100 high with y 30 and height 0 gives
    // 70.
    if (height <= 0)
        height = w->height - y;
    int ox = 0, oy = 0;
    WindowOrigin(w, &ox, &oy);
    Rect area {ox + x, oy + y, ox + x + width, oy + y + height};
    FillThrough(VisibleRegion(w), area, w->background);
    if (!exposeFlag)
        return;
    for (const GR_EVENT_CLIENT& c : w->record.eventclients)
        if (c.eventmask & GR_EVENT_MASK_EXPOSURE) {
            GR_EVENT event {};
            event.exposure = {GR_EVENT_TYPE_EXPOSURE, wid, x, y, width, height, 0, 0};
            QueueEvent(event);
        }
}

void GrPoint(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y)
{
    Target t;
    if (Prepare("GrPoint", wid, gc, &t))
        Plot(t.region, t.ox + x, t.oy + y, t.gc->foreground);
}

void GrLine(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x1, GR_COORD y1, GR_COORD x2, GR_COORD y2)
{
    Target t;
    if (!Prepare("GrLine", wid, gc, &t))
        return;
    GR_COLOR colour = t.gc->foreground;
    x1 += t.ox;
    x2 += t.ox;
    y1 += t.oy;
    y2 += t.oy;
    // A straight line is one filled rectangle that includes both ends: (2,5) to (6,5) fills
    // {2,5,7,6}.
    if (y1 == y2 || x1 == x2) {
        Rect line {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
        FillThrough(t.region, line, colour);
        return;
    }
    // Bresenham. A slanted line longer than any screen comes from a broken
    // size (a damaged theme): refused rather than walked for minutes.
    long dx = std::labs(long(x2) - x1), dy = -std::labs(long(y2) - y1);
    if (dx > 65536 || -dy > 65536) {
        ReportError("GrLine", GR_ERROR_BAD_ARGUMENT, static_cast<unsigned>(std::max(dx, -dy)));
        return;
    }
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    long error = dx + dy;
    Server& s = TheServer();
    // At most dx + |dy| + 1 steps are taken, since each step moves x, y or both.
    long limit = dx - dy + 1;
    for (long step = 0; step < limit; ++step) {
        // Points more than a pixel off the plane are skipped without searching the region.
        if (x1 >= -1 && y1 >= -1 && x1 <= s.width && y1 <= s.height)
            Plot(t.region, x1, y1, colour);
        if (x1 == x2 && y1 == y2)
            break;
        long e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}

void GrRect(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height)
{
    Target t;
    if (width <= 0 || height <= 0 || !Prepare("GrRect", wid, gc, &t))
        return;
    int x0 = t.ox + x, y0 = t.oy + y, x1 = x0 + width, y1 = y0 + height;
    GR_COLOR c = t.gc->foreground;
    // Draws the top row, the bottom row only when height is above 1, and then the sides between
    // them. A height of 2 therefore draws just the two rows, and no pixel is filled twice.
    FillThrough(t.region, {x0, y0, x1, y0 + 1}, c);
    if (height > 1)
        FillThrough(t.region, {x0, y1 - 1, x1, y1}, c);
    if (height > 2) {
        FillThrough(t.region, {x0, y0 + 1, x0 + 1, y1 - 1}, c);
        if (width > 1)
            FillThrough(t.region, {x1 - 1, y0 + 1, x1, y1 - 1}, c);
    }
}

void GrFillRect(GR_WINDOW_ID wid, GR_GC_ID gc, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height)
{
    Target t;
    if (width <= 0 || height <= 0 || !Prepare("GrFillRect", wid, gc, &t))
        return;
    FillThrough(t.region, {t.ox + x, t.oy + y, t.ox + x + width, t.oy + y + height}, t.gc->foreground);
}
