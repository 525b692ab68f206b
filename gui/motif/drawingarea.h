// MotifDrawingArea: a Motif drawing area whose expose, resize and input
// callbacks (button-1 drags included) reach virtual operations or caller
// functions, with a graphics context, a minimum height, a background
// picture and owned child components. MotifMultiIcon shows one of several
// icons centred.
#pragma once
#include "gui/motif/application.h"
#include "gui/motif/callback.h"

#include <Xm/DrawingA.h>

class MotifDrawingArea : public MotifComponent {
public:
    MotifApplication* application;
    Dimension         width, height;       // the size as last read
    Window            window;              // taken at the first exposure
    char              gcCreated;
    GC                gc;
    int               minimumHeight;       // a resize below it is undone
    MotifCallback     exposeFunction, inputFunction, resizeFunction;
    MotifComponent**  children;
    void*             exposeData;
    void*             inputData;
    void*             resizeData;
    char              pictureLoaded;
    Pixmap            picture;
    int               pictureWidth, pictureHeight;
    int               childCount, childCapacity;

    static constexpr int GROW_STEP = 10;

    // Managed; the minimum height is the height given.
    MotifDrawingArea(MotifComponent* parent, const char* name, MotifApplication* app, int width, int height);
    ~MotifDrawingArea() override;   // deletes the children, frees the picture and the graphics context

    virtual void ExposeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs);   // 13
    virtual void ResizeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs);   // 14
    virtual void InputCallback(Widget w, XmDrawingAreaCallbackStruct* cbs);    // 15

    void setExposeCallback(MotifCallback f, void* data);
    void setResizeCallback(MotifCallback f, void* data);
    void setInputCallback(MotifCallback f, void* data);
    void setMinimumHeight(int h) { minimumHeight = h; }
    // The named icon as background; the area grows to hold it.
    void loadBackgroundPicture(const char* iconName);
    // The child's index; -1 when the list cannot grow (the child stays the caller's).
    int operator+=(MotifComponent* child);
    void exposePicture(XExposeEvent* e);

    static void expose_CB(Widget w, XtPointer client, XtPointer call);
    static void resize_CB(Widget w, XtPointer client, XtPointer call);
    static void input_CB(Widget w, XtPointer client, XtPointer call);
    static void button1motion_EV(Widget w, XtPointer client, XEvent* event, Boolean* more);

    // The window and the graphics context, once the area is realised.
    void ensureGC();

protected:
    void readSize();
    void fillPixel(int index, int x, int y, int w, int h);
};

class MotifMultiIcon : public MotifDrawingArea {
public:
    Pixmap* pixmaps;       // one per state
    int     stateCount;
    int     currentState;
    int     maxWidth, maxHeight;
    int*    sizes;         // width and height of each state, two ints a state

    MotifMultiIcon(MotifComponent* parent, const char* name, const char* const* iconNames, int count,
                   MotifApplication* app);
    ~MotifMultiIcon() override;

    void ExposeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs) override;
    void ResizeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs) override;
    // Out of range or the current state: nothing.
    void setState(int i);

private:
    void copyCentred();
};
