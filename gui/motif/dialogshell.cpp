// Dialog shells: construction of the form dialog with its three parts,
// showing and hiding, titles, sizes and teardown.
#include "gui/motif/dialogshell.h"
#include "gui/motif/bubble.h"
#include "gui/motif/iconutil.h"
#include "gui/motif/motmess.h"

#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Protocols.h>
#include <Xm/Separator.h>

// Builds a form dialog with a work area above a separator above an action area, then shows, hides,
// titles, sizes and destroys it. Both constructors only choose the parent widget and leave the
// rest to build, which makes no widget at all when there is no parent. _widget is the form, while
// shell() is its parent, the window that carries the title, the icon, the minimum size and the
// place on screen. The destructor leaves the application's shell list, frees what the shell owns
// and last destroys the shell with the form in it.
MotifFrameOffset MotifDialogShell::resizableOffset = {0, 0, 0};
MotifFrameOffset MotifDialogShell::fixedOffset = {0, 0, 0};

namespace {
constexpr int MIN_SIZE_PERCENT = 30;
constexpr int MIN_SIZE_NO_APP = 200;

void attachForm(Widget w, const char* side) { XtVaSetValues(w, side, XmATTACH_FORM, nullptr); }
}  // namespace

// Every pointer and counter is set before the test for a parent, so that the destructor meets only
// nulls and a zero capacity when no dialog was made. After that the order is form, parts,
// attachments, managing, registration and minimum size.
void MotifDialogShell::build(Widget parentWidget, char orientation, bool widgetParent)
{
    activeBubble = nullptr;
    bubbleEnabled = 1;
    actionAreaP = nullptr;
    deleteFunction = nullptr;
    separatorP = nullptr;
    controlAreaP = nullptr;
    deleteData = nullptr;
    managed = 0;
    iconPixmap = 0;
    mapHandlerInstalled = 0;
    fixedSize = 0;
    requestedX = requestedY = 0;
    bubbleElements = nullptr;
    bubbleCapacity = 0;
    if (!parentWidget) return;

    const char* name = _name ? _name : widgetParent ? "Dialog Shell" : "DialogShell";
    Arg args[1];
    int n = 0;
    if (widgetParent) { XtSetArg(args[n], XmNmappedWhenManaged, False); ++n; }
    Widget form = XmCreateFormDialog(parentWidget, (char*)name, args, n);
    setWidget(form);
    // Managing the form at the end of build would put the dialog on screen at once, so the shell
    // under a bare widget is told not to map itself. This kind also gets no title from its name
    // here.
    if (widgetParent) XtVaSetValues(shell(), XmNmappedWhenManaged, False, nullptr);
    else if (_name) setTitel(_name);

    if (widgetParent)
        controlAreaP = new ("MotifDialogShell", "MotifLineForm", "work area") MotifLineForm(this, "workarea", 0);
    else
        controlAreaP = new ("MotifDialogShell", "MotifLineForm", "work area") MotifLineForm(this, "workarea", orientation, 0);
    separatorP = new ("MotifDialogShell", "MotifSeparator", "separator") MotifSeparator(this, "separator", 'C', 'S', 0);
    actionAreaP = new ("MotifDialogShell", "MotifDialogBoxActionArea", "action area")
        MotifDialogBoxActionArea(this, "actionarea");

    // Each part may be null after a failed allocation, so the widgets are fetched once and tested
    // one by one below.
    Widget work = controlAreaP ? controlAreaP->_widget : nullptr;
    Widget sep = separatorP ? separatorP->_widget : nullptr;
    Widget area = actionAreaP ? actionAreaP->_widget : nullptr;
    // The layout is chained from the bottom up: the action area sits on the form's lower edge, the
    // separator on the action area, and the work area on the separator. Only the work area is also
    // attached at the top, so it takes up the extra height when the dialog grows. A missing part
    // is replaced by the form's edge.
    if (area) {
        attachForm(area, XmNbottomAttachment);
        attachForm(area, XmNleftAttachment);
        attachForm(area, XmNrightAttachment);
    }
    if (sep) {
        if (area) XtVaSetValues(sep, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, area, nullptr);
        else attachForm(sep, XmNbottomAttachment);
        attachForm(sep, XmNleftAttachment);
        attachForm(sep, XmNrightAttachment);
    }
    if (work) {
        if (sep) XtVaSetValues(work, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, sep, nullptr);
        else attachForm(work, XmNbottomAttachment);
        attachForm(work, XmNtopAttachment);
        attachForm(work, XmNleftAttachment);
        attachForm(work, XmNrightAttachment);
    }

    if (widgetParent) {
        if (separatorP) separatorP->manage();
        XtManageChild(form);
    } else {
        if (controlAreaP) {
            controlAreaP->manage();
            controlAreaP->setResizePolicy(1);
        }
        if (separatorP) separatorP->manage();
        if (actionAreaP) actionAreaP->manage();
    }
    addDeleteFunction();
    if (application) application->addShell(this);
    // The lower limit is a share of the screen in whole pixels: 1280 by 1024 gives 384 by 307, as
    // 307.2 is cut off. Without a screen to ask, a fixed square is used.
    if (application && application->screen)
        setMinimalSize(WidthOfScreen(application->screen) * MIN_SIZE_PERCENT / 100,
                       HeightOfScreen(application->screen) * MIN_SIZE_PERCENT / 100);
    else
        setMinimalSize(MIN_SIZE_NO_APP, MIN_SIZE_NO_APP);
    bubbleElements = new ("MotifDialogShell", "MotifBubbleElement *", "bubbles") MotifBubbleElement*[BUBBLE_INITIAL];
    // The capacity is raised only when the array exists, because the destructor loops up to it
    // without testing the pointer.
    if (bubbleElements) bubbleCapacity = BUBBLE_INITIAL;
}

MotifDialogShell::MotifDialogShell(MotifComponent* parent, const char* name, MotifApplication* app, char orientation)
    : MotifComponent(name), application(app)
{
    // A parent that has no widget yet is treated like a missing one: the application's top-level
    // widget takes its place.
    Widget p = parent && parent->_widget ? parent->_widget : app ? app->toplevelWidget : nullptr;
    build(p, orientation, false);
}

MotifDialogShell::MotifDialogShell(Widget parent, const char* name, MotifApplication* app)
    : MotifComponent(name), application(app)
{
    build(parent, ' ', true);
}

MotifDialogShell::~MotifDialogShell()
{
    // The handler holds this object as client data, so it goes before anything is torn down. The
    // toolkit finds it only by the same function and client data as at registration.
    if (mapHandlerInstalled && shell()) XtRemoveEventHandler(shell(), StructureNotifyMask, False, map_cb, this);
    mapHandlerInstalled = 0;
    if (application) application->removeShell(this);
    if (_widget) unmanage();
    // The bubble on display is closed while its element still exists; the loop below deletes the
    // elements.
    if (activeBubble) activeBubble->deactivate();
    bubbleEnabled = 0;
    for (int i = 0; i < bubbleCapacity; ++i) delete bubbleElements[i];
    delete[] bubbleElements;
    bubbleElements = nullptr;
    bubbleCapacity = 0;
    delete actionAreaP;
    delete separatorP;
    delete controlAreaP;
    actionAreaP = nullptr;
    separatorP = nullptr;
    controlAreaP = nullptr;
    // The shell must drop the pixmap before it is freed, and the display is taken from _widget, so
    // this has to come before the shell is destroyed.
    if (iconPixmap && shell()) {
        XtVaSetValues(shell(), XmNiconPixmap, None, nullptr);
        XFreePixmap(XtDisplay(_widget), iconPixmap);
    }
    iconPixmap = 0;
    // The dialog shell was made for this component alone: it goes with the form.
    if (_widget) XtDestroyWidget(shell());
    _widget = nullptr;
}

// With no buttons, the action area and the separator are unmanaged and the work area is attached
// to the form's lower edge instead of the separator. One button is enough to keep the normal
// layout.
void MotifDialogShell::hideEmptyActionArea()
{
    if (!actionAreaP || actionAreaP->getButtonCount() > 0) return;
    if (actionAreaP->_widget) actionAreaP->unmanage();
    if (separatorP && separatorP->_widget) {
        separatorP->unmanage();
        XtVaSetValues(separatorP->_widget, XmNseparatorType, XmNO_LINE, nullptr);
    }
    if (controlAreaP && controlAreaP->_widget) attachForm(controlAreaP->_widget, XmNbottomAttachment);
}

void MotifDialogShell::manage()
{
    if (!_widget) return;
    // Buttons are added after construction, so whether the action area is empty can only be judged
    // when the dialog is shown.
    hideEmptyActionArea();
    managed = 1;
    XtManageChild(_widget);
}

void MotifDialogShell::unmanage() { XtUnmanageChild(_widget); }

void MotifDialogShell::map()
{
    // The shell's window is mapped, not the form's as the inherited version would do; before the
    // shell is realised nothing happens.
    Widget s = shell();
    if (s && XtWindow(s)) XMapWindow(XtDisplay(s), XtWindow(s));
}

void MotifDialogShell::unmap()
{
    Widget s = shell();
    if (s && XtWindow(s)) XUnmapWindow(XtDisplay(s), XtWindow(s));
}

void MotifDialogShell::setTitel(const char* text)
{
    if (shell()) XtVaSetValues(shell(), XmNtitle, (char*)(text ? text : ""), nullptr);
}

void MotifDialogShell::setTitel(int message) { setTitel(MotifMessage(message)); }

void MotifDialogShell::setApplicationModal()
{
    if (_widget) XtVaSetValues(_widget, XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL, nullptr);
}

void MotifDialogShell::setShellIcon(const char* iconName)
{
    if (!application || !shell()) return;
    // The old icon is detached and freed first, so if the new one cannot be made the shell is left
    // without an icon.
    if (iconPixmap) {
        XtVaSetValues(shell(), XmNiconPixmap, None, nullptr);
        XFreePixmap(application->display, iconPixmap);
        iconPixmap = 0;
    }
    Pixmap p = MotUtilIconToPixmap(iconName, application, application->screenBitsize, nullptr, nullptr);
    if (!p) return;
    XtVaSetValues(shell(), XmNiconPixmap, p, nullptr);
    iconPixmap = p;
}

void MotifDialogShell::setMinimalSize(int width, int height)
{
    // A width or height of 0 or less leaves that limit as it was, so one can be changed alone.
    if (!shell()) return;
    if (width > 0) XtVaSetValues(shell(), XmNminWidth, width, nullptr);
    if (height > 0) XtVaSetValues(shell(), XmNminHeight, height, nullptr);
}

void MotifDialogShell::setPosition(int x, int y, int width, int height)
{
    if (!shell()) return;
    // Place and size go to the shell only when both coordinates are 0 or more. For -1, 50, 300,
    // 200 the place is ignored and the form is sized to 300 by 200; for 10, 20, 0, 200 the shell
    // moves and keeps its size.
    if (x >= 0 && y >= 0) {
        XtVaSetValues(shell(), XmNx, (Position)x, XmNy, (Position)y, nullptr);
        if (width > 0 && height > 0)
            XtVaSetValues(shell(), XmNwidth, (Dimension)width, XmNheight, (Dimension)height, nullptr);
    } else if (width > 0 && height > 0) {
        XtVaSetValues(_widget, XmNwidth, (Dimension)width, XmNheight, (Dimension)height, nullptr);
    }
}

void MotifDialogShell::getPosition(int* x, int* y, int* width, int* height)
{
    // Without a shell the caller receives zeros, and null pointers are skipped.
    Position px = 0, py = 0;
    Dimension w = 0, h = 0;
    if (shell()) XtVaGetValues(shell(), XmNx, &px, XmNy, &py, XmNwidth, &w, XmNheight, &h, nullptr);
    if (x) *x = px;
    if (y) *y = py;
    if (width) *width = w;
    if (height) *height = h;
}

void MotifDialogShell::manageHidden()
{
    // The resource must be set before managing, which would otherwise bring the window up.
    if (shell()) XtVaSetValues(shell(), XmNmappedWhenManaged, False, nullptr);
    manage();
}
