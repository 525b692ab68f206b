// The transaction verbs and their answers.
#include "session/cutxn.h"
#include "messages/msgnames.h"
#include "session/cuverbtext.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace {

// The answer verbs go out from a small buffer of their own: the session's
// buffer may still hold what the caller is working through.
int sendSmall(Sess_o* s, uint32_t code, uint32_t length, const uint8_t* body)
{
    // The buffer is sized for BeginTxnEnhanced. A longer verb is refused with 136 and nothing is
    // sent.
    uint8_t verb[BEGINTXNE_LEN] = {};
    if (length > sizeof verb) return RC_INVALID_VERB;
    verbSetHeader(verb, code, length);
    // length counts the header too, so body must hold length less the header's bytes. Verbs that
    // are only a header pass a null body, which is why the copy is skipped for them.
    if (length > VERB_HDR_LEN) memcpy(verb + VERB_HDR_LEN, body, length - VERB_HDR_LEN);
    return s->sessSendVerb(s, verb);
}

// ENDTXNWAIT: a busy delay of that many counting steps, kept by the
// volatile counter, then standard output is flushed.
void endTxnWait(Sess_o* s)
{
    const clientOptions* o = s->sessGetOptions(s);
    // Without options or with a count of 0 or less there is neither a delay nor a flush.
    if (!o || o->endTxnWait <= 0) return;
    volatile int32_t i = 0;
    while (i < o->endTxnWait) {
        int32_t next = i + 1;
        i = next;
    }
    fflush(stdout);
}

} // namespace

// No answer is read, so 0 means only that the verb was sent.
int cuBeginTxn(Sess_o* s)
{
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SENT_20439);
    return sendSmall(s, VB_BeginTxn, BEGINTXN_LEN, nullptr);
}

// The two halves go out high first and form one 64-bit number: high 1 and low 705032704 stand for
// 5,000,000,000 bytes.
int cuBeginTxnEnhanced(Sess_o* s, uint32_t high, uint32_t low)
{
    uint8_t body[BEGINTXNE_LEN - VERB_HDR_LEN] = {};
    SetFour(body, high);
    SetFour(body + 4, low);
    TRACE(TR_VERBINFO, "BeginTxnEnhanced: transaction of %u.%u bytes\n", high, low);
    return sendSmall(s, VB_BeginTxnEnhanced, BEGINTXNE_LEN, body);
}

// vote and reason are sent and then replaced by the server's. They change only after a well-formed
// answer; on a failure they still hold what was sent. A return of 0 says the exchange worked, not
// that the server committed. The session's buffer is overwritten.
int cuEndTxn(Sess_o* s, uint8_t* vote, uint8_t* reason)
{
    uint8_t* buf = s->sessGetBufferP(s);
    verbSetHeader(buf, VB_EndTxn, ENDTXN_LEN);
    buf[4] = *vote;
    buf[5] = *reason;
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SENT_VOTE_REASON_20440, int(*vote), int(*reason));
    int rc = s->sessSendVerb(s, buf);
    if (rc != RC_OK) return rc;
    // The optional delay falls between sending the vote and reading the server's answer.
    endTxnWait(s);
    rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) return rc;
    if (verbGetCode(buf) != VB_EndTxn || cuCheckFixed(buf, ENDTXN_LEN) != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_MALFORMED_VERB_DUE, int(verbGetCode(buf)));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    *vote = buf[4];
    *reason = buf[5];
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_RECEIVED_VOTE_REASON, int(*vote), int(*reason));
    return RC_OK;
}

// The receiving side, for an EndTxn the server sends by itself. Nothing is answered here;
// cuEndTxnResp does that.
int cuGetEndTxn(Sess_o* s, uint8_t* vote, uint8_t* reason)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) return rc;
    if (verbGetCode(buf) != VB_EndTxn || cuCheckFixed(buf, ENDTXN_LEN) != RC_OK) {
        TRACE(TR_VERBINFO, "cuGetEndTxn: Out of sequence verb: verb: %X\n", verbGetCode(buf));
        TRLOG(TR_VERBINFO, "cuGetEndTxn: Out of sequence verb: verb: %X\n", verbGetCode(buf));
        return RC_INVALID_VERB;
    }
    *vote = buf[4];
    *reason = buf[5];
    TRACE(TR_VERBINFO, "cuGetEndTxn: Received vote: %d, reason: %d\n", int(*vote), int(*reason));
    return RC_OK;
}

// Has the layout and length of EndTxn under another code.
int cuEndTxnResp(Sess_o* s, uint8_t vote, uint8_t reason)
{
    const uint8_t body[2] = {vote, reason};
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SENT_VOTE_REASON_22184, int(vote), int(reason));
    return sendSmall(s, VB_EndTxnResp, ENDTXN_LEN, body);
}

int cuConfirm(Sess_o* s)
{
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_CONFIRM_SENT);
    int rc = sendSmall(s, VB_Confirm, CONFIRM_LEN, nullptr);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_SENDING_CONFIRM_SERVER_FAILED, rc);
        return rc;
    }
    // The request left from the small buffer, but the answer is received into the session's, so
    // whatever the caller had there is lost from here on.
    uint8_t* buf = s->sessGetBufferP(s);
    rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_SERVER_ANSWER_CONFIRM_COULD_NOT_READ, rc);
        return rc;
    }
    if (verbGetCode(buf) != VB_ConfirmResp || cuCheckFixed(buf, CONFIRMRESP_LEN) != RC_OK) {
        TRNLSLOG(TR_VERBINFO, MSG_UNEXPECTED_VERB_ANSWER_CONFIRM, int(verbGetCode(buf)));
        cuLogVerb(s, buf);
        return RC_INVALID_VERB;
    }
    bool yes = buf[4] == CONFIRM_YES;
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_CONFIRM_ANSWERED, yes ? "Confirm=Yes" : "Confirm=No");
    // Any answer byte other than CONFIRM_YES counts as a no. It comes back as RC_WILL_ABORT, which
    // keeps it apart from a failed exchange.
    return yes ? RC_OK : RC_WILL_ABORT;
}

int cuConfirmResp(Sess_o* s, uint8_t answer)
{
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SENT_20296, int(answer));
    return sendSmall(s, VB_ConfirmResp, CONFIRMRESP_LEN, &answer);
}

// The number follows the answer byte with its high byte first: answer 2 and number 300 give the
// body 02 01 2C.
int cuConfirmRespNum(Sess_o* s, uint8_t answer, uint16_t number)
{
    uint8_t body[3] = {answer, 0, 0};
    SetTwo(body + 1, number);
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SENT_22182, int(answer), int(number));
    return sendSmall(s, VB_ConfirmRespNum, CONFIRMRESPN_LEN, body);
}

int cuMediaMountResp(Sess_o* s, uint8_t answer)
{
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, MSG_SENT_22183, int(answer));
    return sendSmall(s, VB_MediaMountResp, MEDIAMOUNTR_LEN, &answer);
}

// Two results have to be read: the return value tells whether the exchange worked, and *outcome
// what the server decided. After a failed exchange *outcome is still RC_OK, so the return value
// comes first. An abort with reason 11 returns 0 and sets *outcome to 11.
int cuCommitTxn(Sess_o* s, int* outcome)
{
    // These are the client's vote going in and the server's coming out, so the test below looks at
    // the server's decision.
    uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
    *outcome = RC_OK;
    int rc = cuEndTxn(s, &vote, &reason);
    // An abort without a reason must not read as success.
    if (rc == RC_OK && vote != TXN_VOTE_COMMIT) *outcome = reason ? int(reason) : RC_INVALID_VERB;
    return rc;
}
