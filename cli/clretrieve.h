// The zqvc RETRIEVE command: archive copies chosen by their description
// are written back to their place or to a destination, through the
// restore engine's list road.
#pragma once
#include "session/session.h"

// 0 done (also when nothing was found), -1 refused, 1 no session, or the
// engine's code.
int ZqcRetrieve(Sess_o* session);
