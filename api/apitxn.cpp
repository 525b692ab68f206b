// zqvBeginTxn and zqvEndTxn: the server transaction that objects are sent
// in, with its confirm settings, and the caller's vote against the server's.
#include "api/apianchor.h"
#include "api/apiframe.h"
#include "api/apisend.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "engine/confirm.h"
#include "runtime/instrument.h"
#include "runtime/trace.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/cutxn.h"
#include "session/session.h"

#include <cstring>

// Opens and ends the server transaction and owns the record kept for it in the session state.
// zqvBeginTxn allocates that record with its confirm settings before it asks the server to begin;
// zqvEndTxn turns the caller's vote into an event, sends the vote and reports what became of the
// transaction. Both use apiEndTxn to release the record and any send still held, and it can be
// called when there is no record.
int apiEndTxn(ApiAnchor* anchor)
{
    ApiSessionState* state = anchor->state;
    if (ApiTxnInfo* t = state->txn) {
        zqDestroyConfirmSettings(t->confirm);
        ZQ_FREE(t);
        state->txn = nullptr;
    }
    apiFreeSend(state);
    return RC_OK;
}

extern "C" int16_t zqvBeginTxn(zqvHandle handle)
{
    const char* call = "zqvBeginTxn";
    int rc = apiTraceEntry("zqvBeginTxn ENTRY: zqvHandle=%d\n", int(handle));
    if (rc != RC_OK) return apiExit(call, rc);
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(1);
    ApiAnchor* anchor = nullptr;
    Sess_o* s = nullptr;
    rc = apiEnterSignedOn(handle, EV_BEGIN_TXN, &anchor, &s);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    apiEndTxn(anchor);   // nothing is left of an earlier transaction
    auto* t = static_cast<ApiTxnInfo*>(ZQ_MALLOC(sizeof(ApiTxnInfo)));
    if (!t) return apiExit(call, RC_NO_MEMORY);
    // Clears the whole record, so halfSent starts as false and no earlier failure can force an
    // abort.
    std::memset(t, 0, sizeof *t);
    t->commTimeout = s->sessTestFuncMap(s, SERVER_FUNC_ENHANCED) ? s->sessGetUint32(s, SI_SIGNON_E_VALUE) : 0;
    t->confirm = zqCreateConfirmSettings(s->sessGetOptions(s)->compression, t->commTimeout,
                                         s->sessGetBool(s, SI_LARGE_BUFFERS) ? 1 : 0);
    if (!t->confirm) {
        // The record is not yet attached to the state, so apiEndTxn would not find it and it is
        // freed by hand.
        ZQ_FREE(t);
        return apiExit(call, RC_NO_MEMORY);
    }
    zqSetupConfirmThresholds(t->confirm);
    zqStartTxnConfirmTimer(t->confirm);
    // Attached before the server is asked, so that apiEndTxn can release everything if cuBeginTxn
    // fails. The state is not committed in that case and the session stays where it was.
    state->txn = t;
    rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        apiEndTxn(anchor);
        return apiExit(call, rc);
    }
    return apiExit(call, anFinishStateMachine(anchor));
}

extern "C" int16_t zqvEndTxn(zqvHandle handle, uint8_t vote, uint16_t* reason)
{
    const char* call = "zqvEndTxn";
    int rc = apiTraceEntry("zqvEndTxn ENTRY: zqvHandle=%d vote=%d\n", int(handle), int(vote));
    if (rc != RC_OK) return apiExit(call, rc);
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(2);
    ApiAnchor* anchor = nullptr;
    rc = anFindAnchor(handle, &anchor);
    if (rc != RC_OK) return apiExit(call, rc);
    uint8_t reasonByte;
    uint16_t event;
    // The two votes are separate events because the table treats them differently: state 8 accepts
    // an abort but no commit.
    if (vote == ZQV_VOTE_COMMIT) reasonByte = 0, event = EV_END_TXN_COMMIT;
    else if (vote == ZQV_VOTE_ABORT) reasonByte = 3, event = EV_END_TXN_ABORT;
    else return apiExit(call, RC_API_BAD_VOTE);
    rc = anRunStateMachine(anchor, event);
    if (rc != RC_OK) return apiExit(call, rc);
    // A transaction holding an object that went out in part is never
    // committed: the server would keep the part as the whole object.
    const bool forcedAbort = vote == ZQV_VOTE_COMMIT && anchor->state->txn && anchor->state->txn->halfSent;
    // The commit event has already been run and stays in force. That does no harm to the sequence,
    // since in states 11 and 12 commit and abort lead to the same next state.
    if (forcedAbort) {
        TRACE(TR_API, "zqvEndTxn: an object of the transaction failed, the transaction is aborted\n");
        vote = ZQV_VOTE_ABORT;
        reasonByte = 3;
    }
    Sess_o* s = anchor->state->session;
    // A copy goes to cuEndTxn, which may change it to the server's own vote; the caller's wish and
    // the outcome stay apart.
    uint8_t serverVote = vote;
    int result = s ? cuEndTxn(s, &serverVote, &reasonByte) : RC_API_NO_SESSION;
    if (result == RC_OK && reason) *reason = reasonByte;
    if (result != RC_OK || reasonByte) TRACE(TR_API, "cuEndTxn: rc = %d, reason code = %d\n", result, int(reasonByte));
    // A completed call is still reported as RC_TXN_ABORTED when the transaction did not commit,
    // even if the caller asked for the abort.
    if (result == RC_OK && (serverVote == ZQV_VOTE_ABORT || forcedAbort)) result = RC_TXN_ABORTED;
    int freed = apiEndTxn(anchor);
    if (result == RC_OK) result = freed;
    // The state moves on even when the server call failed, because the transaction record is
    // already gone. An earlier error takes precedence over the result of this step.
    int done = anFinishStateMachine(anchor);
    return apiExit(call, result != RC_OK ? result : done);
}
