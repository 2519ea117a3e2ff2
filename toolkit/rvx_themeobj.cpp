/*
 * A drawable object that takes its size, position, colours, font size, image and border from a
 * theme item. The constructor applies the item named by section and name when both are given, and
 * subclasses can call LoadTheme with an item they found themselves. The image id uses 0xFFFF for
 * none, and an ownership flag makes FreeImage release only images this object loaded; the
 * destructor frees it.
 */
#include "rvx_themeobj.h"

#include "rvx_app.h"

RVXThemeObj::RVXThemeObj(RVXObj* parent, const RVXRect& rect, unsigned short useBg, const char* section,
    const char* name)
    : RVXObj(parent, rect, useBg)
{
    LoadTheme(section, name);
}

RVXThemeObj::~RVXThemeObj()
{
    FreeImage();
}

void RVXThemeObj::LoadTheme(RVXThemeItem* item)
{
    RVXTheme* theme = RVXApp::GetTheme();
    if (!item || !theme)
        return;
    unsigned long a = 0, b = 0;
    // Width and height apply only as a pair, and so do x and y; the size is set before the move.
    if (theme->GetInteger(item, "w", a) && theme->GetInteger(item, "h", b))
        SizeObj(static_cast<int>(a), static_cast<int>(b), false);
    if (theme->GetInteger(item, "x", a) && theme->GetInteger(item, "y", b))
        MoveObj(static_cast<int>(a), static_cast<int>(b), false);
    if (theme->GetInteger(item, "bgColor", a))
        SetBgColor(static_cast<unsigned>(a));
    if (theme->GetInteger(item, "fontSize", a))
        SetFontSize(static_cast<int>(a));
    const char* path = nullptr;
    if (theme->GetString(item, "img", &path))
        LoadImage(path);
    const char* keys[4] = {"borderColor0", "borderColor1", "borderColor2", "borderColor3"};
    for (int i = 0; i < 4; ++i)
        if (theme->GetInteger(item, keys[i], a))
            m_borderColor[i] = static_cast<unsigned>(a);
    if (theme->GetInteger(item, "borderSize", a))
        SetBorderSize(static_cast<int>(a));
}

void RVXThemeObj::LoadTheme(const char* section, const char* name)
{
    if (!section || !name || !RVXApp::GetTheme())
        return;
    LoadTheme(RVXApp::GetTheme()->FindItem(section, name));
}

void RVXThemeObj::FreeImage()
{
    if (m_imageOwned && m_image != 0xFFFF)
        RVXApp::FreeImage(m_image);
    m_image = 0xFFFF;
    m_imageOwned = false;
}

// FreeImage clears the owned flag, so an id passed here is never released by this object.
void RVXThemeObj::SetImage(unsigned imageId)
{
    FreeImage();
    m_image = imageId;
}

void RVXThemeObj::LoadImage(const char* path)
{
    FreeImage();
    unsigned id = RVXApp::LoadImage(path, 0);
    // The window system answers 0 for a file it could not show.
    m_image = id == 0 ? 0xFFFF : id;
    m_imageOwned = true;
}

void RVXThemeObj::DrawBorder(int size, bool raised)
{
    if (size <= 0)
        return;
    int w = width, h = height;
    unsigned old = GetFgColor();
    // The outer ring uses colours 0 and 2, swapped when sunken; any size other than 1 adds the
    // inner ring with colours 1 and 3.
    SetFgColor(m_borderColor[raised ? 0 : 2]);
    DrawLine(0, 0, w, 0);
    DrawLine(0, 0, 0, h - 1);
    SetFgColor(m_borderColor[raised ? 2 : 0]);
    DrawLine(0, h - 1, w - 1, h - 1);
    DrawLine(w - 1, 1, w - 1, h - 1);
    if (size != 1) {
        SetFgColor(m_borderColor[raised ? 1 : 3]);
        DrawLine(1, 1, w - 1, 1);
        DrawLine(1, 1, 1, h - 2);
        SetFgColor(m_borderColor[raised ? 3 : 1]);
        DrawLine(1, h - 2, w - 2, h - 2);
        DrawLine(w - 2, 2, w - 2, h - 2);
    }
    SetFgColor(old);
}

void RVXThemeObj::OnDraw()
{
    // The image is drawn over the whole object area.
    if (m_image != 0xFFFF)
        DrawImage(0, 0, width, height, m_image);
}
