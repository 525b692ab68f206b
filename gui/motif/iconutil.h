// Named icons as pixmaps in the application's palette: the forwarders the
// components use instead of handling icons themselves.
#pragma once
#include "gui/motif/application.h"
#include "gui/motif/icon.h"

// The icon at its own size on the application's root window; 0 without an
// application. The pixel table follows the depth asked for: the indexed
// table up to 8 bits, the true-colour table above.
Pixmap MotUtilIconToPixmap(const char* name, MotifApplication* app, int depth, int* w, int* h);
// The same fitted into a box by the mode.
Pixmap MotUtilIconToPixmap(const char* name, MotifApplication* app, int depth, int width, int height,
                           MotifIconConvertMode_t mode, int* w, int* h, char flag, unsigned long background);
