// The zqvc RESTORE command: the source and destination checks, the
// restore specification from the options, and the choice between the
// no-query restore (the server selects and streams) and the classic one
// (the client builds the list from queries).
#pragma once
#include "engine/restobj.h"
#include "session/session.h"

// 0 done (also when nothing was found), -1 refused, 1 no session, or the
// engine's code; the no-query restore succeeds only with 0 and 2.
int ZqcRestore(Sess_o* session);
// The options of the command into the specification.
void InitRestSpec(RestoreSpec* spec, const char* fsName);
