// The window base: geometry saved on every hide, read when shown.
#include "gui/windows/basewin.h"
#include "gui/controllers/settings.h"
#include "gui/windows/geometry.h"

#include <cstdio>

// Shows windows where the user left them and stores their geometry when they are hidden. manageAt
// and manageAtPosition first set geoName, then read the values stored under it, and fall back to
// manageCentred when something is missing. unmanage calls saveGeometry, which writes four values
// under the same name. Values are converted against the screen size in both directions. Without a
// settings store nothing is read or saved.
DBaseWindow::DBaseWindow(MotifComponent* parent, const char* name) : MotifDialogShell(parent, name, nullptr, 'C') {}

DBaseWindow::DBaseWindow(MotifComponent* parent, MotifApplication* app, const char* name)
    : MotifDialogShell(parent, name, app, 'C')
{
}

DBaseWindow::~DBaseWindow() {}

namespace {

DcgBaseDataServer* storeOf(MotifApplication* app)
{
    return app ? static_cast<DcgBaseDataServer*>(app->getBaseDataServer()) : nullptr;
}

// Zero means that no screen is known; manageCentred then shows the window without placing it.
int screenWidth(MotifApplication* app) { return app && app->screen ? WidthOfScreen(app->screen) : 0; }
int screenHeight(MotifApplication* app) { return app && app->screen ? HeightOfScreen(app->screen) : 0; }

}   // namespace

bool DBaseWindow::remembered(const char* suffix, int screen, int minimum, int* out)
{
    DcgBaseDataServer* store = storeOf(application);
    // A name has at most 99 characters and the longest suffix, ".PositionX", has 10, so with the
    // terminator 110 of the 116 bytes are used.
    char key[GEO_NAME_LEN + 16];
    std::snprintf(key, sizeof key, "%s%s", geoName, suffix);
    int value = 0;
    // out is left untouched on failure, so callers may use it only after a true result.
    if (!store || !store->getInt(key, &value)) return false;
    *out = geoFromPermille(value, screen, minimum);
    return true;
}

void DBaseWindow::manageAt(const char* name)
{
    std::snprintf(geoName, sizeof geoName, "%s", name ? name : "");
    int sw = screenWidth(application), sh = screenHeight(application);
    int w, h, x, y;
    // The height is looked up only if the width was found. w and h are used only when size is
    // true, so they are not read unset; the same holds for x, y and place.
    bool size = remembered(".Width", sw, GEO_MIN_SIZE, &w) && remembered(".Height", sh, GEO_MIN_SIZE, &h);
    bool place = remembered(".PositionX", sw, GEO_MIN_POS, &x) && remembered(".PositionY", sh, GEO_MIN_POS, &y);
    // A remembered place without a size is not used here and leads to centring, whereas
    // manageAtPosition needs the place alone.
    if (size && place) MotifDialogShell::manageAt(x, y, w, h);
    else if (size) MotifDialogShell::manageAt(-1, -1, w, h);
    else manageCentred();
}

void DBaseWindow::manageAtPosition(const char* name)
{
    std::snprintf(geoName, sizeof geoName, "%s", name ? name : "");
    int sw = screenWidth(application), sh = screenHeight(application);
    int x, y;
    if (remembered(".PositionX", sw, GEO_MIN_POS, &x) && remembered(".PositionY", sh, GEO_MIN_POS, &y))
        MotifDialogShell::manageAt(x, y, -1, -1);
    else manageCentred();
}

void DBaseWindow::manageCentred()
{
    int sw = screenWidth(application), sh = screenHeight(application);
    Widget s = shell();
    if (!s || sw <= 0) {
        manage();
        return;
    }
    // Laid out unseen first, for the size the window takes.
    manageHidden();
    int x, y, w = 0, h = 0;
    getPosition(&x, &y, &w, &h);
    // The base version is called on purpose: the override would save the geometry of this unseen
    // layout as if the user had chosen it.
    MotifDialogShell::unmanage();
    // Mapping has to be on again before the final manageAt, or the shell would be managed without
    // appearing.
    XtVaSetValues(s, XmNmappedWhenManaged, True, nullptr);
    // On a 1920 by 1080 screen a window of 600 by 300 goes to x 660 and y 260, a little above the
    // middle.
    x = (sw - w) / 2;
    y = (sh - h) / 3;
    // A window larger than the screen gives negative values, which become 1 to keep its top left
    // corner in view.
    MotifDialogShell::manageAt(x > 1 ? x : 1, y > 1 ? y : 1, -1, -1);
}

void DBaseWindow::saveGeometry()
{
    DcgBaseDataServer* store = storeOf(application);
    // A window shown without a geometry name has no keys to save under, and an unrealized shell
    // has no window to measure.
    if (!geoName[0] || !store || !shell() || !XtIsRealized(shell())) return;
    int x, y, w, h;
    getPosition(&x, &y, &w, &h);
    int sw = screenWidth(application), sh = screenHeight(application);
    const struct { const char* suffix; int value; } keys[] = {
        {".Width", geoToPermille(w, sw)}, {".Height", geoToPermille(h, sh)},
        {".PositionX", geoToPermille(x, sw)}, {".PositionY", geoToPermille(y, sh)},
    };
    for (const auto& k : keys) {
        char key[GEO_NAME_LEN + 16];
        std::snprintf(key, sizeof key, "%s%s", geoName, k.suffix);
        store->setInt(key, k.value);
    }
}

void DBaseWindow::unmanage()
{
    // Saved before hiding, while the window is still in place. A second call finds the widget
    // unmanaged and does not save again.
    if (_widget && XtIsManaged(_widget)) saveGeometry();
    MotifDialogShell::unmanage();
}

void DBaseWindow::ciWindowToFront()
{
    Widget s = shell();
    // XtWindow is 0 until the shell is realized, and raising window 0 would be an X error.
    if (s && XtWindow(s)) XRaiseWindow(XtDisplay(s), XtWindow(s));
}
