// The status hooks of the file-system trees.
#include "gui/controllers/treestatus.h"

namespace {
// Keeps one set of hooks for the whole program and forwards messages to it. Setting null clears
// both, and a message without a controller or hook is dropped.
cgTreeStatusHooks g_hooks{};
}

void cgSetTreeStatusHooks(const cgTreeStatusHooks* hooks) { g_hooks = hooks ? *hooks : cgTreeStatusHooks{}; }

void cgTreeStatusMessage(DcgBaseController* ctl, int type, int msg, const char* insert)
{
    if (ctl && g_hooks.statusMessage) g_hooks.statusMessage(ctl, type, msg, insert);
}

void cgTreeWarning(DcgBaseController* ctl, int msg)
{
    if (ctl && g_hooks.warning) g_hooks.warning(ctl, msg);
}
