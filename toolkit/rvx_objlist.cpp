/*
 * Keeps a doubly linked list of objects threaded through the objects' own m_prev and m_next, so an
 * object sits in at most one list at a time. m_first is the front: Find and IsInside search from
 * the front and the Redraw methods paint from the back, so front objects end on top. BringToFront
 * and SendToBack are a Remove followed by an Add at one end. The list never deletes objects, and
 * Clear only forgets them.
 */
#include "rvx_objlist.h"

#include "rvx_obj.h"

#include <cstring>

// The object's links are overwritten, so it must not be linked in any list when it is added. front
// puts it at m_first, otherwise it goes after m_last.
bool RVXObjList::Add(RVXObj* obj, bool front)
{
    if (!obj)
        return false;
    if (front) {
        obj->m_prev = nullptr;
        obj->m_next = m_first;
        if (m_first)
            m_first->m_prev = obj;
        m_first = obj;
        if (!m_last)
            m_last = obj;
    } else {
        obj->m_next = nullptr;
        obj->m_prev = m_last;
        if (m_last)
            m_last->m_next = obj;
        m_last = obj;
        if (!m_first)
            m_first = obj;
    }
    ++m_count;
    return true;
}

bool RVXObjList::Remove(RVXObj* obj)
{
    // An unlinked object that is not the head cannot be a member, so it is turned away before the
    // walk.
    if (!obj || !m_first || (!obj->m_prev && !obj->m_next && m_first != obj))
        return false;
    // A member of another list has neighbours there: it must be reachable here.
    bool member = false;
    for (RVXObj* o = m_first; o; o = o->m_next)
        if (o == obj) {
            member = true;
            break;
        }
    if (!member)
        return false;
    if (obj->m_prev)
        obj->m_prev->m_next = obj->m_next;
    else
        m_first = obj->m_next;
    if (obj->m_next)
        obj->m_next->m_prev = obj->m_prev;
    else
        m_last = obj->m_prev;
    // Clearing the links lets the quick check above reject this object on a later Remove.
    obj->m_next = obj->m_prev = nullptr;
    --m_count;
    return true;
}

void RVXObjList::Clear()
{
    m_first = m_last = nullptr;
    m_count = 0;
}

void RVXObjList::BringToFront(RVXObj* obj)
{
    // Only a member is moved; for anything else nothing changes.
    if (Remove(obj))
        Add(obj, true);
}

void RVXObjList::SendToBack(RVXObj* obj)
{
    if (Remove(obj))
        Add(obj, false);
}

RVXObj* RVXObjList::Find(GR_WINDOW_ID windowId) const
{
    for (RVXObj* o = m_first; o; o = o->m_next)
        if (o->GetWinId() == windowId)
            return o;
    return nullptr;
}

RVXObj* RVXObjList::Find(const char* name) const
{
    if (!name)
        return nullptr;
    for (RVXObj* o = m_first; o; o = o->m_next)
        if (std::strcmp(o->GetName(), name) == 0)
            return o;
    return nullptr;
}

// Gives the frontmost visible, unhidden object whose screen rectangle holds the point, or null.
RVXObj* RVXObjList::IsInside(int x, int y) const
{
    for (RVXObj* o = m_first; o; o = o->m_next)
        if (o->IsVisible() && !o->IsHidden() && o->Contains(x, y))
            return o;
    return nullptr;
}

void RVXObjList::Redraw()
{
    // The previous link is read before Redraw, so the walk does not rely on the object's links
    // after its drawing hooks have run.
    for (RVXObj* o = m_last; o;) {
        RVXObj* previous = o->m_prev;
        o->Redraw(true);
        o = previous;
    }
}

void RVXObjList::Redraw(const GR_RECT& rect)
{
    for (RVXObj* o = m_last; o; o = o->m_prev) {
        if (!o->IsVisible() || o->IsHidden())
            continue;
        // Edges count as touching here; the intersection below then drops any overlap with no
        // area, such as a shared edge only.
        if (!(rect.x + rect.width >= o->x && rect.x <= o->x + o->width && rect.y + rect.height >= o->y &&
                rect.y <= o->y + o->height))
            continue;
        RVXRect common;
        common.IntersectRect(rect, *o);
        if (common.width <= 0 || common.height <= 0)
            continue;
        // The overlap is in screen coordinates and becomes object-relative for Redraw; for
        // example, overlap 120,80 on an object at 100,50 gives 20,30.
        o->Redraw(RVXRect(common.x - o->x, common.y - o->y, common.width, common.height), true);
    }
}
