// Inside the transaction list's modules: the steps they share.
#pragma once
#include "engine/txnlist.h"

// Frees the trees of the directories known on the server and their pool.
void tlSparseDestroy(TxnList* list);
// Reports code with record through the status callback; RC_CONTINUE without one.
int  tlStatus(TxnList* list, int code, void* record);
// Reports a failure of adding or flushing once (status 71) and returns it.
int  tlReportError(TxnList* list, int rc);
