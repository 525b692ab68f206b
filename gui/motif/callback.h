// The caller callback of every component: a function of the widget, the
// caller's data pointer and the toolkit's (or the component's) call data.
#pragma once
#include <X11/Intrinsic.h>

typedef void (*MotifCallback)(Widget w, void* data, void* callData);
