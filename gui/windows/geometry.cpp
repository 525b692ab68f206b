// Thousandths of the screen to pixels and back.
#include "gui/windows/geometry.h"

int geoToPermille(int pixels, int screen)
{
    if (screen <= 0) return pixels;
    return int(double(pixels) * 1000.0 / screen + 0.5);
}

int geoFromPermille(int permille, int screen, int minimum)
{
    if (screen <= 0) return permille < minimum ? minimum : permille;
    int px = int(double(permille) * screen / 1000.0 + 0.5);
    // The screen bound is applied after the minimum and so wins over it: with screen 10 and
    // minimum 20 the result is 10.
    if (px < minimum) px = minimum;
    if (px > screen) px = screen;
    return px;
}
