// Icon buttons: pictures converted from the icon library, owned and freed
// only after the widget no longer shows them.
#include "gui/motif/iconbutton.h"
#include "gui/motif/iconutil.h"
#include "gui/motif/motutil.h"

#include <Xm/PushB.h>
#include <cstring>
#include <vector>

namespace {

// The sizes are cleared first, so that a missing icon or application reports 0 x 0 to the layout
// code. The caller owns the pixmap and has to free it.
Pixmap convert(const char* iconName, MotifApplication* app, int* w = nullptr, int* h = nullptr)
{
    if (w) *w = 0;
    if (h) *h = 0;
    if (!app || !iconName) return 0;
    return MotUtilIconToPixmap(iconName, app, app->screenBitsize, w, h);
}

// The widget's value for a picture: a pixmap of 0 shows nothing.
Pixmap shown(Pixmap p) { return p ? p : XmUNSPECIFIED_PIXMAP; }

// The reference is set to 0, so a second call does nothing.
void freePixmap(MotifApplication* app, Pixmap& p)
{
    if (p && app) XFreePixmap(app->display, p);
    p = 0;
}

// Must run before the pixmaps are freed: the widget holds only their ids, and a redraw with a
// freed id is an X error.
void forgetPictures(Widget w)
{
    if (!w) return;
    XtVaSetValues(w, XmNlabelPixmap, XmUNSPECIFIED_PIXMAP, XmNlabelInsensitivePixmap, XmUNSPECIFIED_PIXMAP,
                  XmNarmPixmap, XmUNSPECIFIED_PIXMAP, nullptr);
}

}  // namespace

MotifIconButton::MotifIconButton(MotifComponent* parent, const char* name, const char* iconName,
                                 MotifApplication* app, MotifCallback cb, void* d)
    : MotifPushButton(parent, name, (const char*)nullptr, cb, d), application(app), normalPixmap(0),
      pressedPixmap(0), insensitivePixmap(0)
{
    // One pixmap serves both the normal and the insensitive look here. It is kept in normalPixmap
    // alone, so it is freed once.
    normalPixmap = convert(iconName, app);
    if (_widget)
        XtVaSetValues(_widget, XmNlabelType, XmPIXMAP, XmNlabelPixmap, shown(normalPixmap),
                      XmNlabelInsensitivePixmap, shown(normalPixmap), nullptr);
}

MotifIconButton::MotifIconButton(MotifComponent* parent, const char* name, const char* normalIcon,
                                 const char* pressedIcon, const char* insensitiveIcon, MotifApplication* app,
                                 MotifCallback cb, void* d)
    : MotifIconButton(parent, name, normalIcon, app, cb, d)
{
    // The constructor delegated to has already set the normal picture for both looks; from here on
    // only the named extras are replaced. A null name leaves the look as it is, while a named icon
    // that cannot be converted shows nothing.
    if (!_widget) return;
    XtVaSetValues(_widget, XmNmarginHeight, (Dimension)0, XmNmarginWidth, (Dimension)0, nullptr);
    if (pressedIcon) {
        pressedPixmap = convert(pressedIcon, app);
        XtVaSetValues(_widget, XmNarmPixmap, shown(pressedPixmap), nullptr);
    }
    if (insensitiveIcon) {
        insensitivePixmap = convert(insensitiveIcon, app);
        XtVaSetValues(_widget, XmNlabelInsensitivePixmap, shown(insensitivePixmap), nullptr);
    }
}

MotifIconButton::~MotifIconButton()
{
    // The base class destructor runs after this body, so the widget may outlive the pixmaps and
    // has to drop them first.
    forgetPictures(_widget);
    freePixmap(application, normalPixmap);
    freePixmap(application, pressedPixmap);
    freePixmap(application, insensitivePixmap);
}

void MotifIconButton::setNormalIcon(const char* iconName)
{
    Pixmap p = convert(iconName, application);
    if (_widget) XtVaSetValues(_widget, XmNlabelPixmap, shown(p), XmNlabelInsensitivePixmap, shown(p), nullptr);
    // The old picture is freed only after the widget has taken the new one. When the new icon
    // cannot be converted, the button shows no picture.
    freePixmap(application, normalPixmap);
    normalPixmap = p;
}

void MotifGreyPixmap(Display* display, Pixmap pixmap, GC gc, unsigned long background, int width, int height)
{
    std::vector<XPoint> points;
    // Half the points, rounded up, is the most that can be needed: 3 x 3 has four points with an
    // odd sum, and 5 are reserved.
    points.reserve((size_t)width * (size_t)height / 2 + 1);
    // Row 0 starts at x = 1 and row 1 at x = 0, which gives the checkerboard.
    for (int y = 0; y < height; ++y)
        for (int x = (y + 1) % 2; x < width; x += 2) points.push_back(XPoint{(short)x, (short)y});
    // The GC keeps this foreground afterwards, so a caller that goes on drawing must set its own
    // colour again.
    XSetForeground(display, gc, background);
    if (!points.empty()) XDrawPoints(display, pixmap, gc, points.data(), (int)points.size(), CoordModeOrigin);
}

MotifIconTextButton::MotifIconTextButton(MotifComponent* parent, const char* name, const char* iconName,
                                         const char* label, MotifApplication* app, MotifCallback cb, void* d)
    : MotifPushButton(parent, name, (const char*)nullptr, cb, d), application(app), composedPixmap(0),
      greyedPixmap(0), iconPixmap(0), text(nullptr), iconWidth(0), iconHeight(0), textWidth(0), fontHeight(0),
      fontMaxWidth(0), fontAscent(0), pictureWidth(0), pictureHeight(0)
{
    // The fields start at 0, so the destructor also works when there is no widget, application or
    // text and compose is never called.
    text = MemStrdup(label ? label : " ", "MotifIconTextButton", "text");
    if (_widget && app && text) compose(iconName);
}

// Measures icon and text, draws both into one pixmap, derives the greyed copy from it and hands
// the two to the widget. The caller has checked that widget, application and text exist.
void MotifIconTextButton::compose(const char* iconName)
{
    iconPixmap = convert(iconName, application, &iconWidth, &iconHeight);
    short m = 0, h = 0, ascent = 0;
    XFontStruct* font = GetDefaultFont(_widget, &m, &h, nullptr, nullptr, &ascent, nullptr, nullptr);
    fontMaxWidth = m;
    fontHeight = h;
    fontAscent = ascent;
    MotifDrawingContext dc(application);
    if (font) dc.font = font;
    // The text is measured with the font it is later drawn in; the picture width depends on this.
    textWidth = MotUtilTextWidth(&dc, text);

    int gap = fontMaxWidth / 2;
    // One gap goes left of the icon, one between icon and text and one right of the text. With a
    // maximum character width of 10 the gap is 5, so an icon of 32 and a text of 60 give width
    // 107, the icon at 5 and the text at 42.
    pictureWidth = gap * 3 + iconWidth + textWidth;
    pictureHeight = fontHeight > iconHeight ? fontHeight : iconHeight;
    // X refuses pixmaps with a side of 0.
    if (pictureWidth < 1) pictureWidth = 1;
    if (pictureHeight < 1) pictureHeight = 1;

    Display* display = application->display;
    unsigned depth = (unsigned)application->screenBitsize;
    composedPixmap = XCreatePixmap(display, application->rootWindow, pictureWidth, pictureHeight, depth);
    greyedPixmap = XCreatePixmap(display, application->rootWindow, pictureWidth, pictureHeight, depth);
    // One GC can draw into both pixmaps because they share root window and depth.
    GC gc = XCreateGC(display, composedPixmap, 0, nullptr);
    XSetForeground(display, gc, application->getPixelForIndex(0));
    // A new pixmap has undefined contents, so all of it is filled before icon and text are drawn.
    XFillRectangle(display, composedPixmap, gc, 0, 0, pictureWidth, pictureHeight);
    XSetForeground(display, gc, application->getPixelForIndex(1));
    XSetBackground(display, gc, application->getPixelForIndex(0));
    if (font) XSetFont(display, gc, font->fid);
    if (iconPixmap)
        XCopyArea(display, iconPixmap, composedPixmap, gc, 0, 0, iconWidth, iconHeight, gap,
                  (pictureHeight - iconHeight) / 2);
    dc.drawable = composedPixmap;
    dc.gc = gc;
    // The y value is the baseline of the text, hence the ascent added to the top of the centred
    // line.
    MotUtilDrawString(&dc, iconWidth + 2 * gap, (pictureHeight - fontHeight) / 2 + fontAscent, text);

    // The copy is taken when the picture is finished and before greying, so the normal look keeps
    // all its points.
    XCopyArea(display, composedPixmap, greyedPixmap, gc, 0, 0, pictureWidth, pictureHeight, 0, 0);
    MotifGreyPixmap(display, greyedPixmap, gc, application->getPixelForIndex(0), pictureWidth, pictureHeight);
    XFreeGC(display, gc);

    XtVaSetValues(_widget, XmNlabelType, XmPIXMAP, XmNlabelPixmap, composedPixmap, XmNlabelInsensitivePixmap,
                  greyedPixmap, XtNwidth, (Dimension)pictureWidth, XtNheight, (Dimension)pictureHeight,
                  XmNfillOnArm, False, nullptr);
}

MotifIconTextButton::~MotifIconTextButton()
{
    // As in MotifIconButton, the widget lets go of the pictures before they are freed.
    forgetPictures(_widget);
    freePixmap(application, iconPixmap);
    freePixmap(application, composedPixmap);
    freePixmap(application, greyedPixmap);
    MemFree(text, "MotifIconTextButton");
    text = nullptr;
}
