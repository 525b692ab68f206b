// Range: a rectangle of pixels with inclusive corners, as every cell draw
// function receives it; empty when its width or height is below 1.
#pragma once
#include "gui/motif/memalloc.h"

class Range : public MemObject {
public:
    int x1, y1;          // top-left corner, inclusive
    int x2, y2;          // bottom-right corner, inclusive
    int width, height;

    Range();
    Range(int xa, int ya, int xb, int yb);   // corners in any order
    ~Range() {}

    void setXYXY(int xa, int ya, int xb, int yb);
    void setXYWH(int x, int y, int w, int h);
    void adjustWidthHeight();   // size from the corners
    void adjustEnd();           // bottom-right corner from the size
    void setEmpty();            // size 0; the corners stay
    bool isEmpty() const;
    bool hasIntersection(const Range& other) const;
    bool hasCoordinates(int x, int y) const;
    void print() const;         // one line on standard error
};
