// The drawing area: callback routing, the graphics context, the minimum
// height, the background picture and the child list.
#include "gui/motif/drawingarea.h"
#include "gui/motif/iconutil.h"

#include <cstring>

// Wraps a Motif drawing area and passes its expose, resize and input events to virtual methods,
// which by default call the functions a caller has set. The static callbacks receive the object as
// client data and forward to those methods, so a derived class can override them. The graphics
// context is made at the first exposure, since it needs a window, and drawing before that is
// skipped. The object owns its child list, the background picture and the graphics context, and
// releases them in its destructor.
MotifDrawingArea::MotifDrawingArea(MotifComponent* parent, const char* name, MotifApplication* app, int w, int h)
    : MotifComponent(name), application(app), width(0), height(0), window(0), gcCreated(0), gc(nullptr),
      minimumHeight(h), exposeFunction(nullptr), inputFunction(nullptr), resizeFunction(nullptr),
      children(nullptr), exposeData(nullptr), inputData(nullptr), resizeData(nullptr), pictureLoaded(0),
      picture(0), pictureWidth(0), pictureHeight(0), childCount(0), childCapacity(0)
{
    if (!parent || !parent->_widget) return;
    Arg args[3];
    int n = 0;
    if (app) { XtSetArg(args[n], XmNcolormap, app->colormap); ++n; }
    if (w > 0) { XtSetArg(args[n], XmNwidth, (Dimension)w); ++n; }
    if (h > 0) { XtSetArg(args[n], XmNheight, (Dimension)h); ++n; }
    setWidget(XmCreateDrawingArea(parent->_widget, (char*)(_name ? _name : ""), args, n));
    XtAddCallback(_widget, XmNinputCallback, input_CB, this);
    XtAddCallback(_widget, XmNexposeCallback, expose_CB, this);
    XtAddCallback(_widget, XmNresizeCallback, resize_CB, this);
    // The drawing area's input callback reports presses, releases and keys but not pointer motion,
    // so drags with button 1 need a handler of their own.
    XtAddEventHandler(_widget, Button1MotionMask, False, button1motion_EV, this);
    manage();
    // The size is read after managing because the parent may have granted something other than
    // what was asked for.
    readSize();
}

MotifDrawingArea::~MotifDrawingArea()
{
    // Each entry is deleted, so a child may be added only once and must not be deleted elsewhere
    // while it is listed.
    for (int i = 0; i < childCount; ++i) delete children[i];
    delete[] children;
    children = nullptr;
    childCount = childCapacity = 0;
    if (pictureLoaded && picture && application) XFreePixmap(application->display, picture);
    picture = 0;
    if (gcCreated && gc && application) XFreeGC(application->display, gc);
    gc = nullptr;
    gcCreated = 0;
}

void MotifDrawingArea::readSize()
{
    if (_widget) XtVaGetValues(_widget, XmNwidth, &width, XmNheight, &height, nullptr);
}

void MotifDrawingArea::ensureGC()
{
    // Without a window yet, the method returns with gcCreated still 0 and a later exposure tries
    // again. Once made, the context is kept.
    if (gcCreated || !_widget || !XtWindow(_widget) || !application) return;
    window = XtWindow(_widget);
    XGCValues v;
    v.foreground = application->getPixelForIndex(1);
    v.background = application->getPixelForIndex(0);
    gc = XCreateGC(XtDisplay(_widget), window, GCForeground | GCBackground, &v);
    gcCreated = 1;
}

void MotifDrawingArea::fillPixel(int index, int x, int y, int w, int h)
{
    if (!gcCreated || w <= 0 || h <= 0) return;
    // The foreground stays changed afterwards, so later drawing with gc has to set its own colour.
    XSetForeground(XtDisplay(_widget), gc, application->getPixelForIndex(index));
    XFillRectangle(XtDisplay(_widget), window, gc, x, y, (unsigned)w, (unsigned)h);
}

void MotifDrawingArea::setExposeCallback(MotifCallback f, void* d) { exposeFunction = f; exposeData = d; }
void MotifDrawingArea::setResizeCallback(MotifCallback f, void* d) { resizeFunction = f; resizeData = d; }
void MotifDrawingArea::setInputCallback(MotifCallback f, void* d) { inputFunction = f; inputData = d; }

void MotifDrawingArea::ExposeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs)
{
    // Both the picture and the fill need the graphics context, so it is made sure of first.
    ensureGC();
    XEvent* e = cbs ? cbs->event : nullptr;
    // The picture goes down before the caller's function runs, so that the function draws on top
    // of it. The plain fill is used only when there is neither a picture nor a function.
    if (pictureLoaded && e && e->type == Expose) exposePicture(&e->xexpose);
    if (exposeFunction) {
        exposeFunction(w, exposeData, cbs);
        return;
    }
    if (!pictureLoaded && e && e->type == Expose)
        fillPixel(1, e->xexpose.x, e->xexpose.y, e->xexpose.width, e->xexpose.height);
}

void MotifDrawingArea::ResizeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs)
{
    readSize();
    // With a minimum of 100, a resize to 60 is answered by setting the height to 100. The second
    // reading then records what was really granted, so the caller's function sees the final size.
    // A minimum of 0 or less has no effect.
    if (_widget && height < minimumHeight) XtVaSetValues(_widget, XmNheight, (Dimension)minimumHeight, nullptr);
    readSize();
    if (resizeFunction) resizeFunction(w, resizeData, cbs);
}

void MotifDrawingArea::InputCallback(Widget w, XmDrawingAreaCallbackStruct* cbs)
{
    if (inputFunction) inputFunction(w, inputData, cbs);
}

void MotifDrawingArea::loadBackgroundPicture(const char* iconName)
{
    if (!application || !_widget) return;
    // The old picture is given up before the new one is loaded, so a failed load leaves the area
    // with no picture.
    if (pictureLoaded && picture) XFreePixmap(application->display, picture);
    picture = 0;
    pictureLoaded = 0;
    int w = 0, h = 0;
    picture = MotUtilIconToPixmap(iconName, application, application->screenBitsize, &w, &h);
    if (!picture) return;
    pictureWidth = w;
    pictureHeight = h;
    pictureLoaded = 1;
    readSize();
    // The area only grows: a 300 by 200 picture in an area of 400 by 150 raises the height to 200
    // and leaves the width at 400.
    if (height < h) XtVaSetValues(_widget, XmNheight, (Dimension)h, nullptr);
    if (width < w) XtVaSetValues(_widget, XmNwidth, (Dimension)w, nullptr);
    readSize();
}

void MotifDrawingArea::exposePicture(XExposeEvent* e)
{
    if (!pictureLoaded || !gcCreated || !e) return;
    // Source and target use the same coordinates, which pins the picture to the top left corner
    // and redraws just the exposed rectangle.
    XCopyArea(XtDisplay(_widget), picture, window, gc, e->x, e->y, (unsigned)e->width, (unsigned)e->height, e->x,
              e->y);
}

int MotifDrawingArea::operator+=(MotifComponent* child)
{
    if (!child) return -1;
    // The list grows in steps, from 0 to 10 to 20 places. The old array is released only after the
    // copy, so a failed allocation leaves the list as it was.
    if (childCount == childCapacity) {
        int capacity = childCapacity + GROW_STEP;
        auto** larger = new ("MotifDrawingArea:+=", "MotifComponent *", "larger list") MotifComponent*[capacity];
        if (!larger) return -1;
        if (childCount) memcpy(larger, children, childCount * sizeof *children);
        delete[] children;
        children = larger;
        childCapacity = capacity;
    }
    children[childCount] = child;
    return childCount++;
}

void MotifDrawingArea::expose_CB(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifDrawingArea*>(client)->ExposeCallback(w, (XmDrawingAreaCallbackStruct*)call);
}

void MotifDrawingArea::resize_CB(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifDrawingArea*>(client)->ResizeCallback(w, (XmDrawingAreaCallbackStruct*)call);
}

void MotifDrawingArea::input_CB(Widget w, XtPointer client, XtPointer call)
{
    if (client) static_cast<MotifDrawingArea*>(client)->InputCallback(w, (XmDrawingAreaCallbackStruct*)call);
}

void MotifDrawingArea::button1motion_EV(Widget w, XtPointer client, XEvent* event, Boolean* more)
{
    // Leaving this True lets the widget's other event handlers see the motion too.
    if (more) *more = True;
    if (!client) return;
    // The structure imitates what the toolkit passes to an input callback, so drags arrive by the
    // same way as presses. It lives on the stack, and receivers may use it only during the call.
    XmDrawingAreaCallbackStruct cbs;
    cbs.reason = 1;
    cbs.event = event;
    cbs.window = XtWindow(w);
    static_cast<MotifDrawingArea*>(client)->InputCallback(w, &cbs);
}
