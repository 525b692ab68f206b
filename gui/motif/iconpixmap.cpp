// Icons into pixmaps: points drawn in batches per colour, pixmap creation
// that survives X errors, and fitting into a box.
#include "gui/motif/icon.h"

#include <algorithm>

namespace {

// X errors during pixmap creation are caught here instead of ending the
// program in the default handler.
int pixmapErrors = 0;
// Counts the error and returns, so the client carries on. The count is the only trace createPixmap
// has of the failure.
int trapError(Display*, XErrorEvent*)
{
    ++pixmapErrors;
    return 0;
}

// XCreatePixmap hands back an id before the server has answered, so a nonzero id proves nothing.
// The second XSync forces any error to arrive while trapError is still installed, and a nonzero
// count turns the id into 0. The previous handler is put back on either outcome.
Pixmap createPixmap(Display* d, Drawable on, int w, int h, int depth)
{
    // Sides stop at 0x7FFF because PointBatch stores coordinates as short. A null display, an
    // empty size or a depth below 1 gives 0 before any X call.
    if (!d || w < 1 || h < 1 || w > 0x7FFF || h > 0x7FFF || depth < 1) return 0;
    XSync(d, False);   // earlier errors go to the handler they belong to
    XErrorHandler previous = XSetErrorHandler(trapError);
    pixmapErrors = 0;
    Pixmap p = XCreatePixmap(d, on, (unsigned)w, (unsigned)h, (unsigned)depth);
    XSync(d, False);
    XSetErrorHandler(previous);
    return pixmapErrors ? 0 : p;
}

// Runs of one colour, flushed at ICON_POINT_BATCH points or a colour change.
class PointBatch {
public:
    // The caller keeps ownership of the GC and the pixmap, and both must outlive the batch because
    // the destructor still draws with them.
    PointBatch(Display* d, Drawable p, GC gc) : d_(d), p_(p), gc_(gc) {}
    ~PointBatch() { flush(); }
    void add(int x, int y, unsigned long colour)
    {
        // Waiting points must be drawn before the foreground changes, or they would come out in
        // the new colour. The same test keeps n_ from running past the end of points_.
        if (n_ > 0 && (colour != colour_ || n_ == ICON_POINT_BATCH)) flush();
        // hasColour_ covers the first point: colour_ starts at 0, so a first colour of 0 would
        // otherwise look already set and the GC would keep whatever foreground fill left in it.
        if (!hasColour_ || colour != colour_) {
            XGCValues v;
            v.foreground = colour;
            XChangeGC(d_, gc_, GCForeground, &v);
            colour_ = colour;
            hasColour_ = true;
        }
        points_[n_].x = (short)x;
        points_[n_].y = (short)y;
        ++n_;
    }
    void flush()
    {
        if (n_) XDrawPoints(d_, p_, gc_, points_, n_, CoordModeOrigin);
        n_ = 0;
    }

private:
    Display* d_;
    Drawable p_;
    GC gc_;
    XPoint points_[ICON_POINT_BATCH];
    int n_ = 0;
    unsigned long colour_ = 0;
    bool hasColour_ = false;
};

void fill(Display* d, Pixmap p, GC gc, int w, int h, unsigned long colour)
{
    XSetForeground(d, gc, colour);
    XFillRectangle(d, p, gc, 0, 0, (unsigned)w, (unsigned)h);
}

// Gives the bit position of an 8-bit colour field from its mask: 0xFF00 gives 8, and a mask other
// than the three listed gives 24.
int fieldShift(unsigned long mask)
{
    switch (mask) {
    case 0xFF: return 0;
    case 0xFF00: return 8;
    case 0xFF0000: return 16;
    default: return 24;
    }
}

// An icon that failed to load or has no pixels is deleted and replaced by the default icon. The
// result must go back through release, not a plain delete, since it may be the default.
Icon* iconOrDefault(const char* name)
{
    Icon* icon = new ("Icon", "Icon", "load") Icon(name, 0);
    if (icon && icon->data && icon->width > 0 && icon->height > 0) return icon;
    delete icon;
    return Icon::IconLoadDefaultIcon();
}

// The default icon is recognised by its address and left alone, which relies on
// IconLoadDefaultIcon returning the same pointer on each call.
void release(Icon* icon)
{
    if (icon != Icon::IconLoadDefaultIcon()) delete icon;
}

}  // namespace

// Paints the whole pixmap in bg, then draws just the set points in fg.
Pixmap Icon::copyBitmapToPixmap(Display* d, Drawable on, unsigned long fg, unsigned long bg, int depth)
{
    Pixmap p = createPixmap(d, on, width, height, depth);
    if (!p) return 0;
    GC gc = XCreateGC(d, p, 0, nullptr);
    fill(d, p, gc, width, height, bg);
    {
        // The inner block ends the batch, whose destructor draws the last points, before XFreeGC
        // releases the GC it uses.
        PointBatch batch(d, p, gc);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (GetIconPoint(x, y)) batch.add(x, y, fg);
    }
    XFreeGC(d, gc);
    return p;
}

// Each icon point is an index into pixels. The mask with 0xFF keeps it within 0 to 255, so the
// table must hold 256 entries.
Pixmap Icon::copyIndexToPixmap(Display* d, Drawable on, int depth, const unsigned long* pixels)
{
    if (!pixels) return 0;
    Pixmap p = createPixmap(d, on, width, height, depth);
    if (!p) return 0;
    GC gc = XCreateGC(d, p, 0, nullptr);
    if (depth >= 24) fill(d, p, gc, width, height, ~0UL);
    {
        PointBatch batch(d, p, gc);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) batch.add(x, y, pixels[GetIconPoint(x, y) & 0xFF]);
    }
    XFreeGC(d, gc);
    return p;
}

// Below depth 24 the icon is reduced to two colours, fg and bg. From 24 up, pixel values are
// composed from the default visual's masks.
Pixmap Icon::copyRgbToPixmap(Display* d, Drawable on, unsigned long fg, unsigned long bg, int depth)
{
    Pixmap p = createPixmap(d, on, width, height, depth);
    if (!p) return 0;
    GC gc = XCreateGC(d, p, 0, nullptr);
    {
        PointBatch batch(d, p, gc);
        if (depth < 24) {
            fill(d, p, gc, width, height, bg);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint32_t c = GetIconPoint(x, y);
                    // A point is drawn in fg when the mean of its channels is under 128: 0x804020
                    // gives (128 + 64 + 32) / 3 = 74 and is drawn, while 0xFFFFFF gives 255 and
                    // stays bg.
                    if (((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3 < 128) batch.add(x, y, fg);
                }
        } else {
            Visual* v = DefaultVisual(d, DefaultScreen(d));
            int rs = fieldShift(v->red_mask), gs = fieldShift(v->green_mask), bs = fieldShift(v->blue_mask);
            // Compares raw pixel values, not brightness. When bg is the smaller number, each
            // channel is halved below.
            bool dim = bg < fg;
            fill(d, p, gc, width, height, ~0UL);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint32_t c = GetIconPoint(x, y);
                    unsigned long r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
                    if (dim) {
                        r /= 2;
                        g /= 2;
                        b /= 2;
                    }
                    // With masks 0xFF0000, 0xFF00 and 0xFF, the colour 0x804020 is stored
                    // unchanged, or as 0x402010 when dimmed.
                    batch.add(x, y, r << rs | g << gs | b << bs);
                }
        }
    }
    XFreeGC(d, gc);
    return p;
}

// Selects the converter by kind. An icon without data or size, or of another kind, gives 0, and
// pixels matters to indexed icons alone.
Pixmap Icon::copyToPixmap(Display* d, Drawable on, unsigned long fg, unsigned long bg, int depth,
                          const unsigned long* pixels)
{
    if (!data || width < 1 || height < 1) return 0;
    switch (kind) {
    case ICON_KIND_BITMAP: return copyBitmapToPixmap(d, on, fg, bg, depth);
    case ICON_KIND_INDEX: return copyIndexToPixmap(d, on, depth, pixels);
    case ICON_KIND_RGB: return copyRgbToPixmap(d, on, fg, bg, depth);
    default: return 0;
    }
}

// A box side of 0 or less means the icon's own side. Modes other than MotifIconKeepAspect take the
// box size as it is, and neither result falls below 1.
void calculateNewSize(int width, int height, int boxWidth, int boxHeight, int* newWidth, int* newHeight, int mode)
{
    if (boxWidth <= 0) boxWidth = width;
    if (boxHeight <= 0) boxHeight = height;
    int w = boxWidth, h = boxHeight;
    if (mode == MotifIconKeepAspect && width > 0 && height > 0) {
        // The larger ratio decides, so both sides fit: 64x32 in a 32x32 box has ratios 2 and 1,
        // giving 32x16. A ratio under 1 enlarges: 16x16 in 32x48 becomes 32x32. Rounding to
        // nearest is capped at the box.
        double r = std::max((double)width / boxWidth, (double)height / boxHeight);
        w = std::min((int)(width / r + 0.5), boxWidth);
        h = std::min((int)(height / r + 0.5), boxHeight);
    }
    *newWidth = std::max(w, 1);
    *newHeight = std::max(h, 1);
}

// Width and height are reported as 0 when no pixmap was made. They are read before release, which
// may delete the icon.
Pixmap Icon::IconServerLoadToBitmap(const char* name, Display* d, Drawable on, unsigned long fg,
                                    unsigned long bg, int depth, const unsigned long* pixels, int* width,
                                    int* height)
{
    Icon* icon = iconOrDefault(name);
    Pixmap p = icon->copyToPixmap(d, on, fg, bg, depth, pixels);
    if (width) *width = p ? icon->width : 0;
    if (height) *height = p ? icon->height : 0;
    release(icon);
    return p;
}

Pixmap Icon::IconServerLoadToSizedBitmap(const char* name, Display* d, Drawable on, unsigned long fg,
                                         unsigned long bg, int depth, int boxWidth, int boxHeight,
                                         MotifIconConvertMode_t mode, const unsigned long* pixels, int* width,
                                         int* height, char transparent, unsigned long backgroundPixel)
{
    if (width) *width = 0;
    if (height) *height = 0;
    Icon* icon = iconOrDefault(name);
    int w, h;
    calculateNewSize(icon->width, icon->height, boxWidth, boxHeight, &w, &h, mode);
    // When the size already fits, fitted is the icon itself, so it is deleted below only if it is
    // a separate scaled copy.
    Icon* fitted = (w == icon->width && h == icon->height) ? icon : icon->scaled(w, h);
    Pixmap p = 0;
    if (fitted) {
        unsigned long table[256];
        const unsigned long* use = pixels;
        // Transparency works by swapping colour 0 for the background pixel. The swap is made in a
        // local copy because the caller's table serves other icons too.
        if (fitted->kind == ICON_KIND_INDEX && transparent && pixels) {
            std::copy(pixels, pixels + 256, table);
            table[0] = backgroundPixel;
            use = table;
        }
        p = fitted->copyToPixmap(d, on, fg, bg, depth, use);
        if (fitted != icon) delete fitted;
    }
    if (p && width) *width = w;
    if (p && height) *height = h;
    release(icon);
    return p;
}
