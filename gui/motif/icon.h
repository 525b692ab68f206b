// Icon: one decoded icon of the icon library (bitmap, indexed colour or RGB)
// with its conversion into X pixmaps, in its own size or fitted into a box,
// and its import from X bitmap and Windows bitmap files.
#pragma once
#include "gui/motif/iconlib.h"

#include <X11/Xlib.h>
#include <cstdint>

enum IconKind { ICON_KIND_NONE = 0, ICON_KIND_BITMAP = 1, ICON_KIND_INDEX = 2, ICON_KIND_RGB = 3 };

enum MotifIconConvertMode_t { MotifIconKeepAspect = 0, MotifIconStretch = 1 };

constexpr int ICON_MAX_SIDE   = 4096;            // largest width or height read
constexpr long ICON_MAX_PIXELS = 16L * 1024 * 1024;
constexpr int ICON_POINT_BATCH = 999;            // points per XDrawPoints request

// Bytes of pixel data of a kind at a size; 0 for a size outside the bounds.
long IconDataSize(int kind, int width, int height);

// The next data of the open library icon, read in order.
class IconLoad : public MemObject {
public:
    IconLibrary* handle;
    int          size;   // data bytes of the icon
    int          left;   // not yet read

    IconLoad(const char* name, int fileOnly, int* type);
    ~IconLoad();
    int32_t IconLoadGetInt();                       // 0 when fewer than 4 bytes are left
    int     IconLoadGetBytes(void* buffer, int count);   // 1, or 0 (nothing copied)
};

class Icon : public MemObject {
public:
    int32_t  width, height;
    int32_t  kind;            // IconKind
    int32_t  colorCount;      // palette entries in use (bitmap: 2)
    uint32_t palette[256];    // 0xRRGGBB; drawing uses the application's palette
    int      notOwned;        // data belongs to someone else (the default icon)
    uint8_t* data;            // rows from the top, no padding between rows

    Icon();
    Icon(int kind, int width, int height);      // data of the kind's size, zeroed
    Icon(const char* name, int fileOnly);       // from the library; size 0 when missing
    Icon(const char* name, const char* bitmapFile);   // an X bitmap file; -1 sizes without size lines
    ~Icon();

    void SetIconPoint(int x, int y, uint32_t value);   // outside the icon: ignored
    uint32_t GetIconPoint(int x, int y) const;         // outside the icon: 0
    int  IconSaveIcon(const char* name);               // 1 when written

    // Pixmaps of this icon at its size; 0 when one cannot be created.
    Pixmap copyBitmapToPixmap(Display* d, Drawable on, unsigned long fg, unsigned long bg, int depth);
    Pixmap copyIndexToPixmap(Display* d, Drawable on, int depth, const unsigned long* pixels);
    Pixmap copyRgbToPixmap(Display* d, Drawable on, unsigned long fg, unsigned long bg, int depth);
    Pixmap copyToPixmap(Display* d, Drawable on, unsigned long fg, unsigned long bg, int depth,
                        const unsigned long* pixels);
    // A new icon of the same kind at the given size, by nearest neighbour.
    Icon* scaled(int newWidth, int newHeight) const;

    // The named icon (the question mark when it is missing or empty) as a
    // pixmap of its own size; width and height reported when not null.
    static Pixmap IconServerLoadToBitmap(const char* name, Display* d, Drawable on, unsigned long fg,
                                         unsigned long bg, int depth, const unsigned long* pixels,
                                         int* width, int* height);
    // The same fitted into a box (a side of 0 or less keeps the icon's own);
    // with transparent set, indexed value 0 takes backgroundPixel.
    static Pixmap IconServerLoadToSizedBitmap(const char* name, Display* d, Drawable on, unsigned long fg,
                                              unsigned long bg, int depth, int boxWidth, int boxHeight,
                                              MotifIconConvertMode_t mode, const unsigned long* pixels,
                                              int* width, int* height, char transparent,
                                              unsigned long backgroundPixel);
    // Imports a Windows bitmap file as an indexed icon under the name; 1 when saved.
    static int AddBMPtoIcons(const char* bitmapFile, const char* name);
    static Icon* IconLoadDefaultIcon();   // the 16 x 16 question mark

    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;

private:
    void loadIconBitmap(IconLoad* load);
    void loadIconIndex(IconLoad* load);
    void loadIconRgb(IconLoad* load);
    bool takePixels(IconLoad* load, int kind, int width, int height);
    void clear();   // no data, size 0
};

// Mode 0 keeps the aspect ratio inside the box, any other fills it; a box
// side of 0 or less is the icon's own; both results at least 1.
void calculateNewSize(int width, int height, int boxWidth, int boxHeight, int* newWidth, int* newHeight,
                      int mode);
// Index 2 to 19 of the nearest fixed palette colour (first on a tie), or 0
// for pure cyan, the background.
int IconNearestPaletteIndex(int red, int green, int blue);
