/*
 * Draws a bar whose filled width shows a position counted from 0 to m_max - m_min. SetPos clamps
 * the position and redraws, StepIt adds m_step through SetPos, and OnDraw turns m_pos into a pixel
 * width. A touch down takes the capture. Motion and up events are answered only while this bar
 * holds the capture, and the up releases it. Each event converts its column through ValueAt and
 * calls the registered member function on its target when both are set.
 */
#include "rvx_progressbar.h"

#include "rvx_app.h"

RVXProgressBar::RVXProgressBar(RVXObj* parent, const RVXRect& rect, const char* themeName)
    : RVXThemeObj(parent, rect, 0, nullptr, nullptr)
{
    GR_SCREEN_INFO screen {};
    {
        RVXLock lock;
        GrGetScreenInfo(&screen);
    }
    m_barColor = screen.rgb_format ? 0xFF000080 : 0xFF800000;  // dark blue either way
    LoadTheme(themeName);
}

void RVXProgressBar::SetRange(unsigned min, unsigned max)
{
    m_min = min;
    m_max = max;
}

// Positions are offsets from m_min: with range 10..110 the largest accepted value is 100, and
// anything above it is stored as 100.
void RVXProgressBar::SetPos(unsigned pos)
{
    unsigned range = m_max - m_min;
    m_pos = pos > range ? range : pos;
    Redraw(false);
}

unsigned RVXProgressBar::StepIt()
{
    SetPos(m_pos + m_step);
    return m_pos;
}

unsigned RVXProgressBar::SetBarColor(unsigned colour)
{
    unsigned old = m_barColor;
    m_barColor = colour;
    return old;
}

void RVXProgressBar::RegTouchDownHandler(RVXObj* target, Handler handler)
{
    m_downTarget = target;
    m_downHandler = handler;
}

void RVXProgressBar::RegTouchUpHandler(RVXObj* target, Handler handler)
{
    m_upTarget = target;
    m_upHandler = handler;
}

void RVXProgressBar::RegTouchMotionHandler(RVXObj* target, Handler handler)
{
    m_motionTarget = target;
    m_motionHandler = handler;
}

// A missing theme, name or "progressbar" item leaves the bar as constructed; barColor is read here
// and the shared keys (size, position, colours, image, border) by the base.
void RVXProgressBar::LoadTheme(const char* name)
{
    RVXTheme* theme = RVXApp::GetTheme();
    RVXThemeItem* item = theme && name ? theme->FindItem("progressbar", name) : nullptr;
    if (!item)
        return;
    unsigned long colour = 0;
    if (theme->GetInteger(item, "barColor", colour))
        SetBarColor(static_cast<unsigned>(colour));
    RVXThemeObj::LoadTheme(item);
}

unsigned RVXProgressBar::ValueAt(int px) const
{
    // Columns count from the bar's left edge, and a finger dragged past an
    // end reports that end, never a position outside the range.
    unsigned range = m_max - m_min;
    if (width <= 0 || range == 0)
        return 0;
    double column = px - x;
    if (column <= 0)
        return 0;
    // Example: a range of 100 over a width of 200, touched 50 columns in, gives 100 / 200 * 50 =
    // 25.
    double value = static_cast<double>(range) / width * column;
    return value >= range ? range : static_cast<unsigned>(value);
}

void RVXProgressBar::OnDraw()
{
    RVXThemeObj::OnDraw();
    SetFgColor(GetBgColor());
    DrawRect(0, 0, width, height, true);
    unsigned range = m_max - m_min;
    // Example: width 200, range 100 and m_pos 25 give a 50-pixel bar; a zero range draws only the
    // background.
    int bar = range == 0 ? 0 : static_cast<int>(static_cast<double>(width) / range * m_pos);
    if (bar > 0) {
        SetFgColor(m_barColor);
        DrawRect(0, 0, bar, height, true);
    }
}

// The capture is taken first so the motion and up events that follow pass the capture checks
// below.
bool RVXProgressBar::OnTouchDown(int px, int)
{
    SetCapture();
    if (m_downTarget && m_downHandler)
        (m_downTarget->*m_downHandler)(this, ValueAt(px));
    return true;
}

bool RVXProgressBar::OnTouchMotion(int px, int)
{
    if (GetCapture() != this)
        return false;
    if (m_motionTarget && m_motionHandler)
        (m_motionTarget->*m_motionHandler)(this, ValueAt(px));
    return true;
}

bool RVXProgressBar::OnTouchUp(int px, int)
{
    if (GetCapture() != this)
        return false;
    if (m_upTarget && m_upHandler)
        (m_upTarget->*m_upHandler)(this, ValueAt(px));
    ReleaseCapture();
    return true;
}
