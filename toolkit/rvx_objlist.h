// An ordered list of sibling objects, front first. The objects link
// themselves through their own m_next / m_prev; the list never owns them.
#pragma once

#include "nanox.h"

class RVXObj;

class RVXObjList {
public:
    bool Add(RVXObj* obj, bool front);
    bool Remove(RVXObj* obj);
    void Clear();
    void BringToFront(RVXObj* obj);
    void SendToBack(RVXObj* obj);
    RVXObj* Find(GR_WINDOW_ID windowId) const;
    RVXObj* Find(const char* name) const;
    // The first member, front to back, that is shown and holds the point.
    RVXObj* IsInside(int x, int y) const;
    // Every member, back to front, with its children.
    void Redraw();
    // Members that meet `rect` (screen coordinates), over the common part.
    void Redraw(const GR_RECT& rect);

    RVXObj* m_first = nullptr;
    RVXObj* m_last = nullptr;
    unsigned m_count = 0;
};
