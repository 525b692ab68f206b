// The transaction list's life: creation from the session's options, the
// item array, the per-transaction pool, release, and the small setters.
#include "engine/txnlist.h"
#include "fileaccess/fioahead.h"
#include "messages/msgnames.h"

#include "engine/confirm.h"
#include "engine/txnprivate.h"
#include "jur/psidentity.h"
#include "runtime/int64.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cusignon.h"

#include <cstring>

namespace {

// Compression as the server allows it: item 20 is 1 (always), 2 (never)
// or 3 (the client decides).
uint8_t compressionOf(Sess_o* sess, int clientWants)
{
    // With the server at 3 the client's wish gives 2 or 0; at 1 the result is 2 even if the client
    // declined, and at any other value it is 0 even if the client asked.
    const uint8_t srv = sess->sessGetUint8(sess, SI_COMPRESSION);
    return (srv == 1 || (srv == 3 && clientWants)) ? 2 : 0;
}

}  // namespace

TxnList* tlNewTransaction(Sess_o* sess, tlStatusCallback_t statusCB, int sparseTree, void* cbData)
{
    if (!sess) return nullptr;
    auto* list = static_cast<TxnList*>(ZQ_CALLOC(1, sizeof(TxnList)));
    if (!list) return nullptr;
    list->sess = sess;
    list->statusCB = statusCB;
    list->cbData = cbData;
    list->type = TL_TYPE_INCR;
    list->sparseTree = sparseTree;
    list->smallestObj = pkMake64(0x7fffffff);
    // tlDestroyMP recognises a missing pool by this value, and tlInit calls it before the first
    // pool exists, so both handles must be set and not left at the zero of the allocation.
    list->pool = MEMPOOL_INVALID;
    list->sparsePool = MEMPOOL_INVALID;
    // A session may offer no options; each setting below then has its own fallback, such as 4
    // retries for changing files.
    clientOptions* opts = sess->sessGetOptions ? sess->sessGetOptions(sess) : nullptr;
    list->compression = compressionOf(sess, opts ? opts->compression : 0);
    list->compressAlways = opts ? opts->compressal : 0;
    list->changingRetries = opts ? opts->maxRetries : 4;
    list->tapePrompt = opts ? opts->tapePrompt : 0;
    list->mediaWaitMode = list->tapePrompt == 1 ? TL_MEDIA_ASK : TL_MEDIA_INFORM;
    // This one server capability decides several things: whether beginTxn announces the
    // transaction's bytes, whether a sign-on timeout is read, and, except for space management
    // clients, clientAbort. With clientAbort at 0, settle turns on singleObj after a server abort.
    const bool enhanced = sess->sessTestFuncMap(sess, SERVER_FUNC_ENHANCED);
    list->clientAbort = enhanced && optProcessClientType() != ctCLSpaceMGT ? 1 : 0;
    list->enhancedBegin = enhanced ? 1 : 0;
    list->commTimeout = enhanced ? sess->sessGetUint32(sess, SI_SIGNON_E_VALUE) : 0;
    list->confirm = zqCreateConfirmSettings(opts ? opts->compression : 0, list->commTimeout,
                                            sess->sessGetBool(sess, SI_LARGE_BUFFERS) ? 1 : 0);
    zqSetupConfirmThresholds(list->confirm);
    list->ids = new_idObject();
    if (!list->confirm || !list->ids) {
        tlDeleteTransaction(list);
        return nullptr;
    }
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_SPARSE_TREE_COMPRESSION, sparseTree, (int)list->compression);
    return list;
}

// Sets the limits and replaces the item array, so pointers into an earlier array are dead after
// the call. The returned array still belongs to the list.
TxnBlock* tlInitialzeEx(TxnList* list, uint32_t byteLimit, uint16_t itemLimit, uint8_t noWait)
{
    if (!list) return nullptr;
    if (itemLimit == 0) {
        // A server that allows no object per transaction would leave no slot.
        TRNLSLOG(TR_TXN, MSG_SERVER_ALLOWS_NO_OBJECT);
        itemLimit = 1;
    }
    // The heap logs a free of nothing: a first call has no items yet.
    if (list->items) ZQ_FREE(list->items);
    list->items = static_cast<TxnBlock*>(ZQ_CALLOC(itemLimit, sizeof(TxnBlock)));
    if (!list->items) return nullptr;
    list->byteLimit = byteLimit;
    list->itemLimit = itemLimit;
    list->noWait = noWait;
    if (tlInit(list) != 0) return nullptr;
    return list->items;
}

// Empties the list for the next transaction. Statistics and sparse trees are left alone, so totals
// add up over several flushes until tlEnd or tlAbort clears them. It sends nothing: clearing inTxn
// does not end a transaction on the server.
int tlInit(TxnList* list)
{
    if (!list) return RC_INTERNAL_ERROR;
    tlDestroyMP(list);
    list->itemCount = 0;
    list->renameCount = 0;
    list->txnBytes = pkMake64(0);
    list->lastDest = nullptr;
    list->inTxn = 0;
    list->aborted = 0;
    list->pool = mpCreate(TL_POOL_UNITS);
    return list->pool == MEMPOOL_INVALID ? RC_NO_MEMORY : 0;
}

// Releases what the list owns without flushing, so items still queued are dropped. The session is
// the caller's and stays open.
void tlDeleteTransaction(TxnList* list)
{
    if (!list) return;
    tlSparseDestroy(list);
    tlDestroyMP(list);
    ZQ_FREE(list->items);
    zqDestroyConfirmSettings(list->confirm);
    delete_idObject(list->ids);
    delete_fioAhead(list->ahead);
    ZQ_FREE(list);
}

void tlDestroyMP(TxnList* list)
{
    if (!list || list->pool == MEMPOOL_INVALID) return;
    mpDestroy(list->pool);
    // Marking the handle makes a second call do nothing, which PrivFlush relies on when tlInit
    // destroys the pool again right after it.
    list->pool = MEMPOOL_INVALID;
    list->lastDest = nullptr;
}

void tlSetCompressStates(TxnList* list, int compress, int compressAlways)
{
    if (!list) return;
    // The new wish goes through the server's rule again, so asking for compression has no effect
    // where the server forbids it.
    list->compression = compressionOf(list->sess, compress);
    list->compressAlways = compressAlways;
}

void tlSetTxnType(TxnList* list, int type)
{
    if (list) list->type = type;
}

void tlSetSparseTree(TxnList* list, int flag)
{
    if (list) list->sparseTree = flag;
}

idObject* tlGetIdObject(TxnList* list) { return list ? list->ids : nullptr; }
Sess_o* tlGetSessP(TxnList* list) { return list ? list->sess : nullptr; }
// This is the address of the list head itself, so the caller can put in a first tree; it is valid
// only as long as the list.
tlSparseTree** tlGetbmLL(TxnList* list) { return list ? &list->sparseList : nullptr; }
