/*
 * Implements a push or toggle button that draws a per-state image or a colour fill, then its text
 * and border. Touch handling keeps a state of UP, OVER or DOWN, plus a latched pressed flag for
 * toggles. A touch-down takes the capture, so the matching touch-up decides whether the tap
 * counts. Images come from theme paths or files (freed by the button), or from caller ids set with
 * SetIcon (not freed by it).
 */
#include "rvx_button.h"
#include "rvx_text_theme.h"

#include "rvx_app.h"

#include <map>

struct RVXButtonPriv {
    // Images are kept per state; iconsOwned decides whether FreeIcons releases them.
    std::map<RVXButton::STATE, RVXButtonStatusData> images;
    bool iconsOwned = false;
    bool toggle = false;
    bool pressed = false;
    RVXButton::STATE state = RVXButton::UP;
};

namespace {

// A loader result of 0 is treated as failure and mapped to 0xFFFF, the "no image" value that
// OnDraw tests.
unsigned LoadFile(const char* path)
{
    if (!path)
        return 0xFFFF;
    unsigned id = RVXApp::LoadImage(path, 0);
    return id == 0 ? 0xFFFF : id;
}

}  // namespace

// The text rectangle starts as the whole button.
RVXButton::RVXButton(RVXObj* parent, const RVXRect& rect, const char* text, const char* themeName)
    : RVXThemeObj(parent, rect, 0, nullptr, nullptr), m_textRect(0, 0, rect.width, rect.height),
      m_bpriv(new RVXButtonPriv())
{
    SetText(text);
    m_borderSize = 2;
    // Stored only: the button fills its own background.
    m_bgColor = 0xFFC0C0C0;
    LoadTheme(themeName);
}

RVXButton::~RVXButton()
{
    FreeIcons();
    delete m_bpriv;
}

// Does not redraw; the new colour shows on the next draw. The previous colour is returned.
unsigned RVXButton::SetBgColor(unsigned colour)
{
    unsigned old = m_bgColor;
    m_bgColor = colour;
    return old;
}

unsigned RVXButton::SetTextColor(unsigned colour)
{
    unsigned old = m_textColor;
    m_textColor = colour;
    return old;
}

void RVXButton::SetTextAlign(RVX_ALIGN align)
{
    m_textAlign = align;
    Redraw(false);
}

bool RVXButton::GetToggle() const { return m_bpriv->toggle; }
void RVXButton::SetToggle(bool toggle) { m_bpriv->toggle = toggle; }
RVXButton::STATE RVXButton::GetState() const { return m_bpriv->state; }

// A toggle reports its latched flag; a plain button is pressed only while it is held down.
bool RVXButton::GetPressed() const
{
    return m_bpriv->toggle ? m_bpriv->pressed : m_bpriv->state == DOWN;
}

void RVXButton::SetPressed(bool pressed)
{
    // Plain buttons ignore this, because their state follows the finger.
    if (!m_bpriv->toggle)
        return;
    m_bpriv->pressed = pressed;
    m_bpriv->state = pressed ? DOWN : UP;
    Redraw(false);
}

void RVXButton::RegTouchDownHandler(RVXObj* target, TouchHandler handler)
{
    m_downTarget = target;
    m_downHandler = handler;
}

void RVXButton::RegTouchUpHandler(RVXObj* target, TouchHandler handler)
{
    m_upTarget = target;
    m_upHandler = handler;
}

void RVXButton::RegTouchMotionHandler(RVXObj* target, MotionHandler handler)
{
    m_motionTarget = target;
    m_motionHandler = handler;
}

bool RVXButton::OnTouchDown(int, int)
{
    m_bpriv->state = DOWN;
    // Capture makes the matching touch-up and any motion reach this button even when the finger
    // leaves it.
    SetCapture();
    Redraw(false);
    if (m_downTarget && m_downHandler)
        (m_downTarget->*m_downHandler)(this);
    return true;
}

bool RVXButton::OnTouchMotion(int x, int y)
{
    if (GetCapture() != this)
        return false;
    if (m_motionTarget && m_motionHandler)
        (m_motionTarget->*m_motionHandler)(this, x, y);
    return true;
}

bool RVXButton::OnTouchUp(int x, int y)
{
    if (GetCapture() != this)
        return false;
    RVXButtonPriv& p = *m_bpriv;
    // A tap counts only if released inside. A toggle then flips: pressed becomes OVER and
    // unpressed, unpressed becomes DOWN and pressed. The handler runs after the flip.
    if (Contains(x, y)) {
        if (!p.toggle) {
            p.state = UP;
        } else if (p.pressed) {
            p.pressed = false;
            p.state = OVER;
        } else {
            p.pressed = true;
            p.state = DOWN;
        }
        ReleaseCapture();
        Redraw(false);
        if (m_upTarget && m_upHandler)
            (m_upTarget->*m_upHandler)(this);
        return true;
    }
    // Releasing outside cancels the tap without calling the handler; a latched toggle keeps its
    // DOWN look.
    if (!(p.toggle && p.pressed))
        p.state = UP;
    ReleaseCapture();
    Redraw(false);
    return false;
}

void RVXButton::OnMouseEnter()
{
    if (!(m_bpriv->toggle && m_bpriv->pressed))
        m_bpriv->state = OVER;
    Redraw(false);
}

void RVXButton::OnMouseLeave()
{
    if (m_bpriv->state == OVER)
        m_bpriv->state = m_bpriv->toggle && m_bpriv->pressed ? DOWN : UP;
    Redraw(false);
    RVXObj::OnMouseLeave();
}

void RVXButton::OnHide()
{
    m_bpriv->state = UP;
    RVXObj::OnHide();
}

void RVXButton::FreeIcons()
{
    if (!m_bpriv->iconsOwned)
        return;
    for (auto& [state, data] : m_bpriv->images)
        if (data.image != 0xFFFF) {
            RVXApp::FreeImage(data.image);
            data.image = 0xFFFF;
        }
}

void RVXButton::LoadIcon(const char* up, const char* down, const char* over)
{
    if (!up && !down && !over)
        return;
    FreeIcons();
    // A null path gives 0xFFFF, so that state falls back to the UP image or to the fill.
    m_bpriv->images[DOWN].image = LoadFile(down);
    m_bpriv->images[UP].image = LoadFile(up);
    m_bpriv->images[OVER].image = LoadFile(over);
    m_bpriv->iconsOwned = true;
    Redraw(false);
}

// The ids stay the caller's; iconsOwned is cleared so the button never frees them.
void RVXButton::SetIcon(unsigned up, unsigned down, unsigned over)
{
    FreeImage();
    // Owned icons loaded earlier would be lost here otherwise.
    FreeIcons();
    m_bpriv->images[UP].image = up;
    m_bpriv->images[DOWN].image = down;
    m_bpriv->images[OVER].image = over;
    m_bpriv->iconsOwned = false;
    Redraw(false);
}

void RVXButton::LoadTheme(const char* name)
{
    RVXTheme* theme = RVXApp::GetTheme();
    RVXThemeItem* item = theme && name ? theme->FindItem("button", name) : nullptr;
    if (!item)
        return;
    RVXApplyTextTheme(*this, theme, item);
    const struct {
        const char* key;
        STATE state;
    } images[] = {{"downImg", DOWN}, {"upImg", UP}, {"overImg", OVER}};
    // Each image key found in the theme replaces that state's image, freeing the old one if the
    // button owns it.
    for (const auto& i : images) {
        const char* path = nullptr;
        if (!theme->GetString(item, i.key, &path))
            continue;
        FreeImage();
        RVXButtonStatusData& data = m_bpriv->images[i.state];
        if (m_bpriv->iconsOwned && data.image != 0xFFFF)
            RVXApp::FreeImage(data.image);
        data.image = LoadFile(path);
        m_bpriv->iconsOwned = true;
    }
    RVXThemeObj::LoadTheme(item);
}

void RVXButton::OnDraw()
{
    RVXButtonPriv& p = *m_bpriv;
    auto image = [&p](STATE s) {
        auto it = p.images.find(s);
        return it == p.images.end() ? 0xFFFFu : it->second.image;
    };
    // A state without its own image falls back to UP, and with no image at all the background
    // colour fills the button.
    unsigned chosen = image(p.state);
    if (chosen == 0xFFFF)
        chosen = image(UP);
    if (chosen != 0xFFFF) {
        DrawImage(0, 0, width, height, chosen);
    } else {
        SetFgColor(m_bgColor);
        DrawRect(0, 0, width, height, true);
    }
    const char* text = GetText();
    if (text && *text) {
        SetFgColor(m_textColor);
        DrawTextAlign(m_textRect, text, m_textAlign);
    }
    // The border uses the same pressed rule as GetPressed.
    bool pressed = p.toggle ? p.pressed : p.state == DOWN;
    DrawBorder(m_borderSize, !pressed);
}
