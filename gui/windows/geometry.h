// Window geometry in thousandths of the screen: the conversions both ways
// and the bounds a remembered size or place is held to.
#pragma once

constexpr int GEO_MIN_SIZE = 20;   // pixels: a remembered size is at least this
constexpr int GEO_MIN_POS  = 1;    // pixels: a remembered place is at least this

// Pixels to thousandths of screen (rounded); unchanged without a screen.
int geoToPermille(int pixels, int screen);
// Thousandths to pixels (rounded), at least minimum, at most the screen.
int geoFromPermille(int permille, int screen, int minimum);
