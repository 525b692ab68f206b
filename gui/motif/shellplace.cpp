// Placing a dialog shell: the tree laid out unseen, the request corrected
// by the window manager's frame offset, and the offset measured once the
// shell is shown and kept in the settings store.
#include "gui/motif/dialogshell.h"
#include "gui/motif/settings.h"

void MotifDialogShell::manageAt(int x, int y, int width, int height)
{
    Widget s = shell();
    if (!s) return;
    hideEmptyActionArea();
    bool place = x >= 0 && y >= 0;
    if (place) {
        if (x < 1) x = 1;
        if (y < 1) y = 1;
    }
    // Realised and laid out without being seen.
    XtVaSetValues(s, XmNmappedWhenManaged, False, nullptr);
    manage();
    unmanage();
    XtVaSetValues(s, XmNmappedWhenManaged, True, nullptr);
    XtVaSetValues(s, XmNmappedWhenManaged, False, nullptr);
    manage();

    MotifFrameOffset& record = offsetRecord();
    if (place) {
        if (record.state) {
            x -= record.x;
            y -= record.y;
        } else {
            int ox = 0, oy = 0;
            if (MotifSettingsReadInt(application, offsetKeyX(), &ox) && MotifSettingsReadInt(application, offsetKeyY(), &oy)
                && ox >= 0 && oy >= 0) {
                x -= ox;
                y -= oy;
            }
        }
    }
    setPosition(place ? x : -1, place ? y : -1, width, height);
    if (XtWindow(s)) XMapWindow(XtDisplay(s), XtWindow(s));
    XtVaSetValues(s, XmNmappedWhenManaged, True, nullptr);

    if (place && !record.state && !mapHandlerInstalled) {
        requestedX = x;
        requestedY = y;
        mapHandlerInstalled = 1;
        // The shell's own map or move: a reparenting window manager shows
        // the window only after it is in its frame.
        XtAddEventHandler(s, StructureNotifyMask, False, map_cb, this);
    }
    managed = 1;
}

void MotifDialogShell::map_cb(Widget w, XtPointer client, XEvent* event, Boolean* more)
{
    if (more) *more = True;
    if (!client || !event || (event->type != MapNotify && event->type != ConfigureNotify)) return;
    XWindowAttributes wa;
    if (!XtWindow(w) || !XGetWindowAttributes(XtDisplay(w), XtWindow(w), &wa) || wa.map_state != IsViewable) return;
    static_cast<MotifDialogShell*>(client)->MapCB();
}

// The shell window's place on the screen, read from the server: under a
// reparenting window manager that is the frame's place plus its border.
void MotifDialogShell::MapCB()
{
    if (!mapHandlerInstalled) return;
    MotifFrameOffset& record = offsetRecord();
    Widget s = shell();
    if (!record.state && s && XtWindow(s)) {
        Window child;
        int ax = 0, ay = 0;
        XTranslateCoordinates(XtDisplay(s), XtWindow(s), RootWindowOfScreen(XtScreen(s)), 0, 0, &ax, &ay, &child);
        if (requestedX > 0 && requestedY > 0 && ax > requestedX && ay > requestedY) {
            int ox = ax - requestedX, oy = ay - requestedY;
            if (ox < OFFSET_LIMIT && oy < OFFSET_LIMIT) {
                record.x = ox;
                record.y = oy;
                record.state = 1;
                MotifSettingsWriteInt(application, offsetKeyX(), ox);
                MotifSettingsWriteInt(application, offsetKeyY(), oy);
            }
        }
        // Not in its frame's final place yet: a later move tells.
        if (!record.state) return;
    }
    if (s) XtRemoveEventHandler(s, StructureNotifyMask, False, map_cb, this);
    mapHandlerInstalled = 0;
}
