// Line forms: children, spacers and separators, and their arrangement by
// form attachments.
#include "gui/motif/lineform.h"
#include "gui/motif/motutil.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <cstring>

namespace {

// Wraps an XmForm widget around a growing array of child components and places them in a line
// through form attachments. Children are created under the form and then appended with +=, by the
// caller or by the helpers for nested forms, spacers and separators. Appending only records a
// child; the attachments are set when Arrange walks the array, so it has to run after the last
// child is added and again after later additions. Spacer sizes given in characters rest on a font
// that is measured once and cached.
Widget createForm(Widget parent, const char* name)
{
    return XmCreateForm(parent, (char*)(name ? name : ""), nullptr, 0);
}

// The four attachments of one child, set in one call so that the form
// never lays out a half-changed child.
class Attachments {
public:
    // XmATTACH_WIDGET also needs the neighbour and XmATTACH_POSITION the position, so these kinds
    // take two arguments; the form and none kinds take one.
    void side(const char* attachment, const char* widgetRes, const char* positionRes, unsigned char how,
              Widget to = nullptr, int position = 0)
    {
        XtSetArg(args_[n_], (char*)attachment, how); ++n_;
        if (how == XmATTACH_WIDGET) { XtSetArg(args_[n_], (char*)widgetRes, to); ++n_; }
        if (how == XmATTACH_POSITION) { XtSetArg(args_[n_], (char*)positionRes, position); ++n_; }
    }
    void apply(Widget w) { XtSetValues(w, args_, n_); }

private:
    // Four sides with at most two arguments each fill exactly eight places. The count is not
    // checked, so one object takes one call for each side.
    Arg      args_[8];
    Cardinal n_ = 0;
};

}  // namespace

// Runs before the parent test in the constructors, so a form that gets no widget still has a valid
// empty list for += and the destructor.
void MotifLineForm::init(char orient)
{
    elementListPP = nullptr;
    font = nullptr;
    orientation = orient;
    elementCount = elementCapacity = 0;
    charWidth = charHeight = 0;
}

MotifLineForm::MotifLineForm(MotifComponent* parent, const char* name, char orient, int margin)
    : MotifComponent(name)
{
    init(orient);
    if (!parent || !parent->_widget) return;
    setWidget(createForm(parent->_widget, _name));
    if (margin > 0) XtVaSetValues(_widget, XmNmarginWidth, (Dimension)margin, XmNmarginHeight, (Dimension)margin, nullptr);
    manage();
}

MotifLineForm::MotifLineForm(MotifComponent* parent, const char* name, int margin)
    : MotifLineForm(parent, name, ' ', margin) {}

MotifLineForm::MotifLineForm(Widget parent, const char* name) : MotifComponent(name)
{
    init(' ');
    if (!parent) return;
    setWidget(createForm(parent, _name));
    manage();
}

MotifLineForm::~MotifLineForm()
{
    for (int i = 0; i < elementCount; ++i) delete elementListPP[i];
    delete[] elementListPP;
    elementListPP = nullptr;
    elementCount = elementCapacity = 0;
}

// The array grows by GROW_STEP, so the 1st, 11th and 21st child bring a new one. A stored child is
// deleted by the form later, so it must come from new and be appended only once.
MotifLineForm& MotifLineForm::operator+=(MotifComponent* child)
{
    if (!child) return *this;
    if (elementCount == elementCapacity) {
        int capacity = elementCapacity + GROW_STEP;
        auto** larger = new ("MotifLineForm:+=", "MotifComponent *", "larger list") MotifComponent*[capacity];
        if (!larger) return *this;
        if (elementCount) memcpy(larger, elementListPP, elementCount * sizeof *elementListPP);
        delete[] elementListPP;
        elementListPP = larger;
        elementCapacity = capacity;
    }
    elementListPP[elementCount++] = child;
    return *this;
}

int MotifLineForm::indexOf(MotifComponent* child) const
{
    for (int i = 0; child && i < elementCount; ++i)
        if (elementListPP[i] == child) return i;
    return -1;
}

// On return, out is null if the allocation failed. Otherwise it points to a row that this form
// deletes once += has stored it, so the pointer ends with clear or the destructor.
void MotifLineForm::addRowForm(MotifLineForm*& out, const char*)
{
    out = new ("MotifLineForm::addRowForm", "MotifLineForm", "row") MotifLineForm(this, nullptr, 'R', 0);
    if (out) *this += out;
}

void MotifLineForm::addColumnForm(MotifLineForm*& out, const char*)
{
    out = new ("MotifLineForm::addColumnForm", "MotifLineForm", "column") MotifLineForm(this, nullptr, 'C', 0);
    if (out) *this += out;
}

// In a column (or a form without orientation) a spacer sets its height, in
// a row its width.
MotifSeparator* MotifLineForm::addSpacer(int size)
{
    bool across = orientation != 'C' && orientation != ' ';
    auto* s = new ("MotifLineForm::addSpace", "MotifSeparator", "space")
        MotifSeparator(this, nullptr, across ? 'C' : 'R', 'N', 0);
    if (!s) return nullptr;
    if (s->_widget) {
        // Dimension is unsigned, so a negative size is raised to 0 here; -1 would otherwise turn
        // into 65535 pixels.
        Dimension d = (Dimension)(size > 0 ? size : 0);
        if (across) XtVaSetValues(s->_widget, XmNwidth, d, nullptr);
        else XtVaSetValues(s->_widget, XmNheight, d, nullptr);
    }
    *this += s;
    // The append reports no failure, so looking the spacer up again tells whether it was stored.
    return indexOf(s) >= 0 ? s : nullptr;
}

MotifSeparator* MotifLineForm::addSpace(int pixels) { return addSpacer(pixels); }

// Both character spacers call this first, and only the first successful call measures. Without a
// widget the character sizes stay 0.
void MotifLineForm::measureFont(const char* labelName)
{
    if (font || !_widget) return;
    Widget label = XmCreateLabel(_widget, (char*)labelName, nullptr, 0);
    short w = 0, h = 0;
    // The label stays, unmanaged: the font belongs to its font list.
    font = GetDefaultFont(label, &w, &h, nullptr, nullptr, nullptr, nullptr, nullptr);
    charWidth = w;
    charHeight = h;
}

MotifSeparator* MotifLineForm::addCharSpace(int count)
{
    measureFont("dummylabel");
    bool across = orientation != 'C' && orientation != ' ';
    return addSpacer(count * (across ? charWidth : charHeight));
}

MotifSeparator* MotifLineForm::addCharSpace(float count)
{
    measureFont("dummywidget");
    bool across = orientation != 'C' && orientation != ' ';
    // The product is cut toward zero: 1.5 characters of 9 pixels give 13.
    return addSpacer((int)(count * (float)(across ? charWidth : charHeight)));
}

MotifSeparator* MotifLineForm::addSeparator(char style)
{
    auto* s = new ("MotifLineForm::addSeparator", "MotifSeparator", "separator")
        MotifSeparator(this, nullptr, orientation == ' ' ? 'R' : orientation, style, 0);
    if (!s) return nullptr;
    *this += s;
    return indexOf(s) >= 0 ? s : nullptr;
}

// Across the line each child is attached to the form on both sides. Along it, children up to the
// stretch child hang on the one before, and those from it onward on the one after, so the stretch
// child is held at both ends and takes the free space. With four children and stretch 1, child 0
// sits at the form's start, child 1 spans from child 0 to child 2, child 2 hangs on child 3, and
// child 3 sits at the form's end.
void MotifLineForm::Arrange(char orient, int stretch)
{
    if (elementCount == 0 || !_widget) return;
    if (stretch == -2) stretch = elementCount - 1;
    if (stretch < -1 || stretch >= elementCount) return;
    // Equal shares need a stated direction; with a stretch child, anything but 'C' counts as a
    // row.
    if (stretch == -1 && orient != 'C' && orient != 'R') return;
    bool column = orient == 'C';
    // Along the direction: the start and end sides; across it: the other two.
    const char* start[3] = {column ? XmNtopAttachment : XmNleftAttachment, column ? XmNtopWidget : XmNleftWidget,
                            column ? XmNtopPosition : XmNleftPosition};
    const char* end[3] = {column ? XmNbottomAttachment : XmNrightAttachment,
                          column ? XmNbottomWidget : XmNrightWidget, column ? XmNbottomPosition : XmNrightPosition};
    const char* side1 = column ? XmNleftAttachment : XmNtopAttachment;
    const char* side2 = column ? XmNrightAttachment : XmNbottomAttachment;
    // Positions are fractions of this base, so it must equal the child count: with three children,
    // child 1 runs from 1/3 to 2/3.
    if (stretch == -1) XtVaSetValues(_widget, XmNfractionBase, elementCount, nullptr);

    for (int i = 0; i < elementCount; ++i) {
        Widget w = elementListPP[i]->_widget;
        // A child without a widget keeps its index, so its equal share stays empty, and a
        // neighbour that would hang on it is left loose on that side.
        if (!w) continue;
        Attachments a;
        a.side(side1, nullptr, nullptr, XmATTACH_FORM);
        a.side(side2, nullptr, nullptr, XmATTACH_FORM);
        if (stretch == -1) {
            a.side(start[0], start[1], start[2], XmATTACH_POSITION, nullptr, i);
            a.side(end[0], end[1], end[2], XmATTACH_POSITION, nullptr, i + 1);
            a.apply(w);
            continue;
        }
        Widget before = i > 0 ? elementListPP[i - 1]->_widget : nullptr;
        Widget after = i + 1 < elementCount ? elementListPP[i + 1]->_widget : nullptr;
        // A loose end is written as XmATTACH_NONE instead of being left out, so a second Arrange
        // also undoes what an earlier one attached there.
        if (i == 0) a.side(start[0], start[1], start[2], XmATTACH_FORM);
        else if (i <= stretch && before) a.side(start[0], start[1], start[2], XmATTACH_WIDGET, before);
        else a.side(start[0], start[1], start[2], XmATTACH_NONE);
        if (i == elementCount - 1) a.side(end[0], end[1], end[2], XmATTACH_FORM);
        else if (i >= stretch && after) a.side(end[0], end[1], end[2], XmATTACH_WIDGET, after);
        else a.side(end[0], end[1], end[2], XmATTACH_NONE);
        a.apply(w);
    }
}

void MotifLineForm::Arrange(int stretch)
{
    Arrange(orientation == 'R' || orientation == 'C' ? orientation : 'R', stretch);
}

void MotifLineForm::Arrange(MotifComponent* stretchChild)
{
    int i = indexOf(stretchChild);
    Arrange(i >= 0 ? i : 0);
}

void MotifLineForm::setResizePolicy(int grow)
{
    if (_widget) XtVaSetValues(_widget, XmNresizePolicy, grow ? XmRESIZE_GROW : XmRESIZE_ANY, nullptr);
}

void MotifLineForm::setBorderAndMargin(int border, int margin)
{
    if (!_widget) return;
    // The shadow lies inside the form's edge, so the margin has to include it: border 2 and margin
    // 5 give 7, which leaves 5 pixels free.
    Dimension m = (Dimension)(border + margin);
    XtVaSetValues(_widget, XmNshadowThickness, (Dimension)border, XmNmarginWidth, m, XmNmarginHeight, m, nullptr);
}

void MotifLineForm::setBorder(int b)
{
    // Zero means no change, so this call cannot remove a border. Any other value also replaces the
    // margins set before.
    if (!b || !_widget) return;
    XtVaSetValues(_widget, XmNshadowThickness, (Dimension)b, XmNmarginWidth, (Dimension)b, XmNmarginHeight,
                  (Dimension)b, nullptr);
}

void MotifLineForm::setMargin(int m)
{
    if (!m || !_widget) return;
    XtVaSetValues(_widget, XmNmarginWidth, (Dimension)m, XmNmarginHeight, (Dimension)m, nullptr);
}

void MotifLineForm::clear()
{
    if (elementCount == 0) return;
    auto* widgets = new ("MotifLineForm::clear", "Widget", "deleting widgets") Widget[elementCount];
    int n = 0;
    for (int i = 0; i < elementCount; ++i)
        if (elementListPP[i]->_widget && widgets) widgets[n++] = elementListPP[i]->_widget;
    // One call for all the widgets spares the form a new layout after each of them. If the
    // temporary array could not be had, the loop below unmanages them one by one, before each
    // component and its widget pointer are gone.
    if (widgets && n) XtUnmanageChildren(widgets, (Cardinal)n);
    delete[] widgets;
    for (int i = 0; i < elementCount; ++i) {
        if (!widgets && elementListPP[i]->_widget) XtUnmanageChild(elementListPP[i]->_widget);
        delete elementListPP[i];
        elementListPP[i] = nullptr;
    }
    // The array and its capacity are kept for the next children.
    elementCount = 0;
}
