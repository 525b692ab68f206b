// The signal watch of zqv: the handlers only set a flag; a short timer of
// the event loop (nested loops included) sees it and runs the exit.
#pragma once
#include "gui/motif/application.h"

constexpr unsigned long SIGNAL_WATCH_MS = 100;

void zqvWatchSignals(MotifApplication* app);
