// The window server's connection, window tree, graphics contexts, clip
// regions and the exposure of uncovered areas.
#include "nx_server.h"

#include <algorithm>
#include <cstdio>

namespace nx {

// One server per process, created on the first call and shared by every function in these files.
Server& TheServer()
{
    static Server server;
    return server;
}

Rect Intersect(const Rect& a, const Rect& b)
{
    // When a and b do not overlap, the result has x0 >= x1 or y0 >= y1.
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Appends a minus b as up to four disjoint pieces: full-width bands above and below the overlap,
// then the parts left and right of it within its rows. For example, a = {0,0,10,10} and b =
// {3,3,5,5} give {0,0,10,3}, {0,5,10,10}, {0,3,3,5} and {5,3,10,5}.
void Subtract(const Rect& a, const Rect& b, std::vector<Rect>& out)
{
    Rect i = Intersect(a, b);
    if (i.empty()) {
        out.push_back(a);
        return;
    }
    if (a.y0 < i.y0)
        out.push_back({a.x0, a.y0, a.x1, i.y0});
    if (i.y1 < a.y1)
        out.push_back({a.x0, i.y1, a.x1, a.y1});
    if (a.x0 < i.x0)
        out.push_back({a.x0, i.y0, i.x0, i.y1});
    if (i.x1 < a.x1)
        out.push_back({i.x1, i.y0, a.x1, i.y1});
}

// Removes cut from each rectangle of the region. Disjoint rectangles stay disjoint, so a region
// built this way never covers a pixel twice.
void SubtractFromRegion(Region& region, const Rect& cut)
{
    if (cut.empty())
        return;
    Region next;
    next.reserve(region.size() + 4);
    for (const Rect& r : region)
        Subtract(r, cut, next);
    region.swap(next);
}

// Passes the error to the installed handler as an error event, or else prints it using its code's
// format. A code outside the table uses the unknown-error line.
void ReportError(const char* function, int code, unsigned id)
{
    GR_EVENT event {};
    event.error.type = GR_EVENT_TYPE_ERROR;
    event.error.name = function;
    event.error.code = code;
    event.error.id = id;
    if (TheServer().errorHandler) {
        TheServer().errorHandler(&event);
        return;
    }
    std::fprintf(stderr, "nanox: %s: ", function);
    std::fprintf(stderr, nxErrorStrings[code > 0 && code < GR_ERROR_COUNT ? code : 0], id);
}

// Reports a closed server or an unknown id under the name of the calling function.
Window* FindWindow(const char* function, GR_WINDOW_ID wid)
{
    Server& s = TheServer();
    if (!s.open) {
        ReportError(function, GR_ERROR_NOT_OPEN, wid);
        return nullptr;
    }
    auto it = s.windows.find(wid);
    if (it == s.windows.end()) {
        ReportError(function, GR_ERROR_BAD_WINDOW_ID, wid);
        return nullptr;
    }
    return it->second.get();
}

// Unlike FindWindow, does not check that the server is open.
GC* FindGC(const char* function, GR_GC_ID gc)
{
    auto it = TheServer().gcs.find(gc);
    if (it == TheServer().gcs.end()) {
        ReportError(function, GR_ERROR_BAD_GC_ID, gc);
        return nullptr;
    }
    return &it->second;
}

// Adds up the offsets of the window and of every ancestor, since each offset is relative to its
// parent.
void WindowOrigin(const Window* w, int* x, int* y)
{
    *x = 0;
    *y = 0;
    for (; w; w = w->parent) {
        *x += w->x;
        *y += w->y;
    }
}

// A window is realized only if it and every ancestor are mapped.
bool IsRealized(const Window* w)
{
    for (; w; w = w->parent)
        if (!w->mapped)
            return false;
    return true;
}

namespace {

Rect ScreenRect(const Window* w)
{
    int x = 0, y = 0;
    WindowOrigin(w, &x, &y);
    return {x, y, x + w->width, y + w->height};
}

// The window's rectangle within all its ancestors and the plane.
Rect ClippedRect(const Window* w)
{
    Server& s = TheServer();
    Rect r = ScreenRect(w);
    for (const Window* a = w->parent; a; a = a->parent)
        r = Intersect(r, ScreenRect(a));
    return Intersect(r, {0, 0, s.width, s.height});
}

// w->parent is left unchanged, so callers that move w must set it themselves.
void Unlink(Window* w)
{
    if (!w->parent)
        return;
    auto& siblings = w->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
}

// Bounding boxes of the exposed parts, per window that asked for them.
using Exposures = std::map<Window*, Rect>;

// For uncovered areas, the target is the nearest of w and its ancestors that has a client
// selecting exposure events. Otherwise only w itself is tried. Returns nullptr when none
// qualifies.
Window* ExposureTarget(Window* w, bool uncovered)
{
    for (Window* t = w; t; t = uncovered ? t->parent : nullptr)
        for (const GR_EVENT_CLIENT& c : t->record.eventclients)
            if (c.eventmask & GR_EVENT_MASK_EXPOSURE)
                return t;
    return nullptr;
}

// Paints the window background over the parts of area where w can be seen, then recurses into its
// children so each paints its own visible parts. Each painted window's bounding box is merged into
// its target's entry.
void PaintAndExpose(Window* w, const Rect& area, bool uncovered, Exposures& exposures)
{
    if (!w->mapped)
        return;
    Rect inside = Intersect(area, ClippedRect(w));
    if (inside.empty())
        return;
    Region visible = VisibleRegion(w);
    // The box starts inverted so that the first painted part sets it. If nothing is painted, it
    // stays empty and no event is made.
    Rect box {inside.x1, inside.y1, inside.x0, inside.y0};
    for (const Rect& r : visible) {
        Rect part = Intersect(r, inside);
        if (part.empty())
            continue;
        FillScreen(part, w->background);
        box = {std::min(box.x0, part.x0), std::min(box.y0, part.y0), std::max(box.x1, part.x1),
            std::max(box.y1, part.y1)};
    }
    Window* target = box.empty() ? nullptr : ExposureTarget(w, uncovered);
    if (target) {
        auto it = exposures.find(target);
        if (it == exposures.end())
            exposures[target] = box;
        else
            it->second = {std::min(it->second.x0, box.x0), std::min(it->second.y0, box.y0),
                std::max(it->second.x1, box.x1), std::max(it->second.y1, box.y1)};
    }
    for (Window* child : w->children)
        PaintAndExpose(child, area, uncovered, exposures);
}

void DestroyTree(Window* w)
{
    Server& s = TheServer();
    // The loop runs over a copy because destroying a child unlinks it from w->children.
    for (Window* child : std::vector<Window*>(w->children))
        DestroyTree(child);
    ForgetWindowTimers(w->id);
    Unlink(w);
    // Erasing the map entry frees the window, so this comes last, after its children and timers
    // are gone.
    s.windows.erase(w->id);
}

// Exposes what a change to a realised window uncovers or covers.
template <typename Change>
void ChangeWindow(Window* w, Change change)
{
    // The old area is repainted as uncovered, so what lay behind it is drawn and exposed up the
    // ancestors. The new area is exposed only when it differs from the old one or the window was
    // hidden before. For example, a move from {0,0,10,10} to {5,0,15,10} exposes both areas.
    bool wasShown = IsRealized(w);
    Rect before = wasShown ? ClippedRect(w) : Rect {0, 0, 0, 0};
    change();
    bool shown = IsRealized(w);
    Rect after = shown ? ClippedRect(w) : Rect {0, 0, 0, 0};
    if (!before.empty())
        ExposeArea(before, true);
    if (!after.empty() && (after.x0 != before.x0 || after.y0 != before.y0 || after.x1 != before.x1 ||
                              after.y1 != before.y1 || !wasShown))
        ExposeArea(after, false);
}

}  // namespace

// Returns the screen area of w that no other window hides, as disjoint rectangles. The region is
// empty when w or an ancestor is unmapped or w lies off the plane.
Region VisibleRegion(const Window* w)
{
    Region region;
    if (!IsRealized(w))
        return region;
    Rect r = ClippedRect(w);
    if (r.empty())
        return region;
    region.push_back(r);
    // Mapped children cover their parent; so do siblings in front of the
    // window and in front of each of its ancestors.
    for (const Window* child : w->children)
        if (child->mapped)
            SubtractFromRegion(region, ScreenRect(child));
    // Later entries in a child list are in front of earlier ones, so only the siblings after a are
    // subtracted. The loop stops once nothing is left.
    for (const Window* a = w; a->parent && !region.empty(); a = a->parent) {
        const auto& siblings = a->parent->children;
        auto it = std::find(siblings.begin(), siblings.end(), a);
        for (++it; it != siblings.end(); ++it)
            if ((*it)->mapped)
                SubtractFromRegion(region, ScreenRect(*it));
    }
    return region;
}

// The GC's clip rectangles are relative to the window and are shifted to the screen before each is
// intersected with each visible piece. Both lists are disjoint, so the resulting pieces are too.
Region DrawRegion(const Window* w, const GC* gc)
{
    Region region = VisibleRegion(w);
    if (!gc || !gc->hasClip || region.empty())
        return region;
    int ox = 0, oy = 0;
    WindowOrigin(w, &ox, &oy);
    Region clipped;
    for (const Rect& v : region)
        for (const Rect& c : gc->clip) {
            Rect part = Intersect(v, {c.x0 + ox, c.y0 + oy, c.x1 + ox, c.y1 + oy});
            if (!part.empty())
                clipped.push_back(part);
        }
    return clipped;
}

// Repaints area from the root down and queues one exposure event per target window, with its box
// turned into window-relative x, y, width and height. Does nothing before GrOpen has made the
// root.
void ExposeArea(const Rect& area, bool uncovered)
{
    Server& s = TheServer();
    auto root = s.windows.find(GR_ROOT_WINDOW_ID);
    if (root == s.windows.end())
        return;
    Exposures exposures;
    PaintAndExpose(root->second.get(), Intersect(area, {0, 0, s.width, s.height}), uncovered, exposures);
    for (const auto& [window, box] : exposures) {
        int ox = 0, oy = 0;
        WindowOrigin(window, &ox, &oy);
        GR_EVENT event {};
        event.exposure = {GR_EVENT_TYPE_EXPOSURE, window->id, box.x0 - ox, box.y0 - oy, box.x1 - box.x0,
            box.y1 - box.y0, 0, 0};
        QueueEvent(event);
    }
}

}  // namespace nx

using namespace nx;

// Indexed by error code. Each line takes the window or object id for its %u.
const char* const nxErrorStrings[GR_ERROR_COUNT] = {
    "Unknown error %u\n",
    "Bad window id: %u\n",
    "Bad graphics context id: %u\n",
    "Bad font id: %u\n",
    "Bad image id: %u\n",
    "Bad timer: %u\n",
    "Bad region id: %u\n",
    "Bad argument: %u\n",
    "Window system not open (%u)\n",
};

// Returns 1 when open, including when already open, and -1 when the frame buffer fails. The root
// covers the whole plane, is mapped, and window ids after it start one higher.
int GrOpen()
{
    Server& s = TheServer();
    if (s.open)
        return 1;
    if (!OpenFrameBuffer())
        return -1;
    auto root = std::make_unique<Window>();
    root->id = GR_ROOT_WINDOW_ID;
    root->width = s.width;
    root->height = s.height;
    root->mapped = true;
    root->record.id = GR_ROOT_WINDOW_ID;
    s.windows[GR_ROOT_WINDOW_ID] = std::move(root);
    s.nextWindow = GR_ROOT_WINDOW_ID + 1;
    s.open = true;
    return 1;
}

// Drops the fonts, windows, GCs, regions, images and pending events, then closes the frame buffer
// last.
void GrClose()
{
    Server& s = TheServer();
    if (!s.open)
        return;
    DestroyAllFonts();
    s.windows.clear();
    s.gcs.clear();
    s.regions.clear();
    s.images.clear();
    ResetEvents();
    CloseFrameBuffer();
    s.open = false;
}

// Returns the previous handler so a caller can restore it. Setting a null handler makes errors
// print to standard error again.
GR_FNCALLBACKEVENT GrSetErrorHandler(GR_FNCALLBACKEVENT handler)
{
    GR_FNCALLBACKEVENT old = TheServer().errorHandler;
    TheServer().errorHandler = handler;
    return old;
}

// The plane is always reported as 16 bits per pixel, RGB565.
void GrGetScreenInfo(GR_SCREEN_INFO* info)
{
    Server& s = TheServer();
    *info = {s.height, s.width, 16, GR_PF_RGB565, 0};
}

// The two unnamed parameters are ignored. The window is appended last, which puts it in front of
// its siblings. Nothing is painted or exposed here, and negative sizes become 0.
GR_WINDOW_ID GrNewWindow(GR_WINDOW_ID parent, GR_COORD x, GR_COORD y, GR_SIZE width, GR_SIZE height, GR_SIZE,
    GR_COLOR background, GR_COLOR)
{
    Window* p = FindWindow("GrNewWindow", parent);
    if (!p)
        return 0;
    Server& s = TheServer();
    auto w = std::make_unique<Window>();
    w->id = s.nextWindow++;
    w->parent = p;
    w->x = x;
    w->y = y;
    w->width = std::max(0, width);
    w->height = std::max(0, height);
    w->background = background;
    w->record.id = w->id;
    p->children.push_back(w.get());
    GR_WINDOW_ID id = w->id;
    s.windows[id] = std::move(w);
    return id;
}

void GrDestroyWindow(GR_WINDOW_ID wid)
{
    Window* w = FindWindow("GrDestroyWindow", wid);
    // The root cannot be destroyed. The area is taken before DestroyTree because that frees w.
    if (!w || wid == GR_ROOT_WINDOW_ID)
        return;
    Rect area = IsRealized(w) ? ClippedRect(w) : Rect {0, 0, 0, 0};
    DestroyTree(w);
    if (!area.empty())
        ExposeArea(area, true);
}

void GrMapWindow(GR_WINDOW_ID wid)
{
    Window* w = FindWindow("GrMapWindow", wid);
    if (w && !w->mapped)
        ChangeWindow(w, [w] { w->mapped = true; });
}

void GrUnmapWindow(GR_WINDOW_ID wid)
{
    Window* w = FindWindow("GrUnmapWindow", wid);
    // The root always stays mapped.
    if (w && w->mapped && wid != GR_ROOT_WINDOW_ID)
        ChangeWindow(w, [w] { w->mapped = false; });
}

void GrRaiseWindow(GR_WINDOW_ID wid)
{
    Window* w = FindWindow("GrRaiseWindow", wid);
    if (!w || !w->parent || w->parent->children.back() == w)
        return;
    // Raising changes the order among the siblings only: the window gains
    // what a mapped sibling in front of it covered, whatever shape the rest
    // of it has (one rectangle when the sibling covers a side).
    bool covered = false;
    if (IsRealized(w)) {
        Rect area = ClippedRect(w);
        const auto& siblings = w->parent->children;
        for (auto it = std::find(siblings.begin(), siblings.end(), w) + 1; it != siblings.end() && !covered; ++it)
            covered = (*it)->mapped && !Intersect(area, ScreenRect(*it)).empty();
    }
    Unlink(w);
    w->parent->children.push_back(w);
    // The area is exposed as not uncovered, so only clients of w itself are told.
    if (covered)
        ExposeArea(ClippedRect(w), false);
}

// Moving w to the start of the list puts it behind its siblings. Its area is then repainted as
// uncovered, so the siblings now over it are drawn and exposed.
void GrLowerWindow(GR_WINDOW_ID wid)
{
    Window* w = FindWindow("GrLowerWindow", wid);
    if (!w || !w->parent || w->parent->children.front() == w)
        return;
    Unlink(w);
    w->parent->children.insert(w->parent->children.begin(), w);
    if (IsRealized(w))
        ExposeArea(ClippedRect(w), true);
}

void GrMoveWindow(GR_WINDOW_ID wid, GR_COORD x, GR_COORD y)
{
    Window* w = FindWindow("GrMoveWindow", wid);
    if (w && (w->x != x || w->y != y))
        ChangeWindow(w, [=] {
            w->x = x;
            w->y = y;
        });
}

void GrResizeWindow(GR_WINDOW_ID wid, GR_SIZE width, GR_SIZE height)
{
    Window* w = FindWindow("GrResizeWindow", wid);
    // The requested size is compared as given but stored clamped at 0.
    if (w && (w->width != width || w->height != height))
        ChangeWindow(w, [=] {
            w->width = std::max(0, width);
            w->height = std::max(0, height);
        });
}

void GrReparentWindow(GR_WINDOW_ID wid, GR_WINDOW_ID parent, GR_COORD x, GR_COORD y)
{
    Window* w = FindWindow("GrReparentWindow", wid);
    Window* p = FindWindow("GrReparentWindow", parent);
    if (!w || !p || wid == GR_ROOT_WINDOW_ID)
        return;
    // Refuses a parent that is w or one of its descendants, which would loop the tree. The moved
    // window goes in front of its new siblings.
    for (Window* a = p; a; a = a->parent)
        if (a == w) {
            ReportError("GrReparentWindow", GR_ERROR_BAD_ARGUMENT, parent);
            return;
        }
    ChangeWindow(w, [=] {
        Unlink(w);
        w->parent = p;
        p->children.push_back(w);
        w->x = x;
        w->y = y;
    });
}

void GrSelectEvents(GR_WINDOW_ID wid, GR_EVENT_MASK mask)
{
    Window* w = FindWindow("GrSelectEvents", wid);
    if (!w)
        return;
    // A client has at most one entry per window, so selecting again replaces its mask.
    for (GR_EVENT_CLIENT& c : w->record.eventclients)
        if (c.client == TheClient()) {
            c.eventmask = mask;
            return;
        }
    w->record.eventclients.push_back({TheClient(), mask});
}

void GrSetWindowBackgroundColor(GR_WINDOW_ID wid, GR_COLOR colour)
{
    if (Window* w = FindWindow("GrSetWindowBackgroundColor", wid))
        w->background = colour;
}

// Copies mapped and realized into the record before handing it out. Unlike FindWindow, reports no
// error for an unknown id or a closed server.
GR_WINDOW_RECORD* GsPrepareWindow(GR_WINDOW_ID wid)
{
    Server& s = TheServer();
    auto it = s.windows.find(wid);
    if (!s.open || it == s.windows.end())
        return nullptr;
    Window* w = it->second.get();
    w->record.mapped = w->mapped;
    w->record.realized = IsRealized(w);
    return &w->record;
}

GR_GC_ID GrNewGC()
{
    Server& s = TheServer();
    // GC ids only grow and are never reused, and each new GC starts with default settings.
    GR_GC_ID id = s.nextGc++;
    s.gcs[id] = GC();
    return id;
}

void GrDestroyGC(GR_GC_ID gc)
{
    if (!TheServer().gcs.erase(gc))
        ReportError("GrDestroyGC", GR_ERROR_BAD_GC_ID, gc);
}

void GrSetGCForeground(GR_GC_ID gc, GR_COLOR colour)
{
    if (GC* g = FindGC("GrSetGCForeground", gc))
        g->foreground = colour;
}

void GrSetGCBackground(GR_GC_ID gc, GR_COLOR colour)
{
    if (GC* g = FindGC("GrSetGCBackground", gc))
        g->background = colour;
}

void GrSetGCUseBackground(GR_GC_ID gc, GR_BOOL flag)
{
    if (GC* g = FindGC("GrSetGCUseBackground", gc))
        g->useBackground = flag != 0;
}

void GrSetGCFont(GR_GC_ID gc, GR_FONT_ID font)
{
    if (GC* g = FindGC("GrSetGCFont", gc))
        g->font = font;
}

GR_REGION_ID GrNewRegion()
{
    Server& s = TheServer();
    GR_REGION_ID id = s.nextRegion++;
    s.regions[id] = Region();
    return id;
}

void GrUnionRectWithRegion(GR_REGION_ID region, const GR_RECT* rect)
{
    auto it = TheServer().regions.find(region);
    // A null rect is reported as a bad region id. Negative sizes count as 0.
    if (it == TheServer().regions.end() || !rect) {
        ReportError("GrUnionRectWithRegion", GR_ERROR_BAD_REGION_ID, region);
        return;
    }
    Rect add {rect->x, rect->y, rect->x + std::max(0, rect->width), rect->y + std::max(0, rect->height)};
    if (add.empty())
        return;
    // Keep the rectangles disjoint so that nothing is drawn twice.
    Region pieces {add};
    // For example, a region holding {0,0,10,10} plus {5,5,15,15} gains {5,10,15,15} and
    // {10,5,15,10}.
    for (const Rect& r : it->second)
        SubtractFromRegion(pieces, r);
    it->second.insert(it->second.end(), pieces.begin(), pieces.end());
}

void GrDestroyRegion(GR_REGION_ID region)
{
    if (!TheServer().regions.erase(region))
        ReportError("GrDestroyRegion", GR_ERROR_BAD_REGION_ID, region);
}

void GrSetGCRegion(GR_GC_ID gc, GR_REGION_ID region)
{
    GC* g = FindGC("GrSetGCRegion", gc);
    if (!g)
        return;
    // Region 0 removes the clip. Otherwise the rectangles are copied, so later unions into the
    // region, or its destruction, leave this GC as it is.
    if (region == 0) {
        g->hasClip = false;
        g->clip.clear();
        return;
    }
    auto it = TheServer().regions.find(region);
    if (it == TheServer().regions.end()) {
        ReportError("GrSetGCRegion", GR_ERROR_BAD_REGION_ID, region);
        return;
    }
    g->hasClip = true;
    g->clip = it->second;
}
