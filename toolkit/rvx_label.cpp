#include "rvx_label.h"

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
    GrSetGCBackground(m_gcId, colour);
    return old;
}

unsigned RVXLabel::SetTextColor(unsigned colour)
{
    unsigned old = m_textColor;
    m_textColor = colour;
    return old;
}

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
    unsigned long colour = 0;
    if (theme->GetInteger(item, "textColor", colour))
        SetTextColor(static_cast<unsigned>(colour));
    GR_RECT rect {};
    if (theme->GetRect(item, "textX", "textY", "textWidth", "textHeight", rect))
        SetTextRect(rect);
    RVX_ALIGN align = RVX_ALIGN_LEFT;
    if (theme->GetAlignment(item, "textAlign", align))
        SetTextAlign(align);
    const char* text = nullptr;
    if (theme->GetString(item, "text", &text))
        SetText(text);
    RVXThemeObj::LoadTheme(item);
}

void RVXLabel::OnDraw()
{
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
