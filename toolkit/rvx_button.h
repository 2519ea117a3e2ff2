// A touch button: images per state (down, up, over), text, a bevel that
// follows the pressed state, an optional toggle behaviour and handlers
// called on touch down, up and motion. Theme section "button".
//
// Thread contract: the UI's main thread.
#pragma once

#include "rvx_themeobj.h"

class RVXButton;
struct RVXButtonPriv;

struct RVXButtonStatusData {
    unsigned image = 0xFFFF;
};

class RVXButton : public RVXThemeObj {
public:
    enum STATE { DOWN = 0, UP = 1, OVER = 2 };
    typedef void (RVXObj::*TouchHandler)(RVXButton*);
    typedef void (RVXObj::*MotionHandler)(RVXButton*, int x, int y);

    RVXButton(RVXObj* parent, const RVXRect& rect, const char* text, const char* themeName);
    ~RVXButton() override;

    bool OnTouchDown(int x, int y) override;
    bool OnTouchUp(int x, int y) override;
    bool OnTouchMotion(int x, int y) override;
    unsigned GetBgColor() override { return m_bgColor; }
    unsigned SetBgColor(unsigned colour) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnDraw() override;
    void OnHide() override;

    unsigned GetTextColor() const { return m_textColor; }
    unsigned SetTextColor(unsigned colour);
    void SetTextRect(int x, int y, int width, int height) { m_textRect = RVXRect(x, y, width, height); }
    void SetTextRect(const RVXRect& rect) { SetTextRect(rect.x, rect.y, rect.width, rect.height); }
    void SetTextRect(const GR_RECT& rect) { SetTextRect(rect.x, rect.y, rect.width, rect.height); }
    RVX_ALIGN GetTextAlign() const { return m_textAlign; }
    void SetTextAlign(RVX_ALIGN align);
    bool GetToggle() const;
    void SetToggle(bool toggle);
    bool GetPressed() const;
    void SetPressed(bool pressed);
    STATE GetState() const;
    void RegTouchDownHandler(RVXObj* target, TouchHandler handler);
    void RegTouchUpHandler(RVXObj* target, TouchHandler handler);
    void RegTouchMotionHandler(RVXObj* target, MotionHandler handler);
    void LoadIcon(const char* up, const char* down, const char* over);
    void SetIcon(unsigned up, unsigned down, unsigned over);
    void FreeIcons();
    void LoadTheme(const char* name);

protected:
    unsigned m_textColor = 0xFF000000;
    RVXRect m_textRect;
    RVX_ALIGN m_textAlign = static_cast<RVX_ALIGN>(RVX_ALIGN_CENTER | RVX_ALIGN_MIDDLE);
    RVXObj* m_downTarget = nullptr;
    TouchHandler m_downHandler = nullptr;
    RVXObj* m_upTarget = nullptr;
    TouchHandler m_upHandler = nullptr;
    RVXObj* m_motionTarget = nullptr;
    MotionHandler m_motionHandler = nullptr;
    RVXButtonPriv* m_bpriv;
};
