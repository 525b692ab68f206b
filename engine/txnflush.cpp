// Flushing, ending and aborting the transaction list, the reconnect loop
// around a transaction that lost its session, and the status reports.
#include "engine/txnlist.h"
#include "messages/msgnames.h"

#include "engine/confirm.h"
#include "engine/txnprivate.h"
#include "engine/txnsend.h"
#include "runtime/int64.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cutxn.h"
#include "session/sesscontrol.h"

namespace {

void traceStatistics(TxnList* list)
{
    if (!Trace[TR_TXN]) return;
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_TRANSACTION_STATISTICS_OBJECTS_COMMITTED, list->committedObjs);
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_TRANSACTION_STATISTICS_BYTES_COMMITTED, (unsigned long long)pkTo64(list->committedBytes));
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_TRANSACTION_STATISTICS_BYTES_WIRE, (unsigned long long)pkTo64(list->bytesWire));
    // Until something is committed, smallestObj still holds its starting value 0x7fffffff, which
    // is no real size, so both extremes are traced as 0 while committedObjs is 0.
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_TRANSACTION_STATISTICS_LARGEST_OBJECT,
                    list->committedObjs ? (unsigned long long)pkTo64(list->largestObj) : 0ULL,
                    list->committedObjs ? (unsigned long long)pkTo64(list->smallestObj) : 0ULL);
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_TRANSACTION_STATISTICS_CONFIRMS, zqGetTotalConfirmsDone(list->confirm));
}

void clearStatistics(TxnList* list)
{
    list->largestObj = pkMake64(0);
    // The minimum starts high so that the first committed object can lower it: a 500-byte object
    // makes it 500, where a start of 0 would never give way.
    list->smallestObj = pkMake64(0x7fffffff);
    list->committedBytes = pkMake64(0);
    list->committedObjs = 0;
    list->bytesSent = pkMake64(0);
    list->bytesWire = pkMake64(0);
    list->sizeRuleTries = 0;
    list->reason11 = 0;
}

}  // namespace

int tlStatus(TxnList* list, int code, void* record)
{
    if (!list->statusCB) return RC_CONTINUE;
    return list->statusCB(code, record, list->cbData);
}

int tlReportError(TxnList* list, int rc)
{
    list->errRec = tlErrorRecord{0, 0, rc};
    tlStatus(list, TL_STATUS_ERROR, &list->errRec);
    return rc;
}

int tlHandleReopenCallBack(Sess_o* sess, int phase, void* data, const char* text)
{
    (void)sess;
    auto* list = static_cast<TxnList*>(data);
    // The status codes are not consecutive, so the phase picks from a table: phase 2 gives 73,
    // phase 3 gives 80.
    static const int codes[] = {TL_STATUS_RECONNECT_1, TL_STATUS_RECONNECT_2, TL_STATUS_RECONNECT_3,
                                TL_STATUS_RECONNECT_4, TL_STATUS_RECONNECT_5};
    if (!list || !list->statusCB || phase < 1 || phase > 5) return RC_CONTINUE;
    tlReconnectRecord rec{phase, 0, 0, text ? text : ""};
    return tlStatus(list, codes[phase - 1], &rec);
}

int PrivFlush(TxnList* list)
{
    list->resend = 0;
    list->reconnects = 0;
    int rc = PrivFlush2(list);
    // Every cycle is counted, so that a server that drops the session at the
    // same place every time ends the flush with the communication code.
    while (rc < 0 && list->reconnects < TL_MAX_RECONNECTS) {
        list->reconnects++;
        // The open transaction went with the lost session. With the flag cleared, the abort after
        // a failed reopen sends no EndTxn for it.
        list->inTxn = 0;
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_SESSION_LOST_RC_RECONNECT, rc, list->reconnects);
        int reopen = ReopenSess(list->sess, tlHandleReopenCallBack, list);
        // A reopen that fails with a negative code uses up a cycle and leaves rc as it was, so
        // three such failures end the flush with the code that lost the session.
        if (reopen < 0) continue;
        if (reopen > 0) {
            rc = reopen;
            break;
        }
        list->resend = 1;
        rc = PrivFlush2(list);
    }
    list->resend = 0;
    if (rc) {
        // This must come before tlAbort, which sets itemCount to 0 and destroys the pool holding
        // the items' specs; afterwards there would be nothing left to report.
        tlFailPending(list, rc);
        tlAbort(list);
        return rc;
    }
    tlDestroyMP(list);
    return tlInit(list);
}

int tlFlush(TxnList* list)
{
    if (!list) return RC_INTERNAL_ERROR;
    int rc = list->itemCount ? PrivFlush(list) : 0;
    traceStatistics(list);
    return rc ? tlReportError(list, rc) : 0;
}

int tlEnd(TxnList* list)
{
    if (!list) return RC_INTERNAL_ERROR;
    tlSparseDestroy(list);
    int rc = list->itemCount ? PrivFlush(list) : 0;
    // Code 11 is a result of a flush that otherwise succeeded: a real failure takes precedence,
    // and 11 is returned without an error report.
    if (rc == 0 && list->reason11) rc = 11;
    tlDestroyMP(list);
    if (rc && rc != 11) tlReportError(list, rc);
    traceStatistics(list);
    clearStatistics(list);
    return rc;
}

void tlFailPending(TxnList* list, int rc)
{
    if (!list || rc == RC_USER_ABORT || list->type == TL_TYPE_SPACEMGMT) return;
    for (int i = 0; i < list->itemCount; ++i) {
        TxnBlock* item = &list->items[i];
        if (item->state & TL_ST_DONE) continue;
        // A code the item got from its own send says more than rc and is kept. An item sent with 0
        // in a transaction that then fell still gets rc, since it was not committed.
        if (item->rc == 0 || item->rc == RC_WILL_ABORT) item->rc = rc;
        item->state = TL_ST_DONE;
        tlStatus(list, TL_STATUS_FAILED, item);
    }
}

int tlAbort(TxnList* list)
{
    if (!list) return RC_INTERNAL_ERROR;
    tlSparseDestroy(list);
    // Space management items are reported here instead of in tlFailPending, and before the pool
    // with their specs is destroyed.
    if (list->type == TL_TYPE_SPACEMGMT && list->migrCB)
        for (int i = 0; i < list->itemCount; ++i) list->migrCB(TL_STATUS_FAILED, &list->items[i], list->cbData);
    tlDestroyMP(list);
    clearStatistics(list);
    list->itemCount = 0;
    list->renameCount = 0;
    list->txnBytes = pkMake64(0);
    list->aborted = 1;
    // The list is already empty when the server is told. A failing EndTxn is only traced, so the
    // caller gets 0 either way.
    if (list->inTxn) {
        uint8_t vote = TXN_VOTE_ABORT, reason = 3;
        int rc = cuEndTxn(list->sess, &vote, &reason);
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_RC, rc);
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_NUMBER_TXN, zqGetNumberOfConfirmsDone(list->confirm));
        list->inTxn = 0;
    }
    return 0;
}
