// The base of the widgets: an optional background image drawn to the
// object's size, a bevelled border, and the common keys of a theme item
// ("w", "h", "x", "y", "bgColor", "fontSize", "img", "borderColor0".."3",
// "borderSize").
//
// Thread contract: the UI's main thread.
#pragma once

#include "rvx_obj.h"

class RVXThemeObj : public RVXObj {
public:
    RVXThemeObj(RVXObj* parent, const RVXRect& rect, unsigned short useBg, const char* section, const char* name);
    ~RVXThemeObj() override;

    void LoadTheme(RVXThemeItem* item);
    void LoadTheme(const char* section, const char* name);
    // An image the object loads and frees itself.
    void LoadImage(const char* path);
    // An image the caller keeps.
    void SetImage(unsigned imageId);
    void FreeImage();
    unsigned GetImage() const { return m_image; }
    void SetBorderSize(int size) { m_borderSize = size; }
    int GetBorderSize() const { return m_borderSize; }
    void DrawBorder(int size, bool raised);
    void OnDraw() override;

protected:
    unsigned m_image = 0xFFFF;
    bool m_imageOwned = false;
    unsigned m_borderColor[4] = {0xFFFFFFFF, 0xFFEFEFEF, 0xFF595959, 0xFF868686};
    int m_borderSize = 0;
};
