// Single-line text fields and their three callbacks.
#include "gui/motif/textline.h"

#include <Xm/TextF.h>
#include <cstdio>
#include <cstring>

// Wraps a Motif text field and turns three of its Xt callbacks into member calls. Both
// constructors end in create, which registers static functions with the object itself as client
// data. Each static function casts that pointer back and calls its member; the changed and Enter
// members then call the caller's function with the caller's own data, while the focus member
// selects the text. The two setters may be used at any time, since the members read the stored
// function at each event.
void MotifTextLine::create(MotifComponent* parent, const char* text)
{
    if (!parent || !parent->_widget) return;
    setWidget(XmCreateTextField(parent->_widget, (char*)(_name ? _name : "textline"), nullptr, 0));
    // The initial text goes in before the callbacks are registered, so changedCallback is not
    // called for it.
    if (text) XmTextFieldSetString(_widget, (char*)text);
    XtAddCallback(_widget, XmNvalueChangedCallback, textchangedCB, this);
    XtAddCallback(_widget, XmNactivateCallback, textenterkeyCB, this);
    XtAddCallback(_widget, XmNfocusCallback, textfocusinCB, this);
    manage();
}

MotifTextLine::MotifTextLine(MotifComponent* parent, const char* name, MotifCallback cb, void* data)
    : MotifComponent(name), changedCallback(cb), changedData(data), enterCallback(nullptr), enterData(nullptr)
{
    create(parent, nullptr);
}

MotifTextLine::MotifTextLine(MotifComponent* parent, const char* name, MotifCallback cb, void* data, int value)
    : MotifComponent(name), changedCallback(cb), changedData(data), enterCallback(nullptr), enterData(nullptr)
{
    // Sixteen bytes hold any 32-bit value: -2147483648 takes 11 characters and the terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    create(parent, text);
}

MotifTextLine::~MotifTextLine() {}

void MotifTextLine::setText(const char* text)
{
    // After create has run, this reaches changedCallback too, as Motif reports a text set by the
    // program like a typed one.
    if (text && _widget) XmTextFieldSetString(_widget, (char*)text);
}

void MotifTextLine::getText(char* buffer, int size)
{
    if (!buffer || size < 1) return;
    buffer[0] = '\0';
    if (!_widget) return;
    char* text = XmTextFieldGetString(_widget);
    if (!text) return;
    size_t n = strlen(text);
    // With size 8 and a text of 20 characters n becomes 7, and the terminator goes into buffer[7].
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    memcpy(buffer, text, n);
    buffer[n] = '\0';
    // XmTextFieldGetString returns a copy that belongs to the caller, so it is freed here.
    XtFree(text);
}

void MotifTextLine::getText(char* buffer)
{
    if (!buffer) return;
    buffer[0] = '\0';
    if (!_widget) return;
    char* text = XmTextFieldGetString(_widget);
    if (!text) return;
    strcpy(buffer, text);
    XtFree(text);
}

void MotifTextLine::setCallback(MotifCallback cb, void* data)
{
    changedCallback = cb;
    changedData = data;
}

void MotifTextLine::setEnterKeyCallback(MotifCallback cb, void* data)
{
    enterCallback = cb;
    enterData = data;
}

void MotifTextLine::textchangedCB(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifTextLine*>(client)->TextChanged(w, call);
}

void MotifTextLine::textenterkeyCB(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifTextLine*>(client)->EnterKey(w, call);
}

void MotifTextLine::textfocusinCB(Widget, XtPointer client, XtPointer)
{
    if (client) static_cast<MotifTextLine*>(client)->TextFocusIn();
}

void MotifTextLine::TextChanged(Widget w, void* callData)
{
    if (changedCallback) changedCallback(w, changedData, callData);
}

void MotifTextLine::EnterKey(Widget w, void* callData)
{
    if (enterCallback) enterCallback(w, enterData, callData);
}

// Typing then replaces the old text.
void MotifTextLine::TextFocusIn()
{
    if (!_widget) return;
    // Focus events carry no time of their own, so the selection is claimed with the time of the
    // last event that had one.
    Time t = XtLastTimestampProcessed(XtDisplay(_widget));
    XmTextFieldSetSelection(_widget, 0, XmTextFieldGetLastPosition(_widget), t);
    XmTextFieldSetInsertionPosition(_widget, 0);
}
