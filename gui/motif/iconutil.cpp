// Forwarders from the components to the icon conversion.
#include "gui/motif/iconutil.h"

namespace {
// The depth asked for decides, not the depth of the screen. The table reaches indexed icons only;
// other kinds ignore it.
const unsigned long* tableFor(MotifApplication* app, int depth)
{
    return depth <= 8 ? app->indexPixels : app->truePixels;
}
}  // namespace

Pixmap MotUtilIconToPixmap(const char* name, MotifApplication* app, int depth, int* w, int* h)
{
    if (!app) return 0;
    // Palette index 1 supplies the foreground and index 0 the background.
    return Icon::IconServerLoadToBitmap(name, app->display, app->rootWindow, app->getPixelForIndex(1),
                                        app->getPixelForIndex(0), depth, tableFor(app, depth), w, h);
}

Pixmap MotUtilIconToPixmap(const char* name, MotifApplication* app, int depth, int width, int height,
                           MotifIconConvertMode_t mode, int* w, int* h, char flag, unsigned long background)
{
    if (!app) return 0;
    // width and height are the box, while w and h receive the size reached. A nonzero flag makes
    // colour 0 of an indexed icon appear as background.
    return Icon::IconServerLoadToSizedBitmap(name, app->display, app->rootWindow, app->getPixelForIndex(1),
                                             app->getPixelForIndex(0), depth, width, height, mode,
                                             tableFor(app, depth), w, h, flag, background);
}
