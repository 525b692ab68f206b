// Labels that keep their whole text and show the first line, and icon labels.
#include "gui/motif/label.h"
#include "gui/motif/iconutil.h"
#include "gui/motif/motmess.h"

#include <Xm/Label.h>
#include <cstring>

// The 0 returned for an unknown letter can also be a real alignment value, so callers must look at
// known to tell the two apart.
unsigned char MotifAlignment(char alignment, int* known)
{
    if (known) *known = 1;
    switch (alignment) {
    case 'L': return XmALIGNMENT_BEGINNING;
    case 'C': return XmALIGNMENT_CENTER;
    case 'R': return XmALIGNMENT_END;
    default:
        if (known) *known = 0;
        return 0;
    }
}

// Shared by the constructors. kept is cleared before the parent test, so the destructor can delete
// it even when no widget was made. It stays null until setLabel is first called.
void MotifLabel::create(Widget parent, const char* text, char alignment)
{
    kept = nullptr;
    if (!parent) return;
    XmString s = XmStringCreateLocalized((char*)(text ? text : ""));
    Arg args[2];
    int n = 0;
    XtSetArg(args[n], XmNlabelString, s); ++n;
    int known = 0;
    unsigned char a = MotifAlignment(alignment, &known);
    // An unknown letter, including the 0 passed by constructors without an alignment, adds no
    // resource and leaves the widget's own default.
    if (known) { XtSetArg(args[n], XmNalignment, a); ++n; }
    setWidget(XmCreateLabel(parent, (char*)(_name ? _name : ""), args, n));
    manage();
    // The label widget holds its own copy of the string, so this one is freed once the widget
    // exists.
    XmStringFree(s);
}

MotifLabel::MotifLabel(MotifComponent* parent, const char* name, const char* text) : MotifComponent(name)
{
    create(parent ? parent->_widget : nullptr, text, 0);
}

MotifLabel::MotifLabel(MotifComponent* parent, const char* name, const char* text, char alignment)
    : MotifComponent(name)
{
    create(parent ? parent->_widget : nullptr, text, alignment);
}

MotifLabel::MotifLabel(MotifComponent* parent, const char* name, int message, char alignment)
    : MotifComponent(name)
{
    create(parent ? parent->_widget : nullptr, MotifMessage(message), alignment);
}

MotifLabel::MotifLabel(Widget parent, const char* name, const char* text) : MotifComponent(name)
{
    create(parent, text, 0);
}

MotifLabel::~MotifLabel()
{
    delete[] kept;
    kept = nullptr;
}

// Null counts as empty text. The new copy is made before the old one is deleted, so text may point
// into kept, and a failed allocation leaves the label as it was.
void MotifLabel::setLabel(const char* text)
{
    if (!text) text = "";
    size_t n = strlen(text);
    char* copy = new ("MotifLabel::setLabel", "char", "kept text") char[n + 1];
    if (!copy) return;
    memcpy(copy, text, n + 1);
    delete[] kept;
    kept = copy;
    if (!_widget) return;
    // The widget shows the kept text up to its first newline.
    char* newline = strchr(kept, '\n');
    // The kept text is cut at the newline just long enough to build the X string, then restored:
    // "Error\nDisk full" shows "Error" while kept holds both lines.
    if (newline) *newline = '\0';
    XmString s = XmStringCreateLocalized(kept);
    if (newline) *newline = '\n';
    XtVaSetValues(_widget, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void MotifLabel::setLabel(int message) { setLabel(MotifMessage(message)); }

void MotifLabel::setForegroundColor(unsigned long pixel)
{
    if (_widget) XtVaSetValues(_widget, XtNforeground, (Pixel)pixel, nullptr);
}

void MotifLabel::allowRecomputeSize(char flag)
{
    if (_widget) XtVaSetValues(_widget, XmNrecomputeSize, (Boolean)(flag ? True : False), nullptr);
}

namespace {
// Converts at the application's screen depth; the null pointers mean the size is not wanted.
// Without an application or icon name there is no pixmap.
Pixmap convert(const char* iconName, MotifApplication* app)
{
    if (!app || !iconName) return 0;
    return MotUtilIconToPixmap(iconName, app, app->screenBitsize, nullptr, nullptr);
}

// The same pixmap serves the insensitive state, so the icon remains visible when the label is
// disabled.
void showPixmap(Widget w, Pixmap p)
{
    XtVaSetValues(w, XmNlabelType, XmPIXMAP, XmNlabelPixmap, p, XmNlabelInsensitivePixmap, p, nullptr);
}
}  // namespace

// The base builds a label with empty text, which is what remains if the conversion gives no
// pixmap.
MotifIcon::MotifIcon(MotifComponent* parent, const char* name, const char* iconName, MotifApplication* app)
    : MotifLabel(parent, name, ""), application(app), pixmap(0)
{
    pixmap = convert(iconName, app);
    if (pixmap && _widget) showPixmap(_widget, pixmap);
}

// The widget never keeps a released pixmap.
MotifIcon::~MotifIcon()
{
    // The widget is detached from the pixmap before it is freed, since it could still redraw from
    // it.
    if (pixmap && _widget)
        XtVaSetValues(_widget, XmNlabelPixmap, XmUNSPECIFIED_PIXMAP, XmNlabelInsensitivePixmap,
                      XmUNSPECIFIED_PIXMAP, nullptr);
    if (pixmap && application) XFreePixmap(application->display, pixmap);
    pixmap = 0;
}

// The icon owns its pixmap. A failed conversion keeps the old picture, and on success the new one
// is shown before the old is freed. A nonzero p also proves application is not null, because
// convert gives 0 without one.
void MotifIcon::setIcon(const char* iconName)
{
    Pixmap p = convert(iconName, application);
    if (!p) return;
    if (_widget) showPixmap(_widget, p);
    if (pixmap) XFreePixmap(application->display, pixmap);
    pixmap = p;
}
