// The decisions of transaction sending: what becomes of an item after a
// failed send, after a server abort, after an out-of-space abort (the size
// rule), and when the server needs a media mount.
#include "engine/txnsend.h"
#include "messages/msgnames.h"

#include "engine/txnprivate.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <initializer_list>

namespace {

// Decisions (item states).
constexpr uint32_t SEND_AGAIN = TL_ST_PENDING;                       // 1
// The decisions are bit sets: all three ways to send again contain the pending bit, and the added
// bit says when or how. A failed or stopped item lacks it.
constexpr uint32_t SEND_LATER = TL_ST_PENDING | TL_ST_POSTPONED;     // 5
constexpr uint32_t SEND_ALONE = TL_ST_PENDING | TL_ST_ALONE;         // 9
constexpr uint32_t FAIL       = TL_ST_FAILED;                        // 16
constexpr uint32_t STOP       = TL_ST_STOP;                          // 64

bool inList(int v, std::initializer_list<int> l)
{
    for (int x : l)
        if (x == v) return true;
    return false;
}

uint32_t failWith(TxnBlock* item, int rc)
{
    // Stores the reason in the item, so it stays known after the decision has been returned.
    item->rc = rc;
    return FAIL;
}

const char* part(const char* s) { return s ? s : ""; }

}  // namespace

uint32_t findNextState(TxnList* list, TxnBlock* item, int* out)
{
    (void)list;
    *out = 0;
    // Decides from the code the failed send left in the item. Only STOP sets *out; for the other
    // decisions it stays 0 and the operation goes on.
    const int rc = item->rc;
    if (rc < 0) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_COMMUNICATION_FAILURE_RC, rc);
        *out = rc;
        return STOP;
    }
    if (inList(rc, {RC_USER_ABORT, RC_NO_MEMORY, RC_REQUEST_REFUSED, RC_INTERNAL_ERROR, 115, RC_SYSTEM_ERROR,
                    RC_INVALID_VERB, 154, RC_COMM_METHOD_UNSUPPORTED, RC_REOPEN_FAILED})) {
        *out = rc;
        return STOP;
    }
    // The trouble lies with this object alone, so it fails and keeps its code while the others
    // continue.
    if (inList(rc, {RC_FILE_NOT_FOUND, RC_ACCESS_DENIED, RC_SYMLINK_LOOP, RC_SKIPPED, 192, 800, 802, 803}))
        return FAIL;
    if (rc == RC_COMPRESS_GREW) {
        // Must be cleared before the retry, or the data would grow again and the item would come
        // back here each time.
        item->compress = 0;   // sent again uncompressed
        return SEND_LATER;
    }
    if (rc == RC_WILL_ABORT) return SEND_AGAIN;
    // Codes not named above count as passing trouble, and the item is postponed.
    return SEND_LATER;
}

uint32_t findAbortState(TxnList* list, TxnBlock* item, int reason, int sentInTxn, int* out)
{
    *out = 0;
    // When several items were sent, the abort does not say which one caused it. With 5 items and
    // reason 2 this item is marked to go alone; if that send is aborted too, sentInTxn is 1 and it
    // fails for certain.
    const bool several = sentInTxn > 1;
    switch (reason) {
    case 0:
    case 15:
        return SEND_AGAIN;
    case 2:
    case 8:
    case 10:
        return several ? SEND_ALONE : failWith(item, reason);
    case 4:
        if (several) return SEND_ALONE;
        if (attrKind(item->attr.objType) == ATTR_KIND_DIR && attrSubtype(item->attr.objType) == ATTR_SUB_SYMLINK)
            item->attr.objType = attrMakeType(ATTR_KIND_DIR, ATTR_SUB_PLAIN);
        return failWith(item, reason);
    case 9: {
        // Isolated first when the list asks for single objects, so that the question about the
        // mount concerns one item.
        if (several && list->singleObj) return SEND_ALONE;
        const int answer = HandleMediaWaitCallBack(list, item);
        if (answer == RC_ROOT_DECLINED_OR_WAIT) {
            // The next send tells the server to wait for the mount; without this it would be
            // turned down for the same reason.
            item->mountWait = TL_MOUNT_WAIT;
            return list->singleObj ? SEND_ALONE : SEND_AGAIN;
        }
        if (answer == RC_SKIP_DELETE_OR_ENV_UNSET) return failWith(item, RC_SKIPPED);
        *out = RC_USER_ABORT;
        return STOP;
    }
    case 11:
    case 12:
        return several ? SEND_ALONE : DetermineAbortMetric(list, item, reason, out);
    case 13:
        // The item itself is fine, only its size was announced too low. In the sender this flag
        // adds 102400 bytes to a file's estimate and 1024 to a link's.
        item->largerEstimate = 1;
        return SEND_AGAIN;
    case 24:
        trNlsLogPrintf(__FILE_NAME__, __LINE__, TR_TXN, MSG_SERVER_REFUSED_OBJECT_ABORT, part(item->spec->fs), part(item->spec->hl),
                       part(item->spec->ll));
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_REASON_STOPS_OPERATION_20271, reason);
        *out = reason;
        return STOP;
    case 25:
        trNlsLogPrintf(__FILE_NAME__, __LINE__, TR_TXN, MSG_SERVER_ABORTED_TRANSACTION_REASON_OPERATION, reason);
        trNlsLogPrintf(__FILE_NAME__, __LINE__, TR_TXN, MSG_OBJECT_HAND, part(item->spec->fs), part(item->spec->hl),
                       part(item->spec->ll));
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_REASON_STOPS_OPERATION_20269, reason);
        *out = reason;
        return STOP;
    default:
        // The listed reasons stop the operation without this log message; any other number is
        // logged first.
        if (!inList(reason, {1, 3, 5, 7, 14, 16, 17, 18, 29, 30, 38}))
            trNlsLogPrintf(__FILE_NAME__, __LINE__, TR_TXN, MSG_SERVER_ABORTED_TRANSACTION_REASON_CLIENT, reason);
        *out = reason;
        return STOP;
    }
}

uint32_t DetermineAbortMetric(TxnList* list, TxnBlock* item, int reason, int* out)
{
    *out = 0;
    // The size rule is only for lists that do not wait for mounts; otherwise just this item fails.
    if (!list->noWait) return failWith(item, reason);
    if (list->sizeRuleTries >= TL_SIZE_RULE_USES) {
        *out = reason;
        return STOP;
    }
    // Counted before the reason is looked at, so reason 12 uses up a try as well.
    list->sizeRuleTries++;
    if (reason == 12) return failWith(item, 12);
    const uint64_t size = pkTo64(item->attr.size);
    uint64_t threshold = TL_SIZE_RULE_SMALL + 1;   // fewer than 3 committed: above 307200 bytes
    // The average size of the objects committed so far. With 4 objects and 4000000 bytes it is
    // 1000000: an item of 1200000 fails alone as unusually large, while one of 800000 stops the
    // operation, since ordinary objects no longer fit either. Needing 3 objects also rules out a
    // division by zero.
    if (list->committedObjs >= 3) threshold = pkTo64(list->committedBytes) / list->committedObjs;
    if (size >= threshold) {
        list->reason11 = 11;
        return failWith(item, 11);
    }
    *out = 11;
    return STOP;
}

int HandleMediaWaitCallBack(TxnList* list, TxnBlock* item)
{
    // Once the front end has been asked or informed, later items use this stored mode without
    // another call.
    int value = list->mediaWaitMode;
    if (!list->mediaAsked) {
        bool inform = list->mediaWaitMode == TL_MEDIA_INFORM;
        if (list->mediaWaitMode == TL_MEDIA_ASK) {
            item->rc = 0;   // the front end asks the user
            value = tlStatus(list, TL_STATUS_MEDIA_WAIT, item);
            list->mediaAsked = 1;
            // An answer of ask or inform leads to a second call, this time with item->rc 1 so that
            // the front end only shows the wait.
            inform = value == TL_MEDIA_ASK || value == TL_MEDIA_INFORM;
        }
        if (inform) {
            item->rc = 1;   // the front end only informs
            value = tlStatus(list, TL_STATUS_MEDIA_WAIT, item);
            list->mediaAsked = 1;
            if (value == RC_CONTINUE) return RC_ROOT_DECLINED_OR_WAIT;
        }
    }
    switch (value) {
    case RC_USER_ABORT:
        return RC_USER_ABORT;
    case RC_MEDIA_SKIP_ASK_NO_MORE:
        // Remembered in the list, so later items that need a mount are skipped without a question.
        list->mediaWaitMode = RC_MEDIA_SKIP_ASK_NO_MORE;
        return RC_SKIP_DELETE_OR_ENV_UNSET;
    case TL_MEDIA_ASK:
    case TL_MEDIA_INFORM:
        return RC_ROOT_DECLINED_OR_WAIT;
    default:
        // An answer not listed above counts as consent to wait, and the mode returns to asking.
        list->mediaWaitMode = TL_MEDIA_ASK;
        return RC_ROOT_DECLINED_OR_WAIT;
    }
}
