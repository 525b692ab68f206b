// Typing and pasting through real input for the field tests: text typed
// key by key, and a PRIMARY selection owned by a text field of the test,
// pasted with button 2.
#pragma once
#include "tests/gui/support/xinput.h"

#include <string>

// Letters, digits, '-', '/', '.', '_' and blanks; one key each.
void zqxType(MotifApplication* app, const std::string& text);
// The text of a text field, as the widget holds it.
std::string zqxFieldText(Widget field);
// A text field that owns PRIMARY with the given text selected; it stays
// the owner until destroyed.
class ZqxPrimaryOwner {
public:
    ZqxPrimaryOwner(MotifApplication* app, const std::string& text);
    ~ZqxPrimaryOwner();
    bool owns() const;
    ZqxPrimaryOwner(const ZqxPrimaryOwner&) = delete;
    ZqxPrimaryOwner& operator=(const ZqxPrimaryOwner&) = delete;

private:
    MotifApplication* app_;
    Widget shell_;
    Widget field_;
};
// Pastes PRIMARY at the pointer position inside the field (button 2).
void zqxPastePrimary(MotifApplication* app, Widget field, int dx = -1);
