/*
 * Builds a scroll bar from three child buttons: two arrows at the ends and a thumb in the track
 * between them. SetType lays the buttons out from the bar's current size and button size. SetPos
 * moves and resizes the thumb from the position within m_max - m_min, and the Reg methods hand the
 * caller's handlers straight to the buttons. A theme can switch the orientation and give each
 * button its own theme item.
 */
#include "rvx_scrollbar.h"

#include "rvx_app.h"

#include <cstring>

const char* const RVXScrollBar::m_up = "\u25B2";
const char* const RVXScrollBar::m_down = "\u25BC";
const char* const RVXScrollBar::m_left = "\u25C0";
const char* const RVXScrollBar::m_right = "\u25B6";

RVXScrollBar::RVXScrollBar(RVXObj* parent, const RVXRect& rect, int buttonSize, TYPE type, const char* themeName)
    : RVXThemeObj(parent, rect, 0, nullptr, nullptr), m_buttonSize(buttonSize)
{
    // The buttons start at RVXRect::invisible and get their real places in SetType, which needs
    // all three to exist.
    m_first = new RVXButton(this, RVXRect::invisible, nullptr, "default");
    m_second = new RVXButton(this, RVXRect::invisible, nullptr, "default");
    m_thumb = new RVXButton(this, RVXRect::invisible, nullptr, "default");
    SetType(type);
    LoadTheme(themeName);
}

void RVXScrollBar::SetType(TYPE type)
{
    m_type = type;
    // Example, vertical with width 20, height 200 and button size 20: arrows at (0, 0, 20, 20) and
    // (0, 180, 20, 20), thumb at (0, 20, 20, 160).
    int w = width, h = height, b = m_buttonSize;
    GR_RECT first, second, thumb;
    if (type == VERTICAL) {
        first = {0, 0, w, b};
        second = {0, h - b, w, b};
        thumb = {0, b, w, h - 2 * b};
    } else {
        first = {0, 0, b, h};
        second = {w - b, 0, b, h};
        thumb = {b, 0, w - 2 * b, h};
    }
    m_first->MoveObj(first, false);
    m_first->SetTextRect(0, 0, first.width, first.height);
    m_first->SetText(type == VERTICAL ? m_up : m_left);
    m_second->MoveObj(second, false);
    m_second->SetTextRect(0, 0, second.width, second.height);
    m_second->SetText(type == VERTICAL ? m_down : m_right);
    m_thumb->MoveObj(thumb, false);
    m_thumb->SetTextRect(0, 0, thumb.width, thumb.height);
}

void RVXScrollBar::SetRange(unsigned min, unsigned max)
{
    m_min = min;
    m_max = max;
}

void RVXScrollBar::SetPos(unsigned pos)
{
    unsigned range = m_max - m_min;
    m_pos = pos > range ? range : pos;
    int b = m_buttonSize;
    int track = m_type == VERTICAL ? height - 2 * b : width - 2 * b;
    // Without a range the thumb fills the track.
    double unit = range == 0 ? track : static_cast<double>(track) / range + 1.0;
    // The thumb is unit pixels long and sits pos * unit pixels past the first arrow, using the
    // position already clamped to the range.
    int offset = static_cast<int>(m_pos * unit), size = static_cast<int>(unit);
    GR_RECT thumb = m_type == VERTICAL ? GR_RECT {0, b + offset, width, size} : GR_RECT {b + offset, 0, size, height};
    m_thumb->MoveObj(thumb, true);
    m_thumb->SetTextRect(0, 0, thumb.width, thumb.height);
}

void RVXScrollBar::LoadIcon(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f)
{
    // The arrows' glyph text is cleared so only the icon shows; each button gets its first image
    // name again as the third argument.
    m_first->SetText("");
    m_first->SetBorderSize(0);
    m_first->LoadIcon(a, b, a);
    m_second->SetText("");
    m_second->SetBorderSize(0);
    m_second->LoadIcon(c, d, c);
    m_thumb->SetBorderSize(0);
    m_thumb->LoadIcon(e, f, e);
}

// Page up fires when the first arrow is released, page down when the second is released, and the
// move handler on each motion over the thumb.
void RVXScrollBar::RegPageUpHandler(RVXObj* target, RVXButton::TouchHandler handler)
{
    m_first->RegTouchUpHandler(target, handler);
}

void RVXScrollBar::RegPageDownHandler(RVXObj* target, RVXButton::TouchHandler handler)
{
    m_second->RegTouchUpHandler(target, handler);
}

void RVXScrollBar::RegMoveHandler(RVXObj* target, RVXButton::MotionHandler handler)
{
    m_thumb->RegTouchMotionHandler(target, handler);
}

void RVXScrollBar::LoadTheme(const char* name)
{
    RVXTheme* theme = RVXApp::GetTheme();
    RVXThemeItem* item = theme && name ? theme->FindItem("scroll", name) : nullptr;
    if (!item)
        return;
    const char* text = nullptr;
    if (theme->GetString(item, "type", &text))
        SetType(std::strcmp(text, "vertical") == 0 ? VERTICAL : HORIZONTAL);
    RVXButton* buttons[3] = {m_first, m_second, m_thumb};
    // btn0, btn1 and btn2 name the theme items of the first arrow, the second arrow and the thumb.
    const char* keys[3] = {"btn0", "btn1", "btn2"};
    for (int i = 0; i < 3; ++i)
        if (theme->GetString(item, keys[i], &text))
            buttons[i]->LoadTheme(text);
    RVXThemeObj::LoadTheme(item);
}

void RVXScrollBar::OnDraw()
{
    // The background is filled in the background colour with the foreground colour restored
    // afterwards, and the base then draws the theme image over it.
    unsigned old = GetFgColor();
    SetFgColor(GetBgColor());
    DrawRect(0, 0, width, height, true);
    SetFgColor(old);
    RVXThemeObj::OnDraw();
}
