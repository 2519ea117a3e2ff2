// The base of every visible thing: one window and one graphics context, a
// place in the object tree, geometry in screen coordinates, drawing in
// OnDraw, events through the handlers of RVXEvent, and a modal loop.
//
// Thread contract: the tree, its flags and geometry belong to the UI's main
// thread; every window-system call here takes RVXApp::m_mutex.
#pragma once

#include "rvx_event.h"
#include "rvx_objlist.h"
#include "rvx_rect.h"
#include "rvx_theme.h"

#include <string>

class RVXFont;
struct RVXObjPriv;

class RVXObj : public RVXEvent, public RVXRect {
public:
    // `rect` is relative to the parent (to the screen without one).
    RVXObj(RVXObj* parent, const RVXRect& rect, unsigned short useBg);
    ~RVXObj() override;

    using RVXEvent::ProcessEvent;
    bool AcceptEvent(rvx_event* ev) override;

    virtual void AddChild(RVXObj* child);
    virtual bool RemoveChild(RVXObj* child);
    virtual unsigned GetBgColor() { return m_bgColor; }
    virtual unsigned SetBgColor(unsigned colour);
    virtual const char* GetText() { return m_text.c_str(); }
    virtual void SetText(const char* text);
    // With `descend` the event searches this subtree leaves first; without,
    // it climbs from this object to the top.
    virtual bool ProcessEvent(rvx_event* ev, bool descend);
    virtual int RunModal();
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave();
    virtual void OnInit() {}
    virtual void OnDraw() {}
    virtual void OnShow() {}
    virtual void OnExit() {}
    virtual void OnHide() {}

    // Tree.
    void RemoveAllChilds();
    RVXObj* GetParent() const { return m_parent; }
    void SetParent(RVXObj* parent);
    RVXObjList* GetChildList() const { return m_childList; }
    RVXObj* GetNext() const { return m_next; }  // towards the back
    RVXObj* GetPrev() const { return m_prev; }  // towards the front
    static RVXObjList* GetObjList() { return &m_objList; }
    RVXObj* FindChild(GR_WINDOW_ID windowId) const;
    RVXObj* FindChild(const char* name) const;
    RVXObj* GetTopObj();
    static RVXObj* FindObjList(int x, int y);
    void AddObj();
    void RemoveObj();
    void BringToFront();
    void SendToBack();
    const char* GetName() const;
    void SetName(const char* name);
    GR_WINDOW_ID GetWinId() const { return m_winId; }
    GR_GC_ID GetGcId() const { return m_gcId; }

    // Visibility and drawing.
    void Show();
    void Hide();
    static void HideAll();
    void SetVisible(bool visible);
    bool IsVisible() const;
    bool IsHidden() const;
    void SetHidden(bool hidden);
    void Redraw(bool withChildren);
    void Redraw(const GR_RECT& rect, bool withChildren);  // rect relative to the object
    bool GetDirtyUpdate() const;
    void SetDirtyUpdate(bool dirty);
    bool IsMouseInside() const;

    // Geometry (positions relative to the parent).
    bool MoveObj(int x, int y, bool redraw);
    bool SizeObj(int width, int height, bool redraw);
    bool MoveObj(GR_RECT& rect, bool redraw);
    bool MoveRect(int x, int y);

    // Colours, text and font.
    unsigned GetFgColor() const { return m_fgColor; }
    unsigned SetFgColor(unsigned colour);
    unsigned short GetUseBg() const { return m_useBg; }
    void SetUseBg(unsigned short useBg);
    void AddText(const char* text, bool redraw);
    void GetTextSize(const char* text, unsigned flags, int& width, int& height, int& base);
    void GetTextSize(const char* text, int& width, int& height, int& base);
    int GetTextWidth();
    int GetTextHeight();
    RVXFont* GetFont() const;
    void SetFont(RVXFont* font);
    int GetFontSize() const;
    void SetFontSize(int size);

    // Drawing, in the object's own coordinates.
    void DrawText(int x, int y, const char* text);
    void DrawText(const MWPOINT& at, const char* text);
    void DrawTextAlign(int x, int y, int width, int height, const char* text, RVX_ALIGN align);
    void DrawTextAlign(const GR_RECT& rect, const char* text, RVX_ALIGN align);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawLine(const MWPOINT& from, MWPOINT& to);
    void DrawRect(int x, int y, int width, int height, bool fill);
    void DrawRect(const GR_RECT& rect, bool fill);
    void DrawPoint(int x, int y);
    void DrawImage(int x, int y, int width, int height, unsigned imageId);
    void DrawImageFile(int x, int y, int width, int height, const char* path, int flags);
    void DrawImageBuffer(int x, int y, int width, int height, const void* data, int size, int flags);
    void DrawImageBufferRaw(int x, int y, int width, int height, const void* data, int size, int format, int flags);
    void ClearObj(unsigned short expose);
    void ClearArea(int x, int y, int width, int height, unsigned short expose);

    // Timers: expiry arrives as OnTimer(id).
    unsigned SetTimer(unsigned milliseconds, bool oneShot);
    void RestartTimer(unsigned id, unsigned milliseconds);
    void StopTimer(unsigned id);
    void KillTimer(unsigned id);

    // Modal loop.
    void QuitModal();
    void SetModalStatus(int status);

    // User data: a copy owned by the object.
    void SetUserData(const void* data, int size);
    void GetUserData(void* out) const;
    int GetUserDataSize() const;
    void ReleaseUserData();

    static unsigned m_textFlags;

protected:
    RVXObj* m_parent = nullptr;
    RVXObjList* m_childList = nullptr;
    RVXObj* m_next = nullptr;
    RVXObj* m_prev = nullptr;
    GR_WINDOW_ID m_parentWinId = 0;
    GR_WINDOW_ID m_winId = 0;
    GR_GC_ID m_gcId = 0xFFFF;
    unsigned short m_useBg;
    unsigned m_bgColor = 0xFF000000;
    unsigned m_fgColor = 0xFFFFFFFF;
    std::string m_text;
    RVXObjPriv* m_priv;

    static RVXObjList m_objList;
    static int m_objIdx;

    friend class RVXObjList;
};
