// The popup menu: its buttons, array doubling and the index report.
#include "gui/motif/popupmenu.h"

#include <Xm/RowColumn.h>
#include <cstring>

// Creates a Motif popup menu and reports a pick as an index into buttons. addButton gives each
// button popupPressedCB with this menu as its data, and PopupPressed finds the picked button again
// by its widget. The menu owns the buttons and their array, and an index is the order of adding.
MotifPopupMenu::MotifPopupMenu(MotifComponent* parent, const char* name, MotifCallback cb, void* d)
    : MotifComponent(name), buttons(nullptr), buttonCapacity(0), buttonCount(0), callback(cb), data(d)
{
    buttons = new ("MotifPopupMenu", "MotifPushButton *", "buttons") MotifPushButton*[INITIAL_CAPACITY];
    if (buttons) buttonCapacity = INITIAL_CAPACITY;
    if (!parent || !parent->_widget) return;
    setWidget(XmCreateSimplePopupMenu(parent->_widget, (char*)(_name ? _name : ""), nullptr, 0));
}

MotifPopupMenu::~MotifPopupMenu()
{
    for (int i = 0; i < buttonCount; ++i) delete buttons[i];
    delete[] buttons;
    buttons = nullptr;
    buttonCount = buttonCapacity = 0;
}

MotifPushButton* MotifPopupMenu::addButton(const char* text)
{
    if (!_widget) return nullptr;
    // Grows while one slot is still free: at capacity 10, the tenth button doubles it to 20. If
    // the constructor got no array, the first one is made here.
    if (buttonCount + 1 >= buttonCapacity) {
        int capacity = buttonCapacity > 0 ? buttonCapacity * 2 : INITIAL_CAPACITY;
        auto** larger = new ("MotifPopupMenu", "MotifPushButton *", "buttons") MotifPushButton*[capacity];
        if (!larger) return nullptr;
        if (buttonCount) memcpy(larger, buttons, buttonCount * sizeof *buttons);
        delete[] buttons;
        buttons = larger;
        buttonCapacity = capacity;
    }
    auto* b = new ("MotifPopupMenu", "MotifPushButton", "button") MotifPushButton(this, "", text, popupPressedCB, this);
    if (b) buttons[buttonCount++] = b;
    return b;
}

void MotifPopupMenu::showMenu(XEvent* event)
{
    if (!_widget) return;
    // The position has to be set before the menu is managed, since managing pops it up.
    if (event) XmMenuPosition(_widget, &event->xbutton);
    manage();
}

void MotifPopupMenu::popupPressedCB(Widget w, void* client, void* call)
{
    if (client) static_cast<MotifPopupMenu*>(client)->PopupPressed(w, call);
}

void MotifPopupMenu::PopupPressed(Widget w, void*)
{
    int index = -1;
    for (int i = 0; i < buttonCount; ++i)
        if (buttons[i]->_widget == w) index = i;
    // The callback gets the address of a local variable, so it must copy the index if it needs it
    // later.
    if (index >= 0 && callback) callback(w, data, &index);
}
