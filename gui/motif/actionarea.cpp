// The action area: its buttons in a row column, the default button and the
// close callback.
#include "gui/motif/actionarea.h"
#include "gui/motif/motmess.h"

#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <cstring>

namespace {
// Lays out a dialog's push buttons in a horizontal row and tracks which is the default and which
// callback answers a close request. Buttons are created inside the row column and kept in a
// growing array, where their index identifies them. Arrange is called once they are added: it sets
// the margins, marks the default and shows the area. A default chosen before that is only noted,
// while a later choice changes the widgets at once.
constexpr Dimension BUTTON_MARGIN = 8;
}  // namespace

MotifDialogBoxActionArea::MotifDialogBoxActionArea(MotifComponent* parent, const char* name)
    : MotifComponent(name), mode(MotifDialogBoxDefault), buttonList(nullptr), closeFunction(nullptr),
      closeData(nullptr), arranged(0), rowColumn(nullptr), buttonCapacity(0), buttonCount(0), defaultButton(-1)
{
    // On this return rowColumn stays null, which makes AddButton return null.
    if (!parent || !parent->_widget) return;
    setWidget(XmCreateForm(parent->_widget, (char*)(_name ? _name : "actionarea"), nullptr, 0));
    rowColumn = new ("MotifDialogBoxActionArea", "MotifRowColumn", "row column") MotifRowColumn(this, "buttons");
    if (!rowColumn || !rowColumn->_widget) return;
    XtVaSetValues(rowColumn->_widget, XmNorientation, XmHORIZONTAL, XmNspacing, (Dimension)5, XmNisAligned, True,
                  XmNadjustMargin, True, XmNmarginWidth, (Dimension)10, XmNtopAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
}

MotifDialogBoxActionArea::~MotifDialogBoxActionArea()
{
    // The area owns its buttons, including those given to it through operator+=. They go before
    // the row column that is their parent.
    for (int i = 0; i < buttonCount; ++i) delete buttonList[i];
    delete[] buttonList;
    buttonList = nullptr;
    buttonCount = buttonCapacity = 0;
    delete rowColumn;
    rowColumn = nullptr;
}

int MotifDialogBoxActionArea::operator+=(MotifPushButton* button)
{
    if (!button) return -1;
    // The array grows by ten places at a time: 0, 10, 20. The old array is deleted only after its
    // pointers are copied, so a failed allocation leaves the stored buttons intact.
    if (buttonCount == buttonCapacity) {
        int capacity = buttonCapacity + GROW_STEP;
        auto** larger = new ("MotifDialogBoxActionArea", "MotifPushButton *", "buttons") MotifPushButton*[capacity];
        if (!larger) return -1;
        if (buttonCount) memcpy(larger, buttonList, buttonCount * sizeof *buttonList);
        delete[] buttonList;
        buttonList = larger;
        buttonCapacity = capacity;
    }
    buttonList[buttonCount] = button;
    return buttonCount++;
}

MotifPushButton* MotifDialogBoxActionArea::AddButton(const char* widgetName, const char* text, MotifCallback cb,
                                                     void* d, char isClose)
{
    if (!rowColumn) return nullptr;
    auto* b = new ("MotifDialogBoxActionArea", "MotifPushButton", "button") MotifPushButton(rowColumn, widgetName, text, cb, d);
    if (!b) return nullptr;
    // The shadow thickness of 1 reserves room for the default border, so that marking a button
    // later needs just XmNshowAsDefault.
    if (b->_widget)
        XtVaSetValues(b->_widget, XmNshowAsDefault, (Dimension)0, XmNdefaultButtonShadowThickness, (Dimension)1,
                      nullptr);
    if ((*this += b) < 0) {
        // Not stored: the widget goes, so that no button without an owner stays.
        if (b->_widget) XtDestroyWidget(b->_widget);
        delete b;
        return nullptr;
    }
    // Done after the button is stored, so a failed one leaves the earlier close callback in place.
    // With several close buttons the last one added counts.
    if (isClose) {
        closeFunction = cb;
        closeData = d;
    }
    return b;
}

MotifPushButton* MotifDialogBoxActionArea::AddButton(const char* widgetName, int message, MotifCallback cb, void* d,
                                                     char isClose)
{
    return AddButton(widgetName, MotifMessage(message), cb, d, isClose);
}

MotifPushButton* MotifDialogBoxActionArea::getButton(int index) const
{
    return index >= 0 && index < buttonCount ? buttonList[index] : nullptr;
}

void MotifDialogBoxActionArea::Arrange()
{
    if (!_widget) return;
    // An empty area hides its row and stays unarranged, so a later call can still lay it out.
    if (buttonCount == 0) {
        if (rowColumn) rowColumn->unmanage();
        return;
    }
    for (int i = 0; i < buttonCount; ++i) {
        Widget w = buttonList[i]->_widget;
        if (!w) continue;
        XtVaSetValues(w, XmNalignment, XmALIGNMENT_CENTER, XmNmarginHeight, BUTTON_MARGIN, XmNmarginWidth,
                      BUTTON_MARGIN, XmNmarginLeft, BUTTON_MARGIN, XmNmarginRight, BUTTON_MARGIN, XmNmarginBottom,
                      BUTTON_MARGIN, XmNmarginTop, BUTTON_MARGIN, nullptr);
    }
    // The index was noted without a check, so -1 or a number past the last button gives null here
    // and no default is marked.
    MotifPushButton* d = getButton(defaultButton);
    if (d && d->_widget) {
        XtVaSetValues(d->_widget, XmNshowAsDefault, (Dimension)1, nullptr);
        // The mark on the button is only its look; XmNdefaultButton on the parent is what makes
        // the Return key activate it.
        if (XtParent(_widget)) XtVaSetValues(XtParent(_widget), XmNdefaultButton, d->_widget, nullptr);
    }
    arranged = 1;
    manage();
}

void MotifDialogBoxActionArea::setDefaultButton(int index)
{
    // The index is accepted unchecked because its button may not have been added yet.
    if (!arranged) {
        defaultButton = index;
        return;
    }
    MotifPushButton* n = getButton(index);
    // Once arranged, an index outside the range keeps the present default, so -1 does not remove
    // it.
    if (!n || index == defaultButton) return;
    MotifPushButton* old = getButton(defaultButton);
    if (old && old->_widget) XtVaSetValues(old->_widget, XmNshowAsDefault, (Dimension)0, nullptr);
    if (n->_widget) {
        XtVaSetValues(n->_widget, XmNshowAsDefault, (Dimension)1, nullptr);
        if (XtParent(_widget)) XtVaSetValues(XtParent(_widget), XmNdefaultButton, n->_widget, nullptr);
    }
    defaultButton = index;
}

// The callback receives the area's form, not the button, as its widget and null as call data, so a
// close callback must not rely on either.
void MotifDialogBoxActionArea::callCloseButton()
{
    if (closeFunction) closeFunction(_widget, closeData, nullptr);
}
