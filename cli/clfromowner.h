// Whose objects a command may ask for: a user other than root reads its
// own objects, or another owner's only where an access rule grants it.
#pragma once
#include "session/session.h"

// 0 when the session may ask for fromOwner's objects of fromNode (empty:
// the session's own), else RC_ACCESS_DENIED, already reported.
int clFromOwnerCheck(Sess_o* s, const char* fromNode, const char* fromOwner);
