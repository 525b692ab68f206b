// MotifPopupMenu: a popup menu of push buttons addressed by 0-based index;
// a pick calls back with a pointer to the index.
#pragma once
#include "gui/motif/button.h"

class MotifPopupMenu : public MotifComponent {
public:
    MotifPushButton** buttons;
    int               buttonCapacity;
    int               buttonCount;
    MotifCallback     callback;
    void*             data;

    static constexpr int INITIAL_CAPACITY = 10;

    MotifPopupMenu(MotifComponent* parent, const char* name, MotifCallback cb, void* data);
    ~MotifPopupMenu() override;   // deletes the button components and the array

    MotifPushButton* addButton(const char* text);   // null when it cannot be stored
    // Positions the menu at the event when one is given, then pops it up.
    void showMenu(XEvent* event);

    static void popupPressedCB(Widget w, void* client, void* call);
    void PopupPressed(Widget w, void* callData);
};
