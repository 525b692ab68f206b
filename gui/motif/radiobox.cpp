// The radio box: its buttons, the remembered index and the switch reports.
#include "gui/motif/radiobox.h"
#include "gui/motif/motmess.h"

#include <Xm/RowColumn.h>
#include <cstring>

// Wraps a Motif radio box and follows its lit button as an index into buttons. Motif switches the
// old button off when another goes on; each toggle reports through radiochangeCB to RadioChange,
// which finds it by its widget and updates activeIndex. setActiveButton changes the same index
// from the program's side. The box owns the buttons and their array.
MotifRadioBox::MotifRadioBox(MotifComponent* parent, const char* name, MotifCallback cb, void* d, char orientation)
    : MotifComponent(name), activeIndex(-1), buttons(nullptr), buttonCount(0), buttonCapacity(0), callback(cb),
      data(d)
{
    if (!parent || !parent->_widget) return;
    Arg args[1];
    int n = 0;
    // Otherwise n stays 0 and the radio box keeps Motif's default, a vertical column.
    if (orientation == 'R') { XtSetArg(args[n], XmNorientation, XmHORIZONTAL); ++n; }
    setWidget(XmCreateRadioBox(parent->_widget, (char*)(_name ? _name : ""), args, n));
    manage();
}

MotifRadioBox::~MotifRadioBox()
{
    for (int i = 0; i < buttonCount; ++i) delete buttons[i];
    delete[] buttons;
    buttons = nullptr;
    buttonCount = buttonCapacity = 0;
}

MotifToggleButton* MotifRadioBox::addRadioButton(const char* name, const char* text)
{
    // The first button makes room for 10 and the eleventh for 20. If the allocation fails, the
    // existing array and its buttons stay in use.
    if (buttonCount == buttonCapacity) {
        int capacity = buttonCapacity + GROW_STEP;
        auto** larger = new ("MotifRadioBox", "MotifToggleButton *", "buttons") MotifToggleButton*[capacity];
        if (!larger) return nullptr;
        if (buttonCount) memcpy(larger, buttons, buttonCount * sizeof *buttons);
        delete[] buttons;
        buttons = larger;
        buttonCapacity = capacity;
    }
    auto* b = new ("MotifRadioBox", "MotifToggleButton", "button")
        MotifToggleButton(this, name, text, 0, radiochangeCB, this, 'L');
    if (b) buttons[buttonCount++] = b;
    return b;
}

MotifToggleButton* MotifRadioBox::addRadioButton(const char* name, int message)
{
    return addRadioButton(name, MotifMessage(message));
}

void MotifRadioBox::setActiveButton(int index)
{
    for (int i = 0; i < buttonCount; ++i) buttons[i]->setState(i == index ? 1 : 0);
    if (index >= 0 && index < buttonCount) activeIndex = index;
}

void MotifRadioBox::radiochangeCB(Widget w, void* client, void* call)
{
    if (client) static_cast<MotifRadioBox*>(client)->RadioChange(w, call);
}

// The button going off reports first (the index becomes -1, no callback),
// then the one going on (its index, one callback).
void MotifRadioBox::RadioChange(Widget w, void* callData)
{
    // Cleared before the search, so that a button going off, or a widget that is not in the list,
    // leaves -1.
    activeIndex = -1;
    for (int i = 0; i < buttonCount; ++i) {
        if (buttons[i]->_widget != w) continue;
        if (buttons[i]->getState()) {
            // Set before the callback runs, so the caller can already ask getActiveButton for the
            // new index.
            activeIndex = i;
            if (callback) callback(w, data, callData);
        }
        return;
    }
}
