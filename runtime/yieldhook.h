// The yield hook: the library calls zqYield inside long loops and waits so
// that a graphical program can keep its display alive. A program registers
// its own hook at start-up (zqClientInit, engine/clientinit.h); without one,
// zqYield returns at once.
#pragma once

// A hook gets the library's flag (0 or 1; no hook reads it). It must return
// promptly and must not re-enter the library: no message, log, trace or
// session call.
typedef void (*zqYieldHook_t)(int flag);

// Installs hook (null: the default, which does nothing).
void zqSetYieldHook(zqYieldHook_t hook);
void zqYield(int flag);
