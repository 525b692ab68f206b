// Restartable restores in zqvc: the list of those the server keeps for the
// node, the user's choice of one, CANCEL RESTORE (drop it on the server)
// and RESTART RESTORE (resume it through RESTORE).
#pragma once
#include "cli/zqvccb.h"
#include "engine/restobj.h"

// Lists the restores and asks for one (message 11328 when mode is 1, else
// 11327): 0 with *chosen set, 101 when the user quits (also at the end of
// input), -1 when the entry cannot be taken from the list.
int ChooseRestartSession(RestartList_t* list, RestartEntry_t** chosen, int mode);
// 0 cancelled, 121 none kept, 102 no memory, or the failure code.
int CancelRestore(zqvcCB_t* cb);
int ZqcCancelTop(zqvcCB_t* cb);
// RESTART RESTORE: the command becomes RESTORE with the restart flag set.
int ZqcRestartTop(zqvcCB_t* cb);
// The restart road of RESTORE on a signed-on session with the command's
// restore object: 0 done, 121 none kept, 101 the user quit, or the code.
int ZqcRestartRestore(Sess_o* session, RestoreObj* obj);
