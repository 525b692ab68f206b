// What the client options say about the end of a function's run.
#pragma once
#include "session/session.h"

// Whether the selection window comes back after a run (GUITREEVIEWAFTERBACKUP).
bool cgTreeViewAfterBackup(Sess_o* session);
