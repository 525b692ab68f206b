// The graphical client's login hook: each sign-on request of the client
// library is answered with a dialog or a message box.
#pragma once
#include "session/loginhook.h"

// 0 when the user confirmed (or nothing had to be asked), RC_USER_ABORT
// when a dialog was cancelled.
int gsLoginCallback(const loginRequest* request);
