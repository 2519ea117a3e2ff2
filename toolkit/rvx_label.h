// A label: an image or a plain background, with aligned, possibly
// multi-line text in its own colour and rectangle. Theme section "label".
#pragma once

#include "rvx_image.h"

class RVXLabel : public RVXImage {
public:
    RVXLabel(RVXObj* parent, const RVXRect& rect, const char* text, const char* image, const char* themeName);

    unsigned GetBgColor() override { return m_bgColor; }
    unsigned SetBgColor(unsigned colour) override;
    void OnDraw() override;

    unsigned GetTextColor() const { return m_textColor; }
    unsigned SetTextColor(unsigned colour);
    void SetTextRect(int x, int y, int width, int height);
    void SetTextRect(const RVXRect& rect) { SetTextRect(rect.x, rect.y, rect.width, rect.height); }
    void SetTextRect(const GR_RECT& rect) { SetTextRect(rect.x, rect.y, rect.width, rect.height); }
    const RVXRect& GetTextRect() const { return m_textRect; }
    RVX_ALIGN GetTextAlign() const { return m_textAlign; }
    void SetTextAlign(RVX_ALIGN align);
    void LoadTheme(const char* name);

protected:
    unsigned m_textColor = 0xFFFFFFFF;
    RVXRect m_textRect;
    RVX_ALIGN m_textAlign = RVX_ALIGN_LEFT;
};
