// The two root classes of every component: MotifBasic owns a name and a
// widget; MotifComponent, the base of every window element, never destroys
// its widget (the shell that holds it destroys the whole tree).
#pragma once
#include "gui/motif/memalloc.h"

#include <Xm/Xm.h>

// Virtual slots in order: destructor, manage, unmanage, setWidget.
class MotifBasic : public MemObject {
public:
    char*  _name;     // heap copy of the widget name; null without a name
    Widget _widget;   // null until created, or after it was forgotten

    explicit MotifBasic(const char* name);
    virtual ~MotifBasic();              // destroys the widget when set
    virtual void manage();              // no null test
    virtual void unmanage();            // no null test
    virtual void setWidget(Widget w);

    MotifBasic(const MotifBasic&) = delete;
    MotifBasic& operator=(const MotifBasic&) = delete;
};

// Slots 1 to 12 in this order; derived classes append theirs after
// className. Every operation that touches the widget does nothing while
// _widget is null.
class MotifComponent : public MotifBasic {
public:
    MotifComponent();
    explicit MotifComponent(const char* name);
    ~MotifComponent() override;         // 1: forgets the widget, frees the name
    void manage() override;             // 2: XtManageChild
    void unmanage() override;           // 3: XtUnmanageChild
    void setWidget(Widget w) override;  // 4: the previous widget is forgotten
    virtual void widgetDestroyed();     // 5: the toolkit destroyed the widget
    virtual int  isManaged();           // 6: 0 without a widget
    virtual void map();                 // 7: XMapWindow
    virtual void unmap();               // 8: XUnmapWindow
    virtual void sensitive();           // 9
    virtual void insensitive();         // 10
    virtual void activate();            // 11: keyboard focus to the widget
    virtual const char* className();    // 12: "MotifComponent" for every class

    void setShadowThickness(int thickness);
    void setPosition(int x, int y);
    void installDestroyHandler();       // registers nothing
    // A destroy callback for classes that register it themselves: calls
    // widgetDestroyed of the component passed as client data.
    static void widgetDestroyedCallback(Widget w, XtPointer client, XtPointer call);
};
