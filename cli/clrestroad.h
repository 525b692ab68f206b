// What RESTORE and RETRIEVE share: the objects of one run, the checks of
// the source and destination operands, and the classic road (the list
// built from queries, the destination folders made, the objects written).
#pragma once
#include "cli/clrestprog.h"
#include "engine/restobj.h"
#include "fileaccess/corrtab.h"
#include "session/session.h"

// The objects of one command, freed at its end.
struct RestoreRun {
    RestoreObj*     obj = nullptr;
    RestoreProgress progress{};
    fileSpec_t*     source = nullptr;
    fileSpec_t*     dest = nullptr;
    RestoreSpec     spec{};
    bool            specMade = false;
    ~RestoreRun();
};

// The start of a command: the verbose header, the operand check, the
// restore object in the mode, the sign-on for the target node and owner
// (FROMOWNER, else the user's own: an empty owner would match everyone's).
// 0, -1 refused (after a message) or 1 no session.
int clrBeginRun(Sess_o* session, RestoreRun* run, uint32_t mode, unsigned header);
// Parses the source (operand 1) against the session's target node and the
// optional destination (operand 2) into run; fsName receives the file
// space the source matched (CT_NAME_MAX + 1). With statDest (RESTORE) the
// destination's file system must answer a status call. 0, or -1 after
// message 1081, 1906, 1082, 1071 or 1251 on standard error.
int clrParseOperands(Sess_o* session, RestoreRun* run, char* fsName, bool statDest = false);
// The classic road once the specification is final: 0 done (also when
// nothing was found, after message 1092), -1 when the list or the
// destination folders could not be made, or the engine's code.
int clrClassicRoad(Sess_o* session, RestoreRun* run);
// A run that reached its end with objects failed (the command's counts)
// ends with CLS_SOME_FAILED instead of 0.
int clrOutcome(int rc);
