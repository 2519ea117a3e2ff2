/*
 * Draws a label as its image or, without one, a filled background, then its text with its own
 * colour, rectangle and alignment. Theme values from the "label" section are applied at
 * construction, after the text is set.
 */
#include "rvx_label.h"
#include "rvx_text_theme.h"

#include "rvx_app.h"

RVXLabel::RVXLabel(RVXObj* parent, const RVXRect& rect, const char* text, const char* image, const char* themeName)
    : RVXImage(parent, rect, image), m_textRect(0, 0, rect.width, rect.height)
{
    SetText(text);
    LoadTheme(themeName);
}

unsigned RVXLabel::SetBgColor(unsigned colour)
{
    unsigned old = m_bgColor;
    m_bgColor = colour;
    RVXLock lock;
    // The colour is also set as the GC background, under the window-system lock.
    GrSetGCBackground(m_gcId, colour);
    return old;
}

unsigned RVXLabel::SetTextColor(unsigned colour)
{
    unsigned old = m_textColor;
    m_textColor = colour;
    return old;
}

// Only stores the rectangle; the change shows at the next redraw.
void RVXLabel::SetTextRect(int x, int y, int w, int h)
{
    m_textRect = RVXRect(x, y, w, h);
}

void RVXLabel::SetTextAlign(RVX_ALIGN align)
{
    m_textAlign = align;
    Redraw(false);
}

void RVXLabel::LoadTheme(const char* name)
{
    RVXTheme* theme = RVXApp::GetTheme();
    RVXThemeItem* item = theme && name ? theme->FindItem("label", name) : nullptr;
    if (!item)
        return;
    // Text settings go first; the base theme is applied afterwards.
    RVXApplyTextTheme(*this, theme, item);
    RVXThemeObj::LoadTheme(item);
}

void RVXLabel::OnDraw()
{
    // 0xFFFF means no image, so the label is filled with its background colour.
    if (m_image == 0xFFFF) {
        SetFgColor(GetBgColor());
        DrawRect(0, 0, width, height, true);
    } else {
        RVXThemeObj::OnDraw();
    }
    const char* text = GetText();
    if (text && *text) {
        SetFgColor(m_textColor);
        DrawTextAlign(m_textRect, text, m_textAlign);
    }
}
