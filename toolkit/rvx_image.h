// An object that shows one image scaled to its size.
#pragma once

#include "rvx_themeobj.h"

class RVXImage : public RVXThemeObj {
public:
    RVXImage(RVXObj* parent, const RVXRect& rect, const char* path);
    void LoadImage(const char* path);
    void SetImage(unsigned imageId);
};
