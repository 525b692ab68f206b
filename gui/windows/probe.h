// The widget probe for tests driven from outside: with ZQV_PROBE naming a
// file, the widget tree of every window is written there whenever it
// changes, one widget a line, so that a driver finds controls by name.
#pragma once
#include "gui/motif/application.h"

void zqvStartProbe(MotifApplication* app);
