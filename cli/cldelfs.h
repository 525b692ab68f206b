// The DELETE commands of zqvc: DELETE ACCESS (the rule listing), and
// DELETE FILESPACE, which lets the user pick one of the node's file spaces
// and, once confirmed, has the server remove it with all its data.
#pragma once
#include "cli/zqvccb.h"

// ACCESS, ARCHIVE and FILESPACE; 1 for another subcommand.
int ZqcDeleteTop(zqvcCB_t* cb);
// 0 (nothing to delete, or the user said no), 1 refused or stopped by the
// user, -1 the table could not be read, or the server's failure code.
int DeleteFilespace(zqvcCB_t* cb);
