// A scroll bar: two arrow buttons and a thumb button, vertical or
// horizontal. Theme section "scroll".
#pragma once

#include "rvx_button.h"

class RVXScrollBar : public RVXThemeObj {
public:
    // These match what LoadTheme picks from the "type" key: exactly "vertical", or anything else.
    enum TYPE { VERTICAL = 0, HORIZONTAL = 1 };

    RVXScrollBar(RVXObj* parent, const RVXRect& rect, int buttonSize, TYPE type, const char* themeName);

    void SetType(TYPE type);
    TYPE GetType() const { return m_type; }
    unsigned GetMinRange() const { return m_min; }
    unsigned GetMaxRange() const { return m_max; }
    void SetRange(unsigned min, unsigned max);
    unsigned GetPos() const { return m_pos; }
    void SetPos(unsigned pos);
    void LoadIcon(const char* firstUp, const char* firstDown, const char* secondUp, const char* secondDown,
        const char* thumbUp, const char* thumbDown);
    void RegPageUpHandler(RVXObj* target, RVXButton::TouchHandler handler);
    void RegPageDownHandler(RVXObj* target, RVXButton::TouchHandler handler);
    void RegMoveHandler(RVXObj* target, RVXButton::MotionHandler handler);
    void LoadTheme(const char* name);
    RVXButton* GetFirstArrow() const { return m_first; }
    RVXButton* GetSecondArrow() const { return m_second; }
    RVXButton* GetThumb() const { return m_thumb; }

    void OnDraw() override;

    // Arrow glyphs used as button text: up and down for vertical bars, left and right for
    // horizontal ones.
    static const char* const m_up;
    static const char* const m_down;
    static const char* const m_left;
    static const char* const m_right;

protected:
    // With m_max 0 the range is empty, so SetPos makes the thumb fill the whole track until
    // SetRange is called.
    unsigned m_min = 0, m_max = 0, m_pos = 0;
    // Length of each arrow button along the bar; the track is the bar's length minus twice this.
    int m_buttonSize;
    TYPE m_type = VERTICAL;
    // Child buttons created by the constructor; every method here uses them without a null check.
    RVXButton* m_first;
    RVXButton* m_second;
    RVXButton* m_thumb;
};
