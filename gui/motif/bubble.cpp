// Bubble help: the pending time-out, the bubble's override shell placed
// below the component, and the shell's record of the active element.
#include "gui/motif/bubble.h"
#include "gui/motif/dialogshell.h"

#include <X11/Shell.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>

namespace {
// Runs the life of a help bubble from pointer crossings and one time-out. Entering the widget
// calls drawTheBubble(), which starts the time-out and prepares the hidden shell; when it expires,
// TimerCallback() pops the shell up. Leaving calls hideTheBubble(), which undoes whichever stage
// was reached. Elements of one dialog shell share its activeBubble pointer, through which a newly
// entered element puts away the previous one.
constexpr int YELLOW = 9, BLACK = 2;
constexpr EventMask CROSSING = EnterWindowMask | LeaveWindowMask;
}  // namespace

MotifBubbleElement::MotifBubbleElement(MotifComponent* c, MotifDialogShell* shell, const char* t)
    : component(c), widget(c ? c->_widget : nullptr), bubbleShell(nullptr), bubbleRowColumn(nullptr), shown(0),
      timerActive(0), timer(0), dialogShell(shell), text(MemStrdup(t ? t : "", "MotifBubbleElement", "text"))
{
    // The element itself is the client data, so the destructor must remove the handler with the
    // same mask, function and pointer.
    if (widget) XtAddEventHandler(widget, CROSSING, False, enter_cb, this);
}

MotifBubbleElement::~MotifBubbleElement()
{
    // A pending time-out holds a pointer to this element and would otherwise fire after it is
    // gone.
    cancelTimer();
    if (widget) XtRemoveEventHandler(widget, CROSSING, False, enter_cb, this);
    if (bubbleShell) XtDestroyWidget(bubbleShell);
    bubbleShell = bubbleRowColumn = nullptr;
    shown = 0;
    // Cleared only if it is this element, since another one may have become active meanwhile.
    if (dialogShell && dialogShell->activeBubble == this) dialogShell->activeBubble = nullptr;
    MemFree(text, "MotifBubbleElement");
    text = nullptr;
}

void MotifBubbleElement::cancelTimer()
{
    // The id is valid only while the time-out is pending, hence the flag; timeoutfunction_CB
    // clears it when the time-out has fired.
    if (timerActive) XtRemoveTimeOut(timer);
    timerActive = 0;
    timer = 0;
}

void MotifBubbleElement::enter_cb(Widget w, XtPointer element, XEvent* event, Boolean* more)
{
    if (element) static_cast<MotifBubbleElement*>(element)->HandleEnter(w, event);
    // Lets the widget's other event handlers see the event too.
    if (more) *more = True;
}

void MotifBubbleElement::HandleEnter(Widget w, XEvent* event)
{
    if (!dialogShell || !dialogShell->bubbleEnabled || !event) return;
    if (event->type == EnterNotify) drawTheBubble(w);
    else if (event->type == LeaveNotify) hideTheBubble(w);
}

// Needs an existing bubbleShell; it also moves a bubble that is already on screen.
void MotifBubbleElement::place(int x, int y)
{
    XtVaSetValues(bubbleShell, XmNx, (Position)x, XmNy, (Position)y, nullptr);
}

void MotifBubbleElement::drawTheBubble(Widget w)
{
    if (!w) return;
    MotifApplication* app = dialogShell ? dialogShell->application : nullptr;
    // Must come before activeBubble is set below, because deactivate() clears the pointer of the
    // element it hides.
    if (dialogShell && dialogShell->activeBubble && dialogShell->activeBubble != this)
        dialogShell->activeBubble->deactivate();
    // Restarts the delay on repeated entry, so at most one time-out is pending for each element.
    cancelTimer();
    XtAppContext context = app ? app->appContext : XtWidgetToApplicationContext(w);
    timer = XtAppAddTimeOut(context, DELAY_MS, timeoutfunction_CB, this);
    timerActive = 1;
    if (dialogShell) dialogShell->activeBubble = this;

    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    Position rootX = 0, rootY = 0;
    XtTranslateCoords(w, 0, 0, &rootX, &rootY);
    // The bubble's left edge starts at the widget's middle: a widget at root position 100, 50 and
    // 80 by 20 pixels gives x = 140 and y = 70.
    int x = rootX + width / 2, y = rootY + height;
    // The shell is built once and then just moved; its label keeps the text it was created with.
    if (bubbleShell) {
        place(x, y);
        return;
    }
    Widget top = app ? app->toplevelWidget : dialogShell ? dialogShell->shell() : nullptr;
    // The time-out is already running here, but TimerCallback() returns when there is no shell.
    if (!top) return;
    bubbleShell = XtVaCreatePopupShell("menushell", overrideShellWidgetClass, top, XmNx, (Position)x, XmNy,
                                       (Position)y, XmNborderWidth, (Dimension)0, nullptr);
    bubbleRowColumn = XtVaCreateManagedWidget("rc", xmRowColumnWidgetClass, bubbleShell, XmNmarginHeight,
                                              (Dimension)0, XmNmarginWidth, (Dimension)0, nullptr);
    XmString s = XmStringCreateLocalized(text ? text : (char*)"");
    // Four fixed settings and the two colours fill the array exactly; another setting needs a
    // larger one.
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNlabelString, s); ++n;
    XtSetArg(args[n], XmNborderWidth, (Dimension)1); ++n;
    XtSetArg(args[n], XmNmarginWidth, (Dimension)2); ++n;
    XtSetArg(args[n], XmNmarginHeight, (Dimension)2); ++n;
    if (app) {
        XtSetArg(args[n], XmNforeground, (Pixel)app->getPixelForIndex(BLACK)); ++n;
        XtSetArg(args[n], XmNbackground, (Pixel)app->getPixelForIndex(YELLOW)); ++n;
    }
    XtManageChild(XmCreateLabel(bubbleRowColumn, (char*)"label", args, n));
    // The label widget keeps its own copy of the string, so this one can be freed.
    XmStringFree(s);
}

void MotifBubbleElement::timeoutfunction_CB(XtPointer element, XtIntervalId*)
{
    auto* self = static_cast<MotifBubbleElement*>(element);
    if (!self) return;
    // Xt removes a time-out once it fires, so the stale id is forgotten before anything could
    // cancel it.
    self->timerActive = 0;
    self->timer = 0;
    self->TimerCallback();
}

void MotifBubbleElement::TimerCallback()
{
    if (!bubbleShell) return;
    XtPopup(bubbleShell, XtGrabNone);
    if (XtWindow(bubbleShell)) XRaiseWindow(XtDisplay(bubbleShell), XtWindow(bubbleShell));
    shown = 1;
}

void MotifBubbleElement::hideTheBubble(Widget)
{
    // If the pointer leaves within the delay, this alone prevents the bubble from appearing; the
    // pop-down applies only once it is shown.
    cancelTimer();
    if (shown && bubbleShell) XtPopdown(bubbleShell);
    shown = 0;
    if (dialogShell && dialogShell->activeBubble == this) dialogShell->activeBubble = nullptr;
}

void MotifBubbleElement::deactivate() { hideTheBubble(widget); }
