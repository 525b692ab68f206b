// The scale component: creation, the clamped setter and the change report.
#include "gui/motif/scale.h"

#include <Xm/Scale.h>

// Wraps a Motif scale widget: the constructor creates and manages it, then registers
// value_change_cb for completed changes and for drag steps. That static function fits the
// toolkit's callback type and recovers the object from the client pointer, so that ValueChangeCB
// can pass the event to the callback set at that moment. Without a parent widget the constructor
// returns early, and the position methods skip the toolkit while _widget is null.
MotifScale::MotifScale(MotifComponent* parent, const char* name, char orientation, char showValue, char readOnly)
    : MotifComponent(name), callback(nullptr), data(nullptr)
{
    if (!parent || !parent->_widget) return;
    Arg args[3];
    int n = 0;
    if (orientation == 'R') { XtSetArg(args[n], XmNorientation, XmHORIZONTAL); ++n; }
    else if (orientation == 'C') { XtSetArg(args[n], XmNorientation, XmVERTICAL); ++n; }
    XtSetArg(args[n], XmNshowValue, showValue ? True : False); ++n;
    XtSetArg(args[n], XmNsensitive, readOnly ? False : True); ++n;
    setWidget(XmCreateScale(parent->_widget, (char*)(_name ? _name : ""), args, n));
    manage();
    XtAddCallback(_widget, XmNvalueChangedCallback, value_change_cb, this);
    XtAddCallback(_widget, XmNdragCallback, value_change_cb, this);
}

MotifScale::~MotifScale() {}

void MotifScale::setPosition(int value)
{
    if (!_widget) return;
    int minimum = 0, maximum = 0;
    // The limits are read from the widget on each call, so the clamp follows its current range:
    // with 0 to 100, 150 becomes 100 and -5 becomes 0.
    XtVaGetValues(_widget, XmNminimum, &minimum, XmNmaximum, &maximum, nullptr);
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
    XmScaleSetValue(_widget, value);
}

int MotifScale::getPosition()
{
    int value = 0;
    if (_widget) XmScaleGetValue(_widget, &value);
    return value;
}

void MotifScale::setChangeCallback(MotifCallback cb, void* d)
{
    callback = cb;
    data = d;
}

void MotifScale::value_change_cb(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifScale*>(client)->ValueChangeCB(w, call);
}

void MotifScale::ValueChangeCB(Widget w, void* callData)
{
    if (callback) callback(w, data, callData);
}
