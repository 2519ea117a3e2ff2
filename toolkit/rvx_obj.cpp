// RVXObj: construction, the tree, visibility, geometry and events.
#include "rvx_obj.h"

#include "rvx_app.h"
#include "rvx_font.h"
#include "rvx_obj_priv.h"

#include <cstdio>
#include <cstdlib>

// Holds the top-level objects, those without a parent; children sit in their parent's m_childList
// instead.
RVXObjList RVXObj::m_objList;
// Numbers default names; it is incremented before use, so the first object is named Object1.
int RVXObj::m_objIdx = 0;
// Text is taken as UTF-8, and the y given to drawing calls marks the top of the text.
unsigned RVXObj::m_textFlags = GR_TFUTF8 | GR_TFTOP;

// The stored rectangle starts as given, relative to the parent; AddChild then adds the parent's
// position, so x and y end up in screen coordinates while the window stays placed relative to the
// parent window.
RVXObj::RVXObj(RVXObj* parent, const RVXRect& rect, unsigned short useBg)
    : RVXRect(rect), m_useBg(useBg), m_priv(new RVXObjPriv())
{
    char name[32];
    std::snprintf(name, sizeof name, "Object%d", ++m_objIdx);
    m_priv->name = name;
    // The object gets its own copy of the default font, because SetFontSize changes m_priv->font
    // in place and the destructor deletes it.
    if (RVXFont* font = RVXApp::GetDefaultFont())
        m_priv->font = new RVXFont(font->GetPath(), font->GetSize());
    else
        std::fprintf(stderr, "RVX: Unable to get default font! Did you load a resource?\n");
    // Without a parent, the window goes under the application's window.
    m_parentWinId = parent ? parent->m_winId : RVXApp::GetWinId();
    {
        RVXLock lock;
        m_winId = GrNewWindow(m_parentWinId, rect.x, rect.y, rect.width, rect.height, 0, m_bgColor, 0);
        GrSelectEvents(m_winId, GR_EVENT_MASK_TIMER);
        m_gcId = GrNewGC();
        if (m_priv->font)
            GrSetGCFont(m_gcId, m_priv->font->GetId());
        GrSetGCBackground(m_gcId, m_bgColor);
        GrSetGCForeground(m_gcId, m_fgColor);
        GrSetGCUseBackground(m_gcId, m_useBg);
    }
    // A child is linked at the front of its parent's list; a top-level object is appended at the
    // back of m_objList.
    if (parent)
        parent->AddChild(this);
    else
        AddObj();
}

RVXObj::~RVXObj()
{
    // The flag keeps Hide from calling OnMouseLeave while the object is being torn down.
    m_priv->destroying = true;
    // Hiding comes first so the children still get their OnExit and OnHide calls through
    // SetVisible while attached, before RemoveAllChilds deletes them.
    Hide();
    RemoveAllChilds();
    if (m_parent)
        m_parent->RemoveChild(this);
    else
        RemoveObj();
    {
        RVXLock lock;
        // 0xFFFF marks that no graphics context is held.
        if (m_gcId != 0xFFFF)
            GrDestroyGC(m_gcId);
        if (m_winId)
            GrDestroyWindow(m_winId);
    }
    m_gcId = 0xFFFF;
    m_winId = 0;
    delete m_childList;
    std::free(m_priv->userData);
    delete m_priv->font;
    delete m_priv;
}

// Non-touch events go to any shown object; touch events, those numbered from RVX_EVENT_TOUCHDOWN
// to RVX_EVENT_TOUCHMOTION, go only to an object whose screen rectangle holds the point in param1
// and param2.
bool RVXObj::AcceptEvent(rvx_event* ev)
{
    if (!m_priv->visible || m_priv->hidden)
        return false;
    if (ev->type < RVX_EVENT_TOUCHDOWN || ev->type > RVX_EVENT_TOUCHMOTION)
        return true;
    return Contains(ev->param1, ev->param2);
}

void RVXObj::AddChild(RVXObj* child)
{
    if (!child)
        return;
    // RemoveChild subtracts the old parent's position, so the child is back to relative
    // coordinates before this object's position is added.
    if (child->m_parent)
        child->m_parent->RemoveChild(child);
    else
        m_objList.Remove(child);
    // For example, a child at 10,5 under this object at 100,50 becomes 110,55; MoveRect shifts the
    // child's own children by the same amount.
    child->MoveRect(child->x + x, child->y + y);
    child->m_parent = this;
    if (child->m_parentWinId != m_winId) {
        child->m_parentWinId = m_winId;
        RVXLock lock;
        // The window system wants the position relative to the new parent window, so subtracting
        // this object's position again gives 10,5.
        GrReparentWindow(child->m_winId, m_winId, child->x - x, child->y - y);
    }
    if (!m_childList)
        m_childList = new RVXObjList();
    // New children go to the front, where events and IsInside look first and redraws paint last.
    m_childList->Add(child, true);
}

bool RVXObj::RemoveChild(RVXObj* child)
{
    if (!child || !m_childList || !m_childList->Remove(child))
        return false;
    // m_parent is left as it was and the child's window stays under this window.
    child->MoveRect(child->x - x, child->y - y);
    return true;
}

void RVXObj::RemoveAllChilds()
{
    if (!m_childList)
        return;
    // RemoveChild unlinks the head each time, so the loop ends when the list is empty.
    while (RVXObj* child = m_childList->m_first) {
        RemoveChild(child);
        // The child no longer finds itself in this list when it detaches.
        child->m_parent = nullptr;
        // This records that the child's window still sits under this window, which is not
        // destroyed until the end of this object's destructor.
        child->m_parentWinId = m_winId;
        delete child;
    }
    m_childList->Clear();
}

void RVXObj::SetParent(RVXObj* parent)
{
    m_parent = parent;
    if (!parent) {
        m_parentWinId = RVXApp::GetWinId();
        RVXLock lock;
        GrReparentWindow(m_winId, m_parentWinId, x, y);
    }
}

RVXObj* RVXObj::FindChild(GR_WINDOW_ID windowId) const
{
    return m_childList ? m_childList->Find(windowId) : nullptr;
}

RVXObj* RVXObj::FindChild(const char* name) const
{
    return m_childList ? m_childList->Find(name) : nullptr;
}

RVXObj* RVXObj::GetTopObj()
{
    RVXObj* top = this;
    while (top->m_parent)
        top = top->m_parent;
    return top;
}

// Takes the first top-level object whose rectangle holds the point, then descends through IsInside
// to the innermost child that holds it; gives null when no top-level object matches.
RVXObj* RVXObj::FindObjList(int px, int py)
{
    RVXObj* current = nullptr;
    for (RVXObj* o = m_objList.m_first; o; o = o->m_next)
        if (o->Contains(px, py)) {
            current = o;
            break;
        }
    while (current && current->m_childList) {
        RVXObj* inner = current->m_childList->IsInside(px, py);
        if (!inner)
            break;
        current = inner;
    }
    return current;
}

void RVXObj::AddObj()
{
    m_objList.Add(this, false);
}

void RVXObj::RemoveObj()
{
    m_objList.Remove(this);
}

void RVXObj::BringToFront()
{
    if (m_parent)
        m_parent->m_childList->BringToFront(this);
    else
        m_objList.BringToFront(this);
    // Redrawing with children lets the object paint over the siblings it now stands in front of.
    Redraw(true);
}

void RVXObj::SendToBack()
{
    if (m_parent)
        m_parent->m_childList->SendToBack(this);
    else
        m_objList.SendToBack(this);
    Redraw(true);
}

const char* RVXObj::GetName() const { return m_priv->name.c_str(); }
void RVXObj::SetName(const char* name) { m_priv->name = name ? name : ""; }
bool RVXObj::IsVisible() const { return m_priv->visible; }
bool RVXObj::IsHidden() const { return m_priv->hidden; }
void RVXObj::SetHidden(bool hidden) { m_priv->hidden = hidden; }
bool RVXObj::GetDirtyUpdate() const { return m_priv->dirtyUpdate; }
void RVXObj::SetDirtyUpdate(bool dirty) { m_priv->dirtyUpdate = dirty; }
bool RVXObj::IsMouseInside() const { return m_priv->mouseInside; }

void RVXObj::Show()
{
    if (m_parent)
        m_parent->m_childList->BringToFront(this);
    else
        m_objList.BringToFront(this);
    // Setting dirtyUpdate makes SetVisible raise and map the window.
    m_priv->dirtyUpdate = true;
    m_priv->hidden = false;
    // If the parent is not shown, the object stays cleared of hidden and appears later, when the
    // parent's SetVisible walks its children.
    if (m_parent && (!m_parent->IsVisible() || m_parent->IsHidden()))
        return;
    SetVisible(true);
    OnShow();
}

void RVXObj::SetVisible(bool visible)
{
    // Hidden objects are skipped, which is why Show clears hidden before calling this.
    if (m_priv->hidden)
        return;
    if (visible) {
        if (m_priv->dirtyUpdate) {
            RVXLock lock;
            GrRaiseWindow(m_winId);
            GrMapWindow(m_winId);
            m_priv->dirtyUpdate = false;
        }
        // OnInit runs only when the object goes from not visible to visible.
        if (!m_priv->visible)
            OnInit();
        OnDraw();
        m_priv->visible = true;
        if (m_childList)
            for (RVXObj* c = m_childList->m_last; c; c = c->m_prev) {
                c->SetVisible(true);
                if (!c->IsHidden())
                    c->OnShow();
            }
        return;
    }
    if (!m_priv->visible)
        return;
    // OnExit runs before the window is unmapped.
    OnExit();
    {
        RVXLock lock;
        GrLowerWindow(m_winId);
        GrUnmapWindow(m_winId);
    }
    // The next show must raise and map the window again.
    m_priv->dirtyUpdate = true;
    m_priv->visible = false;
    if (m_childList)
        for (RVXObj* c = m_childList->m_last; c; c = c->m_prev) {
            c->SetVisible(false);
            if (!c->IsHidden())
                c->OnHide();
        }
}

void RVXObj::Hide()
{
    // An object that is not shown only gets marked hidden and its OnHide call.
    if (!m_priv->visible) {
        m_priv->hidden = true;
        OnHide();
        return;
    }
    // The guard stops a second OnMouseLeave if that hook leads back into Hide.
    if (!m_priv->destroying && !m_priv->mouseLeaveGuard) {
        m_priv->mouseLeaveGuard = true;
        OnMouseLeave();
        m_priv->mouseLeaveGuard = false;
    }
    SetVisible(false);
    OnHide();
    ReleaseCapture();
    ReleaseKeyFocus();
    // hidden is set only after SetVisible(false), since SetVisible returns early for hidden
    // objects.
    m_priv->hidden = true;
    if (m_parent)
        m_parent->Redraw(RVXRect(x - m_parent->x, y - m_parent->y, width, height), true);
}

void RVXObj::HideAll()
{
    for (RVXObj* o = m_objList.m_first; o;) {
        // next is read before Hide, so the walk does not rely on the object's links after its
        // hooks have run.
        RVXObj* next = o->m_next;
        o->Hide();
        o = next;
    }
}

void RVXObj::OnMouseLeave()
{
    m_priv->mouseInside = false;
    // Leaving goes up to each parent whose mouseInside flag is already false.
    if (m_parent && !m_parent->m_priv->mouseInside)
        m_parent->OnMouseLeave();
}

void RVXObj::Redraw(bool withChildren)
{
    if (!m_priv->visible || m_priv->hidden)
        return;
    OnDraw();
    if (withChildren && m_childList)
        m_childList->Redraw();
}

void RVXObj::Redraw(const GR_RECT& rect, bool withChildren)
{
    if (!m_priv->visible || m_priv->hidden)
        return;
    {
        RVXLock lock;
        // The region clips OnDraw to rect on this object's graphics context, and setting the
        // region to 0 afterwards removes the clip.
        GR_REGION_ID region = GrNewRegion();
        GrUnionRectWithRegion(region, &rect);
        GrSetGCRegion(m_gcId, region);
        GrDestroyRegion(region);
    }
    OnDraw();
    {
        RVXLock lock;
        GrSetGCRegion(m_gcId, 0);
    }
    if (withChildren && m_childList)
        m_childList->Redraw(RVXRect(rect.x + x, rect.y + y, rect.width, rect.height));
}

bool RVXObj::MoveObj(int nx, int ny, bool redraw)
{
    // nx and ny are relative to the parent and are compared as screen positions; for example, nx
    // 10 under a parent at 100 gives sx 110. An unchanged position makes no window call.
    int sx = nx + (m_parent ? m_parent->x : 0), sy = ny + (m_parent ? m_parent->y : 0);
    if (sx == x && sy == y)
        return false;
    {
        RVXLock lock;
        GrMoveWindow(m_winId, nx, ny);
    }
    MoveRect(sx, sy);
    if (redraw && m_priv->visible && !m_priv->hidden)
        Redraw(true);
    return true;
}

bool RVXObj::SizeObj(int nw, int nh, bool redraw)
{
    if (nw == width && nh == height)
        return false;
    {
        RVXLock lock;
        GrResizeWindow(m_winId, nw, nh);
    }
    width = nw;
    height = nh;
    if (redraw && m_priv->visible && !m_priv->hidden)
        Redraw(true);
    return true;
}

bool RVXObj::MoveObj(GR_RECT& rect, bool redraw)
{
    // The size is set before the position, and true is returned whether or not either one changed.
    SizeObj(rect.width, rect.height, redraw);
    MoveObj(rect.x, rect.y, redraw);
    return true;
}

// Only the stored screen rectangles of this object and its subtree shift here; no window call is
// made.
bool RVXObj::MoveRect(int nx, int ny)
{
    int dx = nx - x, dy = ny - y;
    if (!dx && !dy)
        return false;
    x = nx;
    y = ny;
    if (m_childList)
        for (RVXObj* c = m_childList->m_first; c; c = c->m_next)
            c->MoveRect(c->x + dx, c->y + dy);
    return true;
}

bool RVXObj::ProcessEvent(rvx_event* ev, bool descend)
{
    if (descend && m_childList)
        for (RVXObj* c = m_childList->m_first; c;) {
            // next is read first, so the walk does not rely on the child's links after its handler
            // has run.
            RVXObj* next = c->m_next;
            if (c->ProcessEvent(ev, true))
                return true;
            c = next;
        }
    if (RVXEvent::ProcessEvent(ev))
        return true;
    // When descending, an event left unhandled gives false here instead of climbing to the parent.
    if (descend)
        return false;
    return m_parent ? m_parent->ProcessEvent(ev, false) : false;
}

int RVXObj::RunModal()
{
    // The flag is cleared first, so an earlier QuitModal does not end a new loop at once.
    m_priv->modalQuit = false;
    for (;;) {
        if (m_priv->modalQuit || IsEmergencyQuit())
            return m_priv->modalStatus;
        // The loop polls GetEvent, sends each event down from this object, and returns modalStatus
        // once QuitModal or an emergency quit is seen.
        rvx_event ev {};
        if (GetEvent(&ev))
            ProcessEvent(&ev, true);
    }
}

void RVXObj::QuitModal() { m_priv->modalQuit = true; }
void RVXObj::SetModalStatus(int status) { m_priv->modalStatus = status; }
