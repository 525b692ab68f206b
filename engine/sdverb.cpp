// One data verb out: its header, the send, the status report with the
// time it took, and the Confirm the transaction timer may call for.
#include "engine/sdprivate.h"
#include "messages/msgnames.h"

#include "runtime/int64.h"
#include "runtime/retcodes.h"
#include "runtime/timers.h"
#include "runtime/trace.h"
#include "session/cutxn.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"

// Sends one filled data verb and decides whether the object may go on. The two public senders
// differ only in where the data lies and share sendData, which writes the header, times the send,
// reports the bytes through sdReport and ends in confirmIfDue. A failed send skips the report, and
// an answer other than RC_CONTINUE skips the Confirm.
uint32_t sdHeaderLength(const sdChannel* ch) { return ch->extended ? VERB_EXT_HDR_LEN : VERB_HDR_LEN; }

int sdReport(const sdChannel* ch, uint32_t kind, uint64_t bytes, double seconds, uint32_t last)
{
    // Without a callback nobody can stop the object, so the answer is to go on.
    if (!ch->statusCB) return RC_CONTINUE;
    sdRateRecord r{kind, 0, pkFrom64(bytes), seconds, last};
    return ch->statusCB(SD_STATUS_RATE, &r, ch->cbData);
}

namespace {
int confirmIfDue(const sdChannel* ch)
{
    if (!zqHasTxnConfirmTimerPopped(ch->cs)) return RC_OK;
    zqIncrNumberOfConfirmsDone(ch->cs);
    TRACE(TR_CONFIRM, "%s(): Txn Confirm Timer Pop.\n", ch->who);
    int rc = cuConfirm(ch->sess);
    TRACE(TR_CONFIRM, "%s(): cuConfirm: rc=%d.\n", ch->who, rc);
    if (rc != RC_OK) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_CONFIRM, MSG_CONFIRM_FAILED_RC, ch->who, rc);
        return rc;
    }
    TRACE(TR_CONFIRM, "%s(): Restarting txn confirm timer.\n", ch->who);
    // Restarted only after a Confirm that succeeded; a failed one leaves through the return above.
    zqStartTxnConfirmTimer(ch->cs);
    return RC_OK;
}
}   // namespace

namespace {
int sendData(const sdChannel* ch, uint8_t* verb, uint32_t dataLength, uint32_t leadLength, bool staged)
{
    // The length in the header counts the header itself and, for a staged verb, the file bytes
    // that are not in this buffer.
    uint32_t total = sdHeaderLength(ch) + dataLength;
    if (ch->extended) verbSetHeader(verb, VB_ExtendedData, total);
    else verbSetHeader(verb, VB_Data, total);
    struct timeval before, after;
    GetTod(&before);
    // The staged send is told how much of the verb is in memory: a 12-byte header and 100 lead
    // bytes give 112.
    int rc = staged ? sessSendStaged(ch->sess, verb, sdHeaderLength(ch) + leadLength)
                    : ch->sess->sessSendVerb(ch->sess, verb);
    GetTod(&after);
    if (rc != RC_OK) return rc;
    // SubTod gives microseconds, so 250000 is reported as 0.25 seconds.
    int answer = sdReport(ch, SD_RATE_SENT, dataLength, SubTod(&after, &before) / 1e6, SD_LAST_SENT);
    if (answer != RC_CONTINUE) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_GENERAL, MSG_STATUS_CALLBACK_ANSWERED_OBJECT, ch->who, answer);
        return answer;
    }
    return confirmIfDue(ch);
}
}   // namespace

int sdSendDataVerb(const sdChannel* ch, uint8_t* verb, uint32_t dataLength)
{
    return sendData(ch, verb, dataLength, dataLength, false);
}

int sdSendStagedVerb(const sdChannel* ch, uint8_t* verb, uint32_t leadLength, uint32_t stagedLength)
{
    return sendData(ch, verb, leadLength + stagedLength, leadLength, true);
}
