// Sending the queued items of a transaction list: the passes over the
// items, the decision after a failed send and after a server abort, the
// size rule for out-of-space aborts, media waits, and the reconnect phases
// reported to the list's status callback.
#pragma once
#include "engine/txnlist.h"

// 0, or the code that stops the operation; negative codes are
// communication failures that PrivFlush answers by reconnecting.
int PrivFlush2(TxnList* list);
// The item's send result; 131 for a kind that is not sent.
int sendIt(TxnList* list, TxnBlock* item);

// Decisions: the item's next state (TL_ST_* values 1, 5, 9, 16 or 64);
// *out gets the code that stops the operation, or 0.
uint32_t findNextState(TxnList* list, TxnBlock* item, int* out);
uint32_t findAbortState(TxnList* list, TxnBlock* item, int reason, int sentInTxn, int* out);
uint32_t DetermineAbortMetric(TxnList* list, TxnBlock* item, int reason, int* out);

// The media-wait question of an item: RC_ROOT_DECLINED_OR_WAIT (wait for the mount
// and send again), RC_SKIP_DELETE_OR_ENV_UNSET (skip the object) or RC_USER_ABORT.
int HandleMediaWaitCallBack(TxnList* list, TxnBlock* item);
// The reconnect callback of ReopenSess: phases 1 to 5 become status 72,
// 73, 80, 81 and 82; RC_CONTINUE without a status callback.
int tlHandleReopenCallBack(Sess_o* sess, int phase, void* list, const char* text);
