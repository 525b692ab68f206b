// QUERY RESTORE: the restartable restores the server keeps for the node,
// and their listing (shared with the restore commands that choose one).
#pragma once
#include "engine/restobj.h"

// 0 listed, 1 no session, 102 no memory, 121 none kept (after message
// 11046), or the query's code.
int QueryRE();
// Lists the entries numbered from 1; 0, or 101 when the user quit.
int ZqcPrintRestQryResp(RestartList_t* list);
