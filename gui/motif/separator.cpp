// Separator lines, spacers and their dragging; the row-column wrapper.
#include "gui/motif/separator.h"

#include <X11/cursorfont.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>

namespace {
// Creates separator lines that can report being dragged, and row-column containers. setMovingType
// installs or removes one event handler; its static entry point finds the object through the
// client pointer, and SeparatorEventFunction turns button and motion events into calls of the
// motion function. The separator itself is not moved here: that is left to the motion function.
// The double-arrow cursor is made when the pointer first enters and is released when dragging is
// switched off or the object is destroyed.
constexpr unsigned H_DOUBLE_ARROW = 108;
constexpr unsigned V_DOUBLE_ARROW = 116;
static_assert(H_DOUBLE_ARROW == XC_sb_h_double_arrow && V_DOUBLE_ARROW == XC_sb_v_double_arrow);
// Button press and release, pointer enter and leave, button-1 motion.
constexpr EventMask DRAG_EVENTS = ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask
                                | Button1MotionMask;
// The sum is 4 + 8 + 16 + 32 + 256. The same mask serves for adding and removing the handler, so
// that removal covers every event selected.
static_assert(DRAG_EVENTS == 316);

Widget parentWidget(MotifComponent* parent) { return parent ? parent->_widget : nullptr; }
}  // namespace

unsigned char MotifSeparatorType(char style)
{
    switch (style) {
    case 'S': return XmSINGLE_LINE;
    case 'D': return XmDOUBLE_LINE;
    case 'N': return XmNO_LINE;
    default:  return XmSHADOW_ETCHED_IN;
    }
}

MotifSeparator::MotifSeparator(MotifComponent* parent, const char* name, char orient, char style, int margin)
    : MotifComponent(name), movingType(0), cursor(0), orientation(orient), motionFunction(nullptr),
      motionData(nullptr)
{
    Widget p = parentWidget(parent);
    if (!p) return;
    Arg args[3];
    // 'R' gives a vertical line here, whereas the scale and the scroll bar take 'R' as horizontal.
    XtSetArg(args[0], XmNorientation, orient == 'R' ? XmVERTICAL : XmHORIZONTAL);
    XtSetArg(args[1], XmNseparatorType, MotifSeparatorType(style));
    // A negative margin would wrap to a huge value in the unsigned Dimension, so it counts as 0.
    XtSetArg(args[2], XmNmargin, (Dimension)(margin > 0 ? margin : 0));
    setWidget(XmCreateSeparator(p, _name ? _name : (char*)"separator", args, 3));
    manage();
}

MotifSeparator::~MotifSeparator()
{
    // The handler holds this object as its client data, so it must be gone before the object is.
    if (movingType && _widget) XtRemoveEventHandler(_widget, DRAG_EVENTS, False, SeparatorEventFunction_EF, this);
    dropCursor();
}

void MotifSeparator::dropCursor()
{
    if (!cursor) return;
    // The window drops the cursor before the cursor is freed. XtWindow is 0 for a widget not yet
    // realised, which has nothing to undo.
    if (_widget && XtWindow(_widget)) XUndefineCursor(XtDisplay(_widget), XtWindow(_widget));
    if (_widget) XFreeCursor(XtDisplay(_widget), cursor);
    cursor = 0;
}

void MotifSeparator::setMovingType(char type)
{
    if (type == movingType) return;
    movingType = type;
    if (!_widget) return;
    if (type) {
        // Going from one non-zero type to another comes here again; Xt keeps a single registration
        // for the same function and client data, so events are not reported twice.
        XtAddEventHandler(_widget, DRAG_EVENTS, False, SeparatorEventFunction_EF, this);
    } else {
        XtRemoveEventHandler(_widget, DRAG_EVENTS, False, SeparatorEventFunction_EF, this);
        dropCursor();
    }
}

void MotifSeparator::setMotionFunction(MotifSeparatorMotion function, void* data)
{
    motionFunction = function;
    motionData = data;
}

void MotifSeparator::SeparatorEventFunction_EF(Widget, XtPointer client, XEvent* event, Boolean* more)
{
    if (client) static_cast<MotifSeparator*>(client)->SeparatorEventFunction(event);
    // True lets the remaining handlers for this event run as well.
    if (more) *more = True;
}

void MotifSeparator::SeparatorEventFunction(XEvent* event)
{
    switch (event->type) {
    case ButtonPress:
        if (motionFunction) motionFunction(motionData, 1, event->xbutton.x_root, event->xbutton.y_root);
        break;
    case MotionNotify:
        // Root coordinates do not depend on the separator's own window, so positions stay
        // comparable when the motion function moves the line during a drag.
        if (motionFunction) motionFunction(motionData, 2, event->xmotion.x_root, event->xmotion.y_root);
        break;
    case ButtonRelease:
        if (motionFunction) motionFunction(motionData, 3, event->xbutton.x_root, event->xbutton.y_root);
        break;
    case EnterNotify:
        if (!_widget || !XtWindow(_widget)) break;
        // Made once and kept for later entries. A vertical line moves sideways and so gets the
        // horizontal arrow. Leaving needs no step, because the cursor is defined for this window
        // alone.
        if (!cursor) cursor = XCreateFontCursor(XtDisplay(_widget), orientation == 'R' ? H_DOUBLE_ARROW : V_DOUBLE_ARROW);
        XDefineCursor(XtDisplay(_widget), XtWindow(_widget), cursor);
        break;
    default:
        break;
    }
}

MotifRowColumn::MotifRowColumn(MotifComponent* parent, const char* name)
    : MotifComponent(name), first(0), columns(0), unused{}
{
    Widget p = parentWidget(parent);
    if (!p) return;
    Arg args[2];
    XtSetArg(args[0], XmNpacking, XmPACK_COLUMN);
    // With column packing and horizontal orientation the toolkit's column count means rows; its
    // default of 1 puts the children in a single row of equal cells.
    XtSetArg(args[1], XmNorientation, XmHORIZONTAL);
    setWidget(XmCreateRowColumn(p, _name ? _name : (char*)"rowcolumn", args, 2));
    manage();
}

MotifRowColumn::MotifRowColumn(MotifComponent* parent, const char* name, int a, int cols)
    : MotifComponent(name), first(a), columns(cols), unused{}
{
    Widget p = parentWidget(parent);
    if (!p) return;
    Arg args[3];
    XtSetArg(args[0], XmNpacking, XmPACK_COLUMN);
    XtSetArg(args[1], XmNorientation, XmVERTICAL);
    // The widget gets at least one column, while the columns field keeps the number as passed.
    XtSetArg(args[2], XmNnumColumns, (short)(cols > 0 ? cols : 1));
    setWidget(XmCreateRowColumn(p, _name ? _name : (char*)"rowcolumn", args, 3));
    manage();
}

MotifRowColumn::~MotifRowColumn() {}
