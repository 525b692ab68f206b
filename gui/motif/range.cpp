// Range: corner and size bookkeeping, intersection and point tests.
#include "gui/motif/range.h"

#include <algorithm>
#include <cstdio>

// Keeps a rectangle's corners and its size consistent. setXYXY sorts the corners and derives the
// size, while setXYWH derives the far corner from the size. Code that writes the public fields
// directly must call the matching adjust method afterwards, because the tests read both.
Range::Range() : x1(0), y1(0), x2(0), y2(0), width(0), height(0) {}

Range::Range(int xa, int ya, int xb, int yb) : Range() { setXYXY(xa, ya, xb, yb); }

void Range::setXYXY(int xa, int ya, int xb, int yb)
{
    x1 = std::min(xa, xb);
    x2 = std::max(xa, xb);
    y1 = std::min(ya, yb);
    y2 = std::max(ya, yb);
    adjustWidthHeight();
}

void Range::setXYWH(int x, int y, int w, int h)
{
    x1 = x;
    y1 = y;
    width = w;
    height = h;
    adjustEnd();
}

void Range::adjustWidthHeight()
{
    // Both corners belong to the range, so 3 to 5 is 3 pixels wide.
    width = x2 - x1 + 1;
    height = y2 - y1 + 1;
}

void Range::adjustEnd()
{
    x2 = x1 + width - 1;
    y2 = y1 + height - 1;
}

void Range::setEmpty() { width = height = 0; }

bool Range::isEmpty() const { return width < 1 || height < 1; }

bool Range::hasIntersection(const Range& o) const
{
    // Needed because setEmpty leaves the corners in place, and they could still match.
    if (width == 0 || height == 0 || o.width == 0 || o.height == 0) return false;
    // Two spans overlap when either one starts inside the other: 2..5 and 5..9 share pixel 5.
    bool xs = (o.x1 >= x1 && o.x1 <= x2) || (x1 >= o.x1 && x1 <= o.x2);
    bool ys = (o.y1 >= y1 && o.y1 <= y2) || (y1 >= o.y1 && y1 <= o.y2);
    return xs && ys;
}

bool Range::hasCoordinates(int x, int y) const
{
    if (width == 0 || height == 0) return false;
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

void Range::print() const
{
    fprintf(stderr, "range (%d/%d) - (%d/%d)  w=%d h=%d\n", x1, y1, x2, y2, width, height);
}
