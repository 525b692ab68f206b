// The application palette: the fixed colour table, the choice of visual and
// colormap, and the palette pixels in true-colour and indexed-colour modes.
#pragma once
#include <X11/Xlib.h>

constexpr int PALETTE_SIZE  = 20;   // indices 0 and 1 take the dialog colours
constexpr int PALETTE_FIRST = 2;    // first fixed colour

// Red, green and blue of every index; 0 and 1 are placeholders.
extern const unsigned char standard_colors[PALETTE_SIZE][3];

// How an indexed-mode cell was obtained, which decides how it is released.
enum PaletteCell : unsigned char {
    CELL_NONE = 0,        // black or white of the screen: nothing to free
    CELL_READ_WRITE = 1,  // our own cell: cleared and freed
    CELL_SHARED = 2,      // nearest read-only colour: freed only
};

int     GetMaxDepth(Display* display, int screen);       // 24 or 8
int     is24BitPossible(Display* display, int screen);
Visual* GetTrueColorVisual(Display* display, int screen); // TrueColor, else DirectColor, else null
Colormap GetTrueColorXMap(Display* display, int screen, Visual* visual);
int     getShift(unsigned long mask);
Visual* GetIndexColorVisual(Display* display, int screen);
// Pixel of an 8-bit colour in a true-colour visual with these masks.
unsigned long truePixel(const unsigned char rgb[3], unsigned long redMask,
                        unsigned long greenMask, unsigned long blueMask);
// Indices 2 .. count-1: a read-write cell holding the colour; where none is
// left, the nearest read-only colour; failing that, black or white by
// brightness. kinds records which for releaseColors.
void allocColors(Display* display, Colormap colormap, int count, unsigned long* pixels,
                 const unsigned char (*rgb)[3], unsigned char* kinds);
void releaseColors(Display* display, Colormap colormap, int count, unsigned long* pixels,
                   const unsigned char* kinds);
