// The SET commands of zqvc: SET ACCESS (an access rule for another node's
// users) and SET PASSWORD.
#pragma once
#include "cli/zqvccb.h"
#include "fileaccess/filespec.h"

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

// Checks a file specification against the server's file spaces and objects
// before a rule is defined, and fills in its file-space id: 0 accepted, 1
// unknown file space, 2 no matching object, 3 the query failed. The backup
// engine supplies it; while none is installed SET ACCESS defines no rule.
typedef int (*zqvcValidateAccess_t)(Sess_o* session, int ruleType, fileSpec_t* spec);
extern zqvcValidateAccess_t zqvcValidateAccess;
