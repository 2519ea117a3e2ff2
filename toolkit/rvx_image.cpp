/*
 * Shows one image, loading it or taking an id through the base class and redrawing after each
 * change.
 */
#include "rvx_image.h"

RVXImage::RVXImage(RVXObj* parent, const RVXRect& rect, const char* path)
    : RVXThemeObj(parent, rect, 0, nullptr, nullptr)
{
    // The constructor only loads the image; it does not redraw.
    RVXThemeObj::LoadImage(path);
}

void RVXImage::LoadImage(const char* path)
{
    RVXThemeObj::LoadImage(path);
    Redraw(false);
}

void RVXImage::SetImage(unsigned imageId)
{
    RVXThemeObj::SetImage(imageId);
    Redraw(false);
}
