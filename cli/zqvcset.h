// The SET commands of zqvc: SET ACCESS (an access rule for another node's
// users) and SET PASSWORD.
#pragma once
#include "cli/zqvccb.h"
#include "filedesc/filespec.h"

// SET ACCESS and SET PASSWORD from the control block's operands (operand 0
// is the subcommand word); 1 for another subcommand.
int ZqcSetTop(zqvcCB_t* cb);
int SetAccess(zqvcCB_t* cb);

// The rule type of a type word: 11 for an abbreviation of BACKUP, 10 of
// ARCHIVE, 0 for none.
int zqvcAccessType(const char* word);
// The user of the rule: the given one, the match-all pattern when none is
// given, and an empty name for root.
const char* zqvcAccessUser(const char* given);
