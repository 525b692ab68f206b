// Checking an access rule's object operand before the rule is stored: the
// operand must name objects the server holds for this node.
#pragma once
#include "filedesc/filespec.h"
#include "session/session.h"

constexpr int BU_ACCESS_BACKUP = 11;   // any other access type means archive objects

enum : int {
    BU_ACCESS_OK        = 0,   // the any-match text, or some object matches
    BU_ACCESS_NO_FS     = 1,   // the server has no such file space for the node
    BU_ACCESS_NO_MATCH  = 2,
    BU_ACCESS_QRY_ERROR = 3,   // sending the query or reading its answers failed
    BU_ACCESS_NO_SPEC   = 4,   // the operand did not parse
};

// *spec: in for the API client (already parsed), else out; the caller owns
// what it gets. parseFlag is kept for the callers; the operand parser of this
// platform takes none.
int buValidateAccess(Sess_o* sess, int accessType, fileSpec_t** spec, int parseFlag, const char* operand);
