// The toolkit's rectangle: the window system's GR_RECT with named views of
// its fields, and the rectangle arithmetic the object tree needs.
#pragma once

#include "nanox.h"

class RVXRect : public GR_RECT {
public:
    RVXRect(int x = 0, int y = 0, int width = 0, int height = 0);
    RVXRect(const GR_RECT& rect);
    RVXRect(const RVXRect& other);
    virtual ~RVXRect() = default;
    // Copies the four values; the views stay bound to this object's fields.
    RVXRect& operator=(const RVXRect& other);
    RVXRect& operator=(const GR_RECT& other);

    // Sets this rectangle to the intersection of a and b, (0, 0, 0, 0) when
    // they do not meet.
    void IntersectRect(const GR_RECT& a, const GR_RECT& b);
    RVXRect IntersectRect(const RVXRect& other) const;
    RVXRect operator/(const RVXRect& other) const { return IntersectRect(other); }
    bool operator==(const GR_RECT& other) const;
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }

    static const RVXRect null;       // (0, 0, 0, 0): the answer of a failed lookup
    static const RVXRect invisible;  // (-1, -1, 1, 1)

    int& m_left;
    int& m_top;
    int& m_width;
    int& m_height;
};
