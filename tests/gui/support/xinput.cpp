// XTest input, bounded waits and widget readers for the GUI tests.
#include "tests/gui/support/xinput.h"
#include "tests/gui/support/xharness.h"

#include <X11/IntrinsicP.h>
#include <X11/extensions/XTest.h>
#include <Xm/Label.h>
#include <time.h>
#include <unistd.h>

namespace {

// Drives widgets with XTest pointer, button and key events and reads back their place, text and
// children. The waits share one loop, which syncs with the server, dispatches what the toolkit has
// pending and asks a predicate until it holds or a monotonic deadline passes. Synthetic input is
// followed by a pump, so that its handlers can run before the next step. A click is built from the
// widget's place on the root window, a move, a press and a release.
long nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

void zqxPumpFor(MotifApplication* app, int ms)
{
    zqxWaitFor(app, ms, [] { return false; });
}

bool zqxWaitFor(MotifApplication* app, int ms, const std::function<bool()>& done)
{
    // XSync in the loop makes the server handle earlier requests, so their events are queued
    // before the queue is emptied. The predicate may be asked twice in the last round and must
    // bear that; with ms at 0 one round still runs.
    long end = nowMs() + ms;
    for (;;) {
        XSync(app->display, False);
        while (XtAppPending(app->appContext)) XtAppProcessEvent(app->appContext, XtIMAll);
        if (done()) return true;
        if (nowMs() >= end) return done();
        usleep(2000);
    }
}

bool zqxIsViewable(Display* display, Window window)
{
    XWindowAttributes wa;
    return window && XGetWindowAttributes(display, window, &wa) && wa.map_state == IsViewable;
}

bool zqxWaitViewable(MotifApplication* app, Widget w, int ms)
{
    return zqxWaitFor(app, ms, [&] { return XtIsRealized(w) && zqxIsViewable(app->display, XtWindow(w)); });
}

bool zqxWaitPosted(MotifApplication* app, Widget entry, int ms)
{
    if (!zqxWaitViewable(app, entry, ms)) return false;
    zqxPumpFor(app, 300);
    return true;
}

// A gadget has no window: its place adds to that of the widget holding it.
void zqxRootGeometry(Widget w, int* x, int* y, int* width, int* height)
{
    int gx = 0, gy = 0;
    Widget windowed = w;
    // Sums offsets up to the first real widget, whose window can be placed on the root. A gadget
    // at (5, 3) in a widget at root (100, 50) gives (105, 53).
    while (windowed && !XtIsWidget(windowed)) {
        Position px = 0, py = 0;
        XtVaGetValues(windowed, XmNx, &px, XmNy, &py, nullptr);
        gx += px;
        gy += py;
        windowed = XtParent(windowed);
    }
    Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(XtDisplayOfObject(w), XtWindow(windowed), DefaultRootWindow(XtDisplayOfObject(w)), 0, 0, &rx, &ry, &child);
    rx += gx;
    ry += gy;
    Dimension wd = 0, ht = 0;
    XtVaGetValues(w, XmNwidth, &wd, XmNheight, &ht, nullptr);
    if (x) *x = rx;
    if (y) *y = ry;
    if (width) *width = wd;
    if (height) *height = ht;
}

void zqxMoveToRoot(MotifApplication* app, int x, int y)
{
    XTestFakeMotionEvent(app->display, -1, x, y, CurrentTime);
    zqxPump(app);
}

void zqxMoveTo(MotifApplication* app, Widget w, int dx, int dy)
{
    int x, y, wd, ht;
    zqxRootGeometry(w, &x, &y, &wd, &ht);
    // A negative offset means the middle: for a widget 40 wide, dx = -1 moves to x + 20.
    zqxMoveToRoot(app, x + (dx < 0 ? wd / 2 : dx), y + (dy < 0 ? ht / 2 : dy));
}

void zqxButton(MotifApplication* app, unsigned button, bool press)
{
    XTestFakeButtonEvent(app->display, button, press ? True : False, CurrentTime);
    zqxPump(app);
}

void zqxClick(MotifApplication* app, Widget w)
{
    zqxMoveTo(app, w);
    zqxButton(app, 1, true);
    zqxButton(app, 1, false);
}

void zqxKey(MotifApplication* app, KeySym key, KeySym modifier)
{
    Display* d = app->display;
    KeyCode mod = modifier != NoSymbol ? XKeysymToKeycode(d, modifier) : 0;
    KeyCode code = XKeysymToKeycode(d, key);
    // The modifier goes down before the key and up after it, since the modifier state is taken at
    // the key press. A code of 0 means no modifier.
    if (mod) XTestFakeKeyEvent(d, mod, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (mod) XTestFakeKeyEvent(d, mod, False, CurrentTime);
    zqxPump(app);
}

void zqxFocus(MotifApplication* app, Widget w)
{
    Widget s = w;
    while (s && !XtIsShell(s)) s = XtParent(s);
    // Two focuses are set in turn: the server sends keys to the shell's window, and Motif directs
    // them to the widget. The pump between them lets the shell handle its focus event before Motif
    // is asked to traverse.
    if (s && XtWindow(s)) XSetInputFocus(app->display, XtWindow(s), RevertToParent, CurrentTime);
    zqxPump(app);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    zqxPump(app);
}

std::string zqxLabelText(Widget w)
{
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    if (!s) return "";
    char* text = (char*)XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL);
    // The label string read from the widget is a copy, so it is freed here; the text made from it
    // is freed below.
    XmStringFree(s);
    std::string out = text ? text : "";
    XtFree(text);
    return out;
}

Widget zqxFindNamed(Widget root, const std::string& name)
{
    if (!root) return nullptr;
    if (name == XtName(root)) return root;
    if (XtIsComposite(root)) {
        WidgetList children = nullptr;
        Cardinal n = 0;
        XtVaGetValues(root, XmNchildren, &children, XmNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; ++i)
            if (Widget found = zqxFindNamed(children[i], name)) return found;
    }
    if (!XtIsWidget(root)) return nullptr;   // a gadget has no popup list
    // Popup shells, such as those of menus, are not among the children and need a walk of their
    // own.
    for (Cardinal i = 0; i < root->core.num_popups; ++i)
        if (Widget found = zqxFindNamed(root->core.popup_list[i], name)) return found;
    return nullptr;
}
