/*
 * Implements RVXRect, whose reference views m_left, m_top, m_width and m_height alias the GR_RECT
 * fields of the same object. Every constructor goes through the four-int one, so each object binds
 * its views to its own fields, and assignment copies only the four values.
 */
#include "rvx_rect.h"

#include <algorithm>

const RVXRect RVXRect::null(0, 0, 0, 0);
const RVXRect RVXRect::invisible(-1, -1, 1, 1);

RVXRect::RVXRect(int px, int py, int pw, int ph)
    : GR_RECT {px, py, pw, ph}, m_left(x), m_top(y), m_width(width), m_height(height)
{
}

RVXRect::RVXRect(const GR_RECT& rect) : RVXRect(rect.x, rect.y, rect.width, rect.height) {}

RVXRect::RVXRect(const RVXRect& other) : RVXRect(other.x, other.y, other.width, other.height) {}

RVXRect& RVXRect::operator=(const RVXRect& other)
{
    x = other.x;
    y = other.y;
    width = other.width;
    height = other.height;
    return *this;
}

RVXRect& RVXRect::operator=(const GR_RECT& other)
{
    x = other.x;
    y = other.y;
    width = other.width;
    height = other.height;
    return *this;
}

void RVXRect::IntersectRect(const GR_RECT& a, const GR_RECT& b)
{
    // Right and bottom edges are inclusive and computed in long so x + width cannot overflow int.
    // Example: a = (0, 0, 10, 10) and b = (5, 5, 10, 10) give aRight 9, bRight 14, x 5 and width 9
    // - 5 + 1 = 5.
    long aRight = static_cast<long>(a.x) + a.width - 1, aBottom = static_cast<long>(a.y) + a.height - 1;
    long bRight = static_cast<long>(b.x) + b.width - 1, bBottom = static_cast<long>(b.y) + b.height - 1;
    if (a.x > bRight || aRight < b.x || a.y > bBottom || aBottom < b.y) {
        x = y = width = height = 0;
        return;
    }
    int nx = std::max(a.x, b.x), ny = std::max(a.y, b.y);
    width = static_cast<int>(std::min(aRight, bRight) - nx + 1);
    height = static_cast<int>(std::min(aBottom, bBottom) - ny + 1);
    x = nx;
    y = ny;
}

RVXRect RVXRect::IntersectRect(const RVXRect& other) const
{
    RVXRect result;
    result.IntersectRect(*this, other);
    return result;
}

bool RVXRect::operator==(const GR_RECT& other) const
{
    return x == other.x && y == other.y && width == other.width && height == other.height;
}
