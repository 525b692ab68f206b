// Sending a transaction list: passes over the queued items, one server
// transaction each, until no item is pending. Every send and every end of
// a transaction decides per item whether it is done, failed, or sent again.
#include "engine/txnsend.h"
#include "messages/msgnames.h"

#include "engine/confirm.h"
#include "engine/txnprivate.h"
#include "fileaccess/fioahead.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/timers.h"
#include "runtime/trace.h"
#include "session/cutxn.h"

namespace {

struct Pass {
    uint8_t   vote = TXN_VOTE_COMMIT;
    uint8_t   reason = 0;
    int       sent = 0;           // items sent in this transaction
    uint64_t  bytes = 0;          // their bytes on the wire
    zqTimer_t clock{};
    TxnBlock* failing = nullptr;  // the item whose send ended the transaction
    uint32_t  decision = 0;       // findNextState's for it
};

bool isStatsKind(int k)
{
    return k == TL_KIND_BACK_FILE || k == TL_KIND_BACK_DIR || k == TL_KIND_ARCH_FILE || k == TL_KIND_BACK_DATA ||
           k == TL_KIND_MIGR_COPY || k == TL_KIND_ARCH_FILE_DEL || k == TL_KIND_MIGR_COPY_DEL ||
           k == TL_KIND_ARCH_DIR;
}

// A changed file under no serialization is treated as shared static: sent
// again until it stops changing or its changed-file tries run out.
bool sharedStatic(uint8_t s) { return s == TL_SER_SHARED_STATIC || s == TL_SER_NONE; }

// Step d: an item that must not be sent again.
bool givenUp(const TxnList* list, const TxnBlock* item)
{
    if (item->tries >= TL_MAX_TRIES) return true;
    if (item->rc != RC_FILE_CHANGED) return false;
    if (item->serialization == TL_SER_STATIC) return true;
    return sharedStatic(item->serialization) && item->changedTries > list->changingRetries;
}

// Step a: a failed item is reported and done.
int reportFailed(TxnList* list, TxnBlock* item, int* remaining)
{
    int reply = tlStatus(list, TL_STATUS_FAILED, item);
    item->state = TL_ST_DONE;
    --*remaining;
    return reply == RC_USER_ABORT ? RC_USER_ABORT : 0;
}

int beginTxn(TxnList* list, Pass& p)
{
    zqStartTimer(&p.clock, 0);
    int rc = list->enhancedBegin
                 ? cuBeginTxnEnhanced(list->sess, list->txnBytes.hi, list->txnBytes.lo)
                 : cuBeginTxn(list->sess);
    if (rc) return rc;
    list->inTxn = 1;
    p.bytes = 0;
    return 0;
}

// Step 3: the end of the transaction and its statistics.
int endTxn(TxnList* list, Pass& p)
{
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_TXN, zqGetNumberOfConfirmsDone(list->confirm));
    if (!list->inTxn) return 0;
    int rc = cuEndTxn(list->sess, &p.vote, &p.reason);
    list->inTxn = 0;
    if (rc) return rc;
    if (trTestVec[TF_ENDTXN].set && trTestVec[TF_ENDTXN].value != 0) {
        // The library asks nobody: only the form with a reason is honoured.
        p.vote = TXN_VOTE_ABORT;
        p.reason = (uint8_t)trTestVec[TF_ENDTXN].value;
    }
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_RC_VOTE_REASON, rc, (int)p.vote, (int)p.reason);
    list->txnStats.kind = TL_TP_TXN;
    list->txnStats.zero = 0;
    list->txnStats.bytes = pkFrom64(p.bytes);
    list->txnStats.seconds = zqElapsedTime(&p.clock);
    list->txnStats.last = 0;
    return tlStatus(list, TL_STATUS_THROUGHPUT, &list->txnStats) == RC_USER_ABORT ? RC_USER_ABORT : 0;
}

void addStatistics(TxnList* list, const TxnBlock* item)
{
    const uint64_t sent = pkTo64(item->bytesSent);
    if (sent > pkTo64(list->largestObj)) list->largestObj = item->bytesSent;
    if (sent < pkTo64(list->smallestObj)) list->smallestObj = item->bytesSent;
    list->committedBytes = pkFrom64(pkTo64(list->committedBytes) + sent);
    list->bytesSent = pkFrom64(pkTo64(list->bytesSent) + sent);
    list->bytesWire = pkFrom64(pkTo64(list->bytesWire) + pkTo64(item->bytesWire));
    list->committedObjs++;
    if (list->sizeRuleTries > 0) list->sizeRuleTries--;
}

// Steps 4 to 7 after the transaction ended at item last.
int settle(TxnList* list, Pass& p, TxnBlock* last, int* remaining)
{
    if (last && (list->itemCount == 1 || (last->state & TL_ST_ALONE)) && last->rc == 0 && (last->state & TL_ST_SENT)) {
        last->rc = p.vote == TXN_VOTE_COMMIT ? 0 : RC_WILL_ABORT;
        if (tlStatus(list, TL_STATUS_SENT, last) == RC_USER_ABORT) return RC_USER_ABORT;
    }
    if (p.vote == TXN_VOTE_COMMIT) {
        for (int i = 0; i < list->itemCount; ++i) {
            TxnBlock* item = &list->items[i];
            if (!(item->state & TL_ST_SENT)) continue;
            item->state = TL_ST_DONE;
            --*remaining;
            if (isStatsKind(item->kind)) addStatistics(list, item);
            if (tlStatus(list, TL_STATUS_COMMITTED, item) == RC_USER_ABORT) return RC_USER_ABORT;
        }
        return 0;
    }
    if (p.reason == 3) {
        // The client aborted: the failing item as decided, the others again.
        for (int i = 0; i < list->itemCount; ++i) list->items[i].state &= ~TL_ST_SENT;
        if (p.failing && !(p.failing->state & TL_ST_FAILED)) p.failing->state = p.decision;
        return 0;
    }
    list->singleObj = list->clientAbort == 0 ? 1 : 0;
    list->mediaAsked = 0;
    for (int i = 0; i < list->itemCount; ++i) {
        TxnBlock* item = &list->items[i];
        if (!(item->state & TL_ST_SENT)) continue;
        int out = 0;
        // An item given up after its tries then names the server's reason.
        if (item->rc == 0) item->rc = p.reason;
        item->state = findAbortState(list, item, p.reason, p.sent, &out);
        if (out) return out;
    }
    return 0;
}

// Step e for one item: 0 to go on with the next, 1 when the transaction
// ends here, or the code that stops the operation.
int sendOne(TxnList* list, Pass& p, TxnBlock* item, int* remaining)
{
    if (!list->inTxn)
        if (int rc = beginTxn(list, p)) return rc;
    int reply = tlStatus(list, TL_STATUS_SENDING, item);
    if (reply == RC_USER_ABORT) return RC_USER_ABORT;
    if (reply == RC_SKIPPED) {
        item->rc = RC_SKIPPED;
        return reportFailed(list, item, remaining);
    }
    int rc = sendIt(list, item);
    if (rc == RC_USER_ABORT) return RC_USER_ABORT;
    item->state |= TL_ST_SENT;
    if (rc == RC_FILE_CHANGED) {
        item->sawChange = 1;
        item->changedTries++;
        if (item->serialization == TL_SER_DYNAMIC) rc = 0;
        else if (item->serialization == TL_SER_STATIC) item->state |= TL_ST_FAILED;
        else if (item->serialization == TL_SER_SHARED_DYNAMIC && item->changedTries > list->changingRetries) rc = 0;
    } else {
        item->tries++;
    }
    item->rc = rc;
    p.sent++;
    p.bytes += pkTo64(item->bytesWire);
    if (rc != 0 || (list->itemCount > 1 && !(item->state & TL_ST_ALONE)))
        if (tlStatus(list, TL_STATUS_SENT, item) == RC_USER_ABORT) return RC_USER_ABORT;
    if (rc == 0) return 0;
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_RETRIES_RC_STATE_0, item->tries, rc, (unsigned)item->state);
    int out = 0;
    p.failing = item;
    p.decision = findNextState(list, item, &out);
    if (out) return out;
    if (rc != RC_WILL_ABORT) {
        p.vote = TXN_VOTE_ABORT;
        p.reason = 3;
    }
    return 1;
}

// The items whose data goes out through the plain read, by the kind and
// serialization the data sender opens them with.
bool readsPlain(const TxnBlock* item)
{
    if (!(item->state & TL_ST_PENDING) || item->serialization == TL_SER_STATIC) return false;
    return item->kind == TL_KIND_BACK_FILE || item->kind == TL_KIND_ARCH_FILE || item->kind == TL_KIND_ARCH_FILE_DEL;
}

// The files of a pass, read ahead while the pass sends; let go of at its
// end whatever way it ends.
struct AheadPass {
    fioAhead* ah = nullptr;
    explicit AheadPass(TxnList* list)
    {
        if (trTestVec[TF_NODATA].set) return;
        int count = 0;
        for (int i = 0; i < list->itemCount; ++i) count += readsPlain(&list->items[i]) ? 1 : 0;
        if (count < 2) return;
        if (!list->ahead) list->ahead = new_fioAhead();
        if (!list->ahead || list->ahead->plan(list->ahead, count) != 0) return;
        ah = list->ahead;
        for (int i = 0; i < list->itemCount; ++i) {
            TxnBlock* item = &list->items[i];
            if (readsPlain(item)) ah->add(ah, item->spec, &item->attr);
        }
        ah->start(ah);
        fioAheadBind(ah);
    }
    // Before the end of the transaction: nothing is opened after the walk.
    void end()
    {
        if (!ah) return;
        fioAheadBind(nullptr);
        ah->finish(ah);
        ah = nullptr;
    }
    ~AheadPass() { end(); }
};

// One pass: the walk, the end of its transaction, the decisions. 0 or
// the code that stops the operation.
int onePass(TxnList* list, int* remaining)
{
    AheadPass ahead(list);
    Pass p;
    zqInitNumberOfConfirmsDone(list->confirm);
    zqStartTxnConfirmTimer(list->confirm);
    TxnBlock* last = nullptr;
    for (int i = 0; i < list->itemCount; ++i) {
        TxnBlock* item = &list->items[i];
        last = item;
        if (!(item->state & TL_ST_PENDING)) {
            if (!(item->state & TL_ST_FAILED)) continue;
            if (int rc = reportFailed(list, item, remaining)) return rc;
            if (list->inTxn) break;
            continue;
        }
        if ((item->state & TL_ST_ALONE) && list->inTxn) break;
        if (p.sent > 0) {
            if (item->state & TL_ST_POSTPONED) break;
            if (item->tries >= TL_POSTPONE_TRIES) {
                item->state |= TL_ST_POSTPONED;
                continue;
            }
        }
        if (givenUp(list, item)) {
            item->state = TL_ST_FAILED;
            if (int rc = reportFailed(list, item, remaining)) return rc;
            continue;
        }
        int rc = sendOne(list, p, item, remaining);
        if (rc == 1) break;
        if (rc) return rc;
        // An item to be sent alone has its transaction to itself.
        if ((item->state & TL_ST_ALONE) && (item->state & TL_ST_SENT)) break;
    }
    ahead.end();
    if (int rc = endTxn(list, p)) return rc;
    if (p.sent == 0) return 0;
    return settle(list, p, last, remaining);
}

}  // namespace

int PrivFlush2(TxnList* list)
{
    if (!list || list->itemCount == 0) return 0;
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_ITEMS_BYTES, (int)list->itemCount,
                    (unsigned long long)pkTo64(list->txnBytes));
    int remaining = 0;
    for (int i = 0; i < list->itemCount; ++i) {
        TxnBlock* item = &list->items[i];
        if (list->resend && (item->state & TL_ST_DONE)) continue;
        if (!list->resend) {
            item->rc = 0;
            item->state = TL_ST_PENDING;
        } else {
            // After a reconnect: what the lost transaction held goes again.
            item->state = (item->state & ~TL_ST_SENT) | TL_ST_PENDING;
            if (item->state & TL_ST_FAILED) item->state = TL_ST_FAILED;
        }
        ++remaining;
    }
    list->inTxn = 0;
    while (remaining > 0) {
        if (int rc = onePass(list, &remaining)) return rc;
    }
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_DONE_ITEMS, (int)list->itemCount);
    return 0;
}
