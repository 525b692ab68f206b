// The multi-state icon: one pixmap per state, the current one centred by
// its own size, so that a smaller state sits in the middle of the area.
#include "gui/motif/drawingarea.h"
#include "gui/motif/iconutil.h"

// Icons become pixmaps once, at construction, and the area is set to the largest width and height
// among them. Exposure, resizing and state changes copy the current pixmap to the middle of the
// window. Resizing and state changes draw only when the window and its GC exist; the exposure
// handler calls ensureGC first.
MotifMultiIcon::MotifMultiIcon(MotifComponent* parent, const char* name, const char* const* iconNames, int count,
                               MotifApplication* app)
    : MotifDrawingArea(parent, name, app, 16, 16), pixmaps(nullptr), stateCount(0), currentState(0), maxWidth(0),
      maxHeight(0), sizes(nullptr)
{
    if (count <= 0 || !iconNames || !app) return;
    pixmaps = new ("MotifMultiIcon", "Pixmap", "pixmaps") Pixmap[count];
    sizes = new ("MotifMultiIcon", "int", "sizes") int[2 * count];
    if (!pixmaps || !sizes) {
        delete[] pixmaps;
        delete[] sizes;
        pixmaps = nullptr;
        sizes = nullptr;
        return;
    }
    stateCount = count;
    for (int i = 0; i < count; ++i) {
        int w = 0, h = 0;
        pixmaps[i] = MotUtilIconToPixmap(iconNames[i], app, app->screenBitsize, &w, &h);
        // A failed icon keeps its slot with a null pixmap, so state numbers still match iconNames.
        // Its sizes are never read, because copyCentred tests the pixmap first.
        if (!pixmaps[i]) continue;
        sizes[2 * i] = w;
        sizes[2 * i + 1] = h;
        if (w > maxWidth) maxWidth = w;
        if (h > maxHeight) maxHeight = h;
    }
    if (_widget && maxWidth > 0 && maxHeight > 0)
        XtVaSetValues(_widget, XmNwidth, (Dimension)maxWidth, XmNheight, (Dimension)maxHeight, nullptr);
    readSize();
}

MotifMultiIcon::~MotifMultiIcon()
{
    for (int i = 0; i < stateCount; ++i) {
        // Freeing needs the display, so the application must outlive the icon.
        if (pixmaps[i] && application) XFreePixmap(application->display, pixmaps[i]);
        pixmaps[i] = 0;
    }
    delete[] pixmaps;
    delete[] sizes;
    pixmaps = nullptr;
    sizes = nullptr;
}

void MotifMultiIcon::copyCentred()
{
    if (!pixmaps || currentState >= stateCount || !pixmaps[currentState]) return;
    int w = sizes[2 * currentState], h = sizes[2 * currentState + 1];
    // A 16 pixel wide icon in a 48 pixel area starts at 16. One larger than the area gets a
    // negative offset and loses both edges.
    XCopyArea(XtDisplay(_widget), pixmaps[currentState], window, gc, 0, 0, (unsigned)w, (unsigned)h,
              ((int)width - w) / 2, ((int)height - h) / 2);
}

void MotifMultiIcon::ExposeCallback(Widget, XmDrawingAreaCallbackStruct*)
{
    ensureGC();
    if (!window || !gcCreated) return;
    fillPixel(0, 0, 0, width, height);
    copyCentred();
}

void MotifMultiIcon::ResizeCallback(Widget, XmDrawingAreaCallbackStruct*)
{
    readSize();
    if (_widget && height < minimumHeight) XtVaSetValues(_widget, XmNheight, (Dimension)minimumHeight, nullptr);
    // The height may just have been raised, and filling and centring need the final size.
    readSize();
    if (!window || !gcCreated) return;
    fillPixel(0, 0, 0, width, height);
    copyCentred();
}

void MotifMultiIcon::setState(int i)
{
    if (!pixmaps || i < 0 || i >= stateCount || i == currentState) return;
    currentState = i;
    // Before the first exposure only the number is kept, and the exposure draws it.
    if (window && gcCreated) copyCentred();
}
