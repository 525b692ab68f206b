// Paned forms: the pane attachments at a split position and the drag that
// moves it.
#include "gui/motif/panedform.h"

#include <Xm/Form.h>
#include <string>

// Nests forms so that one boundary, at scaleValue percent, separates the two panes. The outer form
// holds the first pane and an inner form, and the inner form holds the separator and the second
// pane, so the separator travels with the boundary. A drag arrives at separator_motion_cb,
// SeparatorMotion turns the pointer position into a percentage, setScaleValue limits and stores
// it, and attach writes it to the widgets. The constructor sets the fraction base to 100 before
// its first attach, which lets form positions be read as percentages.
MotifPanedForm::MotifPanedForm(MotifComponent* parent, const char* name, char orient)
    : MotifLineForm(parent, name ? name : "aPanedForm", 'C', 0), separator(nullptr), outerForm(nullptr),
      firstPane(nullptr), secondPane(nullptr), rightOuterForm(nullptr), paneOrientation(orient),
      scaleValue((25 + 75) / 2), scaleMinimum(25), scaleMaximum(75)
{
    if (!_widget) return;
    bool row = orient == 'R';
    std::string base = _name ? _name : "aPanedForm";
    std::string paneName = base + (row ? ":leftForm" : ":upperForm");
    if (row) addRowForm(outerForm, nullptr);
    else addColumnForm(outerForm, nullptr);
    // Stopping here leaves the pane pointers null, a state that attach and SeparatorMotion test
    // for.
    if (!outerForm) return;
    firstPane = new ("MotifPanedForm", "MotifLineForm", "firstPane") MotifLineForm(outerForm, paneName.c_str(), 0);
    if (firstPane) *outerForm += firstPane;
    rightOuterForm = new ("MotifPanedForm", "MotifLineForm", "rightOuterForm")
        MotifLineForm(outerForm, (base + ":rightOuterForm").c_str(), row ? 'R' : 'C', 0);
    if (rightOuterForm) {
        *outerForm += rightOuterForm;
        separator = rightOuterForm->addSeparator('D');
        if (separator) {
            separator->setMovingType(1);
            separator->setMotionFunction(separator_motion_cb, this);
        }
        secondPane = new ("MotifPanedForm", "MotifLineForm", "secondPane")
            MotifLineForm(rightOuterForm, paneName.c_str(), 0);
        if (secondPane) {
            *rightOuterForm += secondPane;
            rightOuterForm->Arrange(secondPane);
        }
    }
    XtVaSetValues(outerForm->_widget, XmNfractionBase, 100, XmNresizable, False, nullptr);
    attach(scaleValue);
    Arrange(0);
    manage();
}

MotifPanedForm::~MotifPanedForm() {}

MotifLineForm* MotifPanedForm::getForm(int i)
{
    return i == 0 ? firstPane : i == 1 ? secondPane : nullptr;
}

void MotifPanedForm::attach(int v)
{
    // Both widgets are required, since moving only one edge would leave a gap or an overlap
    // between the panes.
    if (!firstPane || !firstPane->_widget || !rightOuterForm || !rightOuterForm->_widget) return;
    // The first pane's right edge and the inner form's left edge take the same position, so they
    // meet at v. The remaining sides are attached to the form and follow it when it is resized.
    if (paneOrientation == 'R') {
        XtVaSetValues(firstPane->_widget, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                      XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition,
                      v, nullptr);
        XtVaSetValues(rightOuterForm->_widget, XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                      XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, v,
                      nullptr);
    } else {
        XtVaSetValues(firstPane->_widget, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                      XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_POSITION, XmNbottomPosition,
                      v, nullptr);
        XtVaSetValues(rightOuterForm->_widget, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                      XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_POSITION,
                      XmNtopPosition, v, nullptr);
    }
}

void MotifPanedForm::setScaleValue(int percent)
{
    // With the initial limits, 10 becomes 25 and 90 becomes 75. The limited value is the one
    // stored, so getScaleValue agrees with what attach was given.
    if (percent < scaleMinimum) percent = scaleMinimum;
    if (percent > scaleMaximum) percent = scaleMaximum;
    scaleValue = percent;
    attach(scaleValue);
}

void MotifPanedForm::separator_motion_cb(void* data, int kind, int rootX, int rootY)
{
    if (data) static_cast<MotifPanedForm*>(data)->SeparatorMotion(kind, rootX, rootY);
}

void MotifPanedForm::SeparatorMotion(int kind, int rootX, int rootY)
{
    // Translating coordinates needs a real X window, which the form has only once it is realized.
    if (kind != 2 || !outerForm || !outerForm->_widget || !XtWindow(outerForm->_widget)) return;
    Widget w = outerForm->_widget;
    int ox = 0, oy = 0;
    Window child;
    // The pointer position is relative to the root window, so the form's origin is fetched in the
    // same system and subtracted below.
    XTranslateCoordinates(XtDisplay(w), XtWindow(w), RootWindowOfScreen(XtScreen(w)), 0, 0, &ox, &oy, &child);
    // These must be Dimension, because XtVaGetValues writes values of exactly that size through
    // the pointers.
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    bool row = paneOrientation == 'R';
    int d = row ? rootX - ox : rootY - oy;
    int size = row ? width : height;
    if (d < 1) d = 1;
    // A form without extent would cause a division by zero below.
    if (size < 1) return;
    // Multiplying first keeps the integer division from yielding 0: 130 pixels into a width of 400
    // give 32, while 40 give 10, which setScaleValue raises to 25.
    setScaleValue(d * 100 / size);
}

void MotifPanedForm::scale_change_cb(Widget, void* data, void*)
{
    if (data) static_cast<MotifPanedForm*>(data)->ScaleValueCB();
}

void MotifPanedForm::ScaleValueCB()
{
    // Limits only the position passed on, to 1..99, so neither pane shrinks to nothing; scaleValue
    // itself is unchanged.
    int v = scaleValue < 1 ? 1 : scaleValue > 99 ? 99 : scaleValue;
    attach(v);
}
