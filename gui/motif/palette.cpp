// The palette: visual and colormap choice, mask shifts for true colour, and
// cell allocation for indexed colour.
#include "gui/motif/palette.h"

#include <X11/Xutil.h>

// Holds the fixed colour table, chooses X visuals and colormaps, and turns 8-bit colours into
// pixels in one of two ways. For a true-colour visual, truePixel packs the three components by the
// visual's masks, with shifts from getShift, and allocates nothing. For an indexed visual,
// allocColors obtains a pixel for each index and notes in kinds how it got it; releaseColors needs
// those same pixels and kinds to undo the work. Both loops start at PALETTE_FIRST, so entries 0
// and 1 are left to the caller.
const unsigned char standard_colors[PALETTE_SIZE][3] = {
    {255, 0, 0},     {0, 255, 0},                           // unused
    {0, 0, 0},       {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
    {0, 0, 255},     {0, 255, 255},   {255, 0, 255}, {255, 255, 0},
    {80, 80, 80},    {128, 128, 128}, {170, 170, 170},
    {255, 128, 128}, {128, 255, 128}, {128, 128, 255}, {128, 255, 255},
    {255, 255, 128}, {255, 128, 255}, {0, 0, 128},
};

namespace {

// First visual of the screen matching the template whose class is one of
// the wanted ones, in the order of classes given.
Visual* findVisual(Display* display, int screen, int depth, const int* classes, int nclasses)
{
    XVisualInfo tmpl{};
    tmpl.screen = screen;
    tmpl.depth = depth;
    int n = 0;
    XVisualInfo* list = XGetVisualInfo(display, VisualScreenMask | VisualDepthMask, &tmpl, &n);
    Visual* found = nullptr;
    // Classes form the outer loop, so an earlier wanted class wins even when the server lists a
    // later one first. Without a match found stays null.
    for (int c = 0; c < nclasses && !found; ++c)
        for (int i = 0; i < n && !found; ++i)
            if (list[i].c_class == classes[c]) found = list[i].visual;
    // Only the list is freed; the Visual it pointed to belongs to the display and stays valid.
    if (list) XFree(list);
    return found;
}

// A negative shift means a move to the right, because C++ does not define shifting by a negative
// count.
unsigned long shifted(unsigned long value, int shift)
{
    return shift >= 0 ? value << shift : value >> -shift;
}

}  // namespace

int GetMaxDepth(Display* display, int screen)
{
    static const int classes[] = {PseudoColor, TrueColor, DirectColor};
    return findVisual(display, screen, 24, classes, 3) ? 24 : 8;
}

int is24BitPossible(Display* display, int screen)
{
    // Any default depth above 8 is enough, 16 for example, so a result of 1 does not promise a
    // depth of 24.
    if (DefaultDepth(display, screen) > 8) return 1;
    return GetMaxDepth(display, screen) == 24;
}

// Searches at the default depth, not at 24. A null result must not reach GetTrueColorXMap, which
// reads the visual's class.
Visual* GetTrueColorVisual(Display* display, int screen)
{
    static const int classes[] = {TrueColor, DirectColor};
    return findVisual(display, screen, DefaultDepth(display, screen), classes, 2);
}

Colormap GetTrueColorXMap(Display* display, int screen, Visual* visual)
{
    Colormap map = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
    // A TrueColor map has fixed ramps, but a DirectColor map starts without defined entries, so
    // greys are allocated in it. The first refusal ends the ramp and the map is still returned.
    if (visual->c_class == DirectColor) {
        for (int i = 0; i < 256; ++i) {
            XColor grey{};
            grey.red = grey.green = grey.blue = (unsigned short)(i * 256);
            grey.flags = DoRed | DoGreen | DoBlue;
            if (!XAllocColor(display, map, &grey)) break;
        }
    }
    return map;
}

// Finds the shift that brings bit 7 of a component to the top bit of its mask. For 0xF800, 11
// trailing zeros leave 0x1F, which takes three steps to reach 0x80, giving 8; for 0x1F the result
// is -3.
int getShift(unsigned long mask)
{
    // A zero mask has no lowest bit to count and would keep the loop below running forever.
    if (mask == 0) return 0;
    int s = __builtin_ctzl(mask);
    if (s > 32) s = 32;
    unsigned long m = mask >> s;
    while (!(m & 0x80)) {
        m <<= 1;
        --s;
    }
    return s;
}

unsigned long truePixel(const unsigned char rgb[3], unsigned long redMask,
                        unsigned long greenMask, unsigned long blueMask)
{
    // Masking drops the low bits the visual has no room for. With masks 0xF800, 0x07E0 and 0x001F
    // the shifts are 8, 3 and -3, so {255, 128, 128} becomes 0xF800 | 0x0400 | 0x0010 = 0xFC10.
    return (shifted(rgb[0], getShift(redMask)) & redMask)
         | (shifted(rgb[1], getShift(greenMask)) & greenMask)
         | (shifted(rgb[2], getShift(blueMask)) & blueMask);
}

Visual* GetIndexColorVisual(Display* display, int screen)
{
    static const int classes[] = {PseudoColor, TrueColor};
    return findVisual(display, screen, 8, classes, 2);
}

void allocColors(Display* display, Colormap colormap, int count, unsigned long* pixels,
                 const unsigned char (*rgb)[3], unsigned char* kinds)
{
    int screen = DefaultScreen(display);
    bool cellsLeft = true;
    for (int i = PALETTE_FIRST; i < count; ++i) {
        XColor c{};
        c.red = (unsigned short)(rgb[i][0] * 256);
        c.green = (unsigned short)(rgb[i][1] * 256);
        c.blue = (unsigned short)(rgb[i][2] * 256);
        c.flags = DoRed | DoGreen | DoBlue;
        unsigned long pixel = 0;
        // Cells are requested one at a time, so the first indices still get their own when the map
        // cannot supply all of them. After one refusal cellsLeft stops further requests.
        if (cellsLeft && XAllocColorCells(display, colormap, False, nullptr, 0, &pixel, 1)) {
            c.pixel = pixel;
            XStoreColor(display, colormap, &c);
            pixels[i] = pixel;
            kinds[i] = CELL_READ_WRITE;
            continue;
        }
        cellsLeft = false;
        if (XAllocColor(display, colormap, &c)) {
            pixels[i] = c.pixel;
            kinds[i] = CELL_SHARED;
            continue;
        }
        // The limit is 384, the sum of a middle grey: {255, 128, 128} adds up to 511 and becomes
        // white, {80, 80, 80} to 240 and becomes black.
        int brightness = rgb[i][0] + rgb[i][1] + rgb[i][2];
        pixels[i] = brightness >= 3 * 128 ? WhitePixel(display, screen) : BlackPixel(display, screen);
        kinds[i] = CELL_NONE;
    }
}

void releaseColors(Display* display, Colormap colormap, int count, unsigned long* pixels,
                   const unsigned char* kinds)
{
    for (int i = PALETTE_FIRST; i < count; ++i) {
        if (kinds[i] == CELL_NONE) continue;
        // Only a read-write cell may be stored into; the X server rejects a store into a shared
        // one.
        if (kinds[i] == CELL_READ_WRITE) {
            XColor black{};
            black.pixel = pixels[i];
            black.flags = DoRed | DoGreen | DoBlue;
            XStoreColor(display, colormap, &black);
        }
        XFreeColors(display, colormap, &pixels[i], 1, 0);
    }
}
