// The plain button classes and their callback trampoline.
#include "gui/motif/button.h"
#include "gui/motif/label.h"
#include "gui/motif/motmess.h"

#include <Xm/ArrowB.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

// Wraps three Motif button widgets so that each reports to one caller function. A constructor
// stores the function and its data through setCallback, then creates the widget and registers the
// static buttonactivateCB with the object's own pointer as client data. On activation or a toggle
// change the toolkit calls that static function, which finds the object again and lets
// ButtonActivate call the stored function. Without a parent widget no widget is made, and setText,
// setState and getState check for that.
MotifButton::MotifButton(const char* name) : MotifComponent(name), callback(nullptr), data(nullptr) {}
MotifButton::~MotifButton() {}

// Can be called at any time: the toolkit holds the trampoline and the object, not this function,
// so a new pair takes effect at the next activation without registering anything again.
void MotifButton::setCallback(MotifCallback function, void* d)
{
    callback = function;
    data = d;
}

void MotifButton::setText(const char* text)
{
    if (!text || !_widget) return;
    XmString s = XmStringCreateLocalized((char*)text);
    XtVaSetValues(_widget, XmNlabelString, s, nullptr);
    // The label resource keeps its own copy of the compound string, so this one must be freed here
    // or every call leaks it.
    XmStringFree(s);
}

void MotifButton::setText(int message) { setText(MotifMessage(message)); }

// Xt needs a plain function pointer, so this is static and gets the object back from the client
// data.
void MotifButton::buttonactivateCB(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifButton*>(client)->ButtonActivate(w, call);
}

void MotifButton::ButtonActivate(Widget w, void* callData)
{
    if (callback) callback(w, data, callData);
}

void MotifPushButton::create(Widget parent, const char* text)
{
    if (!parent) return;
    Arg args[1];
    int n = 0;
    XmString s = text ? XmStringCreateLocalized((char*)text) : nullptr;
    // The argument count stays 0 without a text, so the widget falls back to its default label.
    if (s) { XtSetArg(args[n], XmNlabelString, s); ++n; }
    setWidget(XmCreatePushButton(parent, (char*)(_name ? _name : ""), args, n));
    if (s) XmStringFree(s);
    XtAddCallback(_widget, XmNactivateCallback, buttonactivateCB, this);
    manage();
}

MotifPushButton::MotifPushButton(MotifComponent* parent, const char* name, const char* text, MotifCallback cb,
                                 void* d)
    : MotifButton(name)
{
    setCallback(cb, d);
    create(parent ? parent->_widget : nullptr, text);
}

MotifPushButton::MotifPushButton(Widget parent, const char* name, const char* text, MotifCallback cb, void* d)
    : MotifButton(name)
{
    setCallback(cb, d);
    create(parent, text);
}

MotifPushButton::MotifPushButton(MotifComponent* parent, const char* name, int message, MotifCallback cb, void* d)
    : MotifButton(name)
{
    setCallback(cb, d);
    create(parent ? parent->_widget : nullptr, message < 1 ? " " : MotifMessage(message));
}

MotifPushButton::~MotifPushButton() {}

void MotifToggleButton::create(Widget parent, const char* text, char state, char alignment)
{
    if (!parent) return;
    XmString s = XmStringCreateLocalized((char*)(text ? text : ""));
    Arg args[3];
    int n = 0;
    XtSetArg(args[n], XmNlabelString, s); ++n;
    XtSetArg(args[n], XmNset, (unsigned char)(state ? XmSET : XmUNSET)); ++n;
    int known = 0;
    unsigned char a = MotifAlignment(alignment, &known);
    // The alignment is passed only when the letter is recognised; otherwise n stays 2 and the
    // widget keeps its default. The array has room for all three arguments.
    if (known) { XtSetArg(args[n], XmNalignment, a); ++n; }
    setWidget(XmCreateToggleButton(parent, (char*)(_name ? _name : ""), args, n));
    XmStringFree(s);
    XtAddCallback(_widget, XmNvalueChangedCallback, buttonactivateCB, this);
    manage();
}

MotifToggleButton::MotifToggleButton(MotifComponent* parent, const char* name, const char* text, char state,
                                     MotifCallback cb, void* d, char alignment)
    : MotifButton(name)
{
    setCallback(cb, d);
    create(parent ? parent->_widget : nullptr, text, state, alignment);
}

MotifToggleButton::MotifToggleButton(MotifComponent* parent, const char* name, int message, char state,
                                     MotifCallback cb, void* d, char alignment)
    : MotifButton(name)
{
    setCallback(cb, d);
    create(parent ? parent->_widget : nullptr, MotifMessage(message), state, alignment);
}

MotifToggleButton::~MotifToggleButton() {}

void MotifToggleButton::setState(char state)
{
    if (_widget) XtVaSetValues(_widget, XmNset, (unsigned char)(state ? XmSET : XmUNSET), nullptr);
}

char MotifToggleButton::getState()
{
    // Must be an unsigned char, the type of XmNset, because XtVaGetValues writes through the
    // pointer by the resource's size. The initial value is the answer when there is no widget.
    unsigned char set = XmUNSET;
    if (_widget) XtVaGetValues(_widget, XmNset, &set, nullptr);
    return (char)set;
}

namespace {
unsigned char arrowDirection(char d)
{
    switch (d) {
    case 'U': return XmARROW_UP;
    case 'D': return XmARROW_DOWN;
    case 'L': return XmARROW_LEFT;
    default:  return XmARROW_RIGHT;
    }
}
}  // namespace

MotifArrowButton::MotifArrowButton(MotifComponent* parent, const char* name, char direction, MotifCallback cb,
                                   void* d)
    : MotifButton(name)
{
    setCallback(cb, d);
    // The callback is already stored here, but without a parent widget _widget gets no arrow
    // button and nothing is registered.
    if (!parent || !parent->_widget) return;
    Arg args[1];
    XtSetArg(args[0], XmNarrowDirection, arrowDirection(direction));
    setWidget(XmCreateArrowButton(parent->_widget, (char*)(_name ? _name : ""), args, 1));
    XtAddCallback(_widget, XmNactivateCallback, buttonactivateCB, this);
    manage();
}

MotifArrowButton::~MotifArrowButton() {}
