// The scroll bar component: creation, the scrolled-view setter and the
// change report.
#include "gui/motif/scrollbar.h"

#include <Xm/ScrollBar.h>

// Wraps a Motif scroll bar: the constructor creates it and registers one static callback, which
// finds the object through the client pointer and hands the event to the callback stored by
// setChangeCallback. Arrow and page clicks have no callbacks of their own here, so the toolkit
// reports them as value changes too. The setters write straight to widget resources and keep no
// copy, so getBarPosition asks the widget.
MotifScrollbar::MotifScrollbar(MotifComponent* parent, const char* name, char orientation)
    : MotifComponent(name), callback(nullptr), data(nullptr)
{
    if (!parent || !parent->_widget) return;
    Arg args[1];
    int n = 0;
    if (orientation == 'R') { XtSetArg(args[n], XmNorientation, XmHORIZONTAL); ++n; }
    else if (orientation == 'C') { XtSetArg(args[n], XmNorientation, XmVERTICAL); ++n; }
    setWidget(XmCreateScrollBar(parent->_widget, (char*)(_name ? _name : ""), args, n));
    manage();
    XtAddCallback(_widget, XmNvalueChangedCallback, value_change_cb, this);
    XtAddCallback(_widget, XmNdragCallback, value_change_cb, this);
}

MotifScrollbar::~MotifScrollbar() {}

void MotifScrollbar::setScrollbar(int total, int visible, int position)
{
    if (!_widget) return;
    if (total < 1) total = 1;
    if (visible < 1) visible = 1;
    if (visible > total) visible = total;   // the toolkit refuses a larger slider
    // The order of the clamps matters: visible is at most total by now, so total - visible cannot
    // be negative. With total 100, visible 30 and position 90 the position becomes 70; with total
    // 0 and visible 5 both sizes become 1 and the position 0.
    if (position > total - visible) position = total - visible;
    if (position < 0) position = 0;
    XtVaSetValues(_widget, XmNmaximum, total, XmNsliderSize, visible, XmNpageIncrement, visible, XmNvalue, position,
                  nullptr);
}

// The single setters pass their value on unclamped, so the caller keeps the position within the
// maximum less the slider size. setBarSize leaves the page increment alone, unlike setScrollbar.
void MotifScrollbar::setTotalSize(int total) { if (_widget) XtVaSetValues(_widget, XmNmaximum, total, nullptr); }
void MotifScrollbar::setBarSize(int size) { if (_widget) XtVaSetValues(_widget, XmNsliderSize, size, nullptr); }
void MotifScrollbar::setBarPosition(int position) { if (_widget) XtVaSetValues(_widget, XmNvalue, position, nullptr); }
void MotifScrollbar::setArrowIncrement(int step) { if (_widget) XtVaSetValues(_widget, XmNincrement, step, nullptr); }
void MotifScrollbar::setPageIncrement(int step) { if (_widget) XtVaSetValues(_widget, XmNpageIncrement, step, nullptr); }

int MotifScrollbar::getBarPosition()
{
    int value = 0;
    if (_widget) XtVaGetValues(_widget, XmNvalue, &value, nullptr);
    return value;
}

void MotifScrollbar::setChangeCallback(MotifCallback cb, void* d)
{
    callback = cb;
    data = d;
}

void MotifScrollbar::value_change_cb(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifScrollbar*>(client)->ValueChangeCB(w, call);
}

void MotifScrollbar::ValueChangeCB(Widget w, void* callData)
{
    if (callback) callback(w, data, callData);
}
