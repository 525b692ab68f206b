// MotifBasic and MotifComponent: the name copy and the guarded widget
// operations every component inherits.
#include "gui/motif/component.h"

#include <cstring>

// Keeps a heap copy of a component's name together with one toolkit widget, and wraps the toolkit
// calls made on that widget. MotifBasic destroys its widget when it dies, while MotifComponent
// clears the pointer first and so leaves the widget to the tree that holds it. Before setWidget
// has stored a widget, and again after widgetDestroyed, the MotifComponent operations do nothing
// and isManaged answers 0.
MotifBasic::MotifBasic(const char* name) : _name(nullptr), _widget(nullptr)
{
    if (name) {
        size_t n = strlen(name) + 1;
        _name = new ("MotifBasic", "char", "_name") char[n];
        // The size includes the terminating zero, so a name of 4 characters takes 5 bytes. If the
        // allocation yields null, the component simply has no name.
        if (_name) memcpy(_name, name, n);
    }
}

MotifBasic::~MotifBasic()
{
    if (_widget) XtDestroyWidget(_widget);
    _widget = nullptr;
    MemCheckForDelete(_name, "_name");
    delete[] _name;
    _name = nullptr;
}

void MotifBasic::manage() { XtManageChild(_widget); }
void MotifBasic::unmanage() { XtUnmanageChild(_widget); }
void MotifBasic::setWidget(Widget w) { _widget = w; }

MotifComponent::MotifComponent() : MotifBasic(nullptr) {}
MotifComponent::MotifComponent(const char* name) : MotifBasic(name) {}

// This body runs before the MotifBasic destructor, which then finds a null pointer and skips
// XtDestroyWidget.
MotifComponent::~MotifComponent() { _widget = nullptr; }

void MotifComponent::manage() { if (_widget) XtManageChild(_widget); }
void MotifComponent::unmanage() { if (_widget) XtUnmanageChild(_widget); }
void MotifComponent::setWidget(Widget w) { _widget = w; }
void MotifComponent::widgetDestroyed() { _widget = nullptr; }
int  MotifComponent::isManaged() { return _widget && XtIsManaged(_widget) ? 1 : 0; }

void MotifComponent::map()
{
    // A widget has no window until it is realised, so a call before that is dropped, not
    // remembered for later.
    if (_widget && XtWindow(_widget)) XMapWindow(XtDisplay(_widget), XtWindow(_widget));
}

void MotifComponent::unmap()
{
    if (_widget && XtWindow(_widget)) XUnmapWindow(XtDisplay(_widget), XtWindow(_widget));
}

void MotifComponent::sensitive() { if (_widget) XtSetSensitive(_widget, True); }
void MotifComponent::insensitive() { if (_widget) XtSetSensitive(_widget, False); }
void MotifComponent::activate() { if (_widget) XmProcessTraversal(_widget, XmTRAVERSE_CURRENT); }
const char* MotifComponent::className() { return "MotifComponent"; }

void MotifComponent::setShadowThickness(int thickness)
{
    if (_widget) XtVaSetValues(_widget, XmNshadowThickness, (Dimension)thickness, nullptr);
}

void MotifComponent::setPosition(int x, int y)
{
    if (_widget) XtVaSetValues(_widget, XmNx, (Position)x, XmNy, (Position)y, nullptr);
}

void MotifComponent::installDestroyHandler() {}

void MotifComponent::widgetDestroyedCallback(Widget, XtPointer client, XtPointer)
{
    if (client) static_cast<MotifComponent*>(client)->widgetDestroyed();
}
