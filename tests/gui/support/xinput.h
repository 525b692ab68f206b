// Real input for GUI tests through XTest: pointer moves, clicks and keys at
// widgets, bounded waits that keep the toolkit's loop running, and small
// readers of what a widget shows.
#pragma once
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/application.h"

#include <functional>
#include <string>

// Runs the toolkit's loop (events and timers) for that long.
void zqxPumpFor(MotifApplication* app, int ms);
// Runs it until done() or the time is up; done()'s last answer.
bool zqxWaitFor(MotifApplication* app, int ms, const std::function<bool()>& done);
// Waits until the widget's window is viewable (at most ms).
bool zqxWaitViewable(MotifApplication* app, Widget w, int ms = 5000);
bool zqxIsViewable(Display* display, Window window);
// Waits until an entry of a menu just posted is on the screen, then lets the
// menu settle: a click that follows the posting one at once is not taken
// as a pick.
bool zqxWaitPosted(MotifApplication* app, Widget entry, int ms = 3000);

// The widget's place on the screen and its size.
void zqxRootGeometry(Widget w, int* x, int* y, int* width, int* height);
// Moves the pointer to (dx, dy) inside the widget (its middle by default).
void zqxMoveTo(MotifApplication* app, Widget w, int dx = -1, int dy = -1);
void zqxMoveToRoot(MotifApplication* app, int x, int y);
void zqxButton(MotifApplication* app, unsigned button, bool press);
// Move, press and release button 1 at the widget's middle.
void zqxClick(MotifApplication* app, Widget w);
// A key by keysym, with modifier keysyms held around it.
void zqxKey(MotifApplication* app, KeySym key, KeySym modifier = NoSymbol);
// Gives the widget's shell the keyboard focus and the widget Motif's focus.
void zqxFocus(MotifApplication* app, Widget w);

// The first line of a label's or button's text.
std::string zqxLabelText(Widget w);
// The first child of a widget tree with this name (depth first), or null.
Widget zqxFindNamed(Widget root, const std::string& name);
