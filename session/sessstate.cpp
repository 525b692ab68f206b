// The session state machine and the operations that move a session through
// it: initialise (load the method), open, close (SignOff first when the
// connection is sound) and terminate.
#include "session/commobj.h"
#include "messages/msgnames.h"
#include "session/sessprivate.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

namespace {

// Moves a session through its states by a table: the event picks the row, the current state the
// column, and the cell is the next state or X for a forbidden step. An operation asks
// sessCheckState for the next state, does its work and then commits with sessEnterState, so a
// failed load or open does not advance the session. A forbidden step puts the session into
// sTRANSERR, and in the table only initialise leads out of it.
constexpr uint8_t X = sTRANSERR;   // state error

// Next state by event (rows) and current state (columns).
constexpr uint8_t kNext[6][5] = {
    /* initialise */ {sInit,   X,      X,       X,         sInit},
    /* open       */ {X,       sOpened, X,      X,         X},
    /* open, 2nd  */ {X,       X,      sSignedOn, X,       X},
    /* verb       */ {X,       sInit,  sOpened, sSignedOn, X},
    /* close      */ {sUninit, sInit,  sInit,   sInit,     X},
    /* terminate  */ {sUninit, sUninit, X,      X,         X},
};

} // namespace

const char* sessStateName(uint8_t state)
{
    // The order must match the numeric values of the states, which index this array.
    static const char* const names[] = {"sUninit", "sInit", "sOpened", "sSignedOn", "sTRANSERR"};
    return state <= sTRANSERR ? names[state] : "Unknown";
}

const char* sessTypeName(uint8_t type)
{
    switch (type) {
    case ST_OPEN_REGISTRATION: return "Oryx Open Registration";
    case ST_NODE_UPDATE:       return "Oryx Node Update Verifier";
    case ST_BACKUP_CLIENT:     return "Oryx Backup Client General";
    case ST_SCHEDULED:         return "Oryx Scheduled General";
    case ST_ADMIN_CONSOLE:     return "Oryx Admin Console";
    case ST_ADMIN:             return "Oryx Admin General";
    case ST_ADMIN_UPDATE:      return "Oryx Admin Update Verifier";
    case ST_ADMIN_MOUNT:       return "Oryx Admin Mount";
    default:                   return "Unknown";
    }
}

// next is written only when RC_OK is returned. Opening from sInit yields sOpened; opening from
// sUninit finds X, so the state becomes sTRANSERR and the caller gets RC_INVALID_VERB.
int sessCheckState(Sess_o* s, int event, uint8_t* next, unsigned msgNum, const char* opName)
{
    uint8_t cur = s->priv->state;
    // Event and state are both checked before they index the table; a value outside it counts as a
    // forbidden step.
    uint8_t to = (event >= SE_INIT && event <= SE_TERMINATE && cur <= sTRANSERR) ? kNext[event][cur] : X;
    if (to != X) {
        *next = to;
        return RC_OK;
    }
    // The move into the error state was logged when it happened, so repeated calls do not fill the
    // log.
    if (cur == sTRANSERR) return RC_INVALID_VERB;
    TRNLSLOG(TR_SESSION, msgNum, sessStateName(cur));
    TRNLSLOG(TR_SESSION, MSG_SESSION_STATE_BECOMES, opName, sessStateName(cur), sessStateName(sTRANSERR));
    s->priv->state = sTRANSERR;
    return RC_INVALID_VERB;
}

// Makes no check of its own: next must come from sessCheckState or be known to be allowed.
void sessEnterState(Sess_o* s, uint8_t next, const char* opName)
{
    uint8_t cur = s->priv->state;
    s->priv->state = next;
    if (Trace[TR_SESSION] && cur != next)
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_SESSION, MSG_SESSION_STATE_BECOMES, opName, sessStateName(cur), sessStateName(next));
}

int sessInit(Sess_o* s)
{
    uint8_t next;
    int rc = sessCheckState(s, SE_INIT, &next, MSG_SESSION_CANNOT_INITIALISED_STATE, "sessInit");
    if (rc != RC_OK) return rc;
    sessPrivate* p = s->priv;
    CommObject* comm = sessGetCommt(s);
    if (setCommInfo(comm, p->options, p->commMethod) != RC_OK) TRACE(TR_SESSION, "Error returned from setCommInfo().\n");
    rc = comm->commFunc.commLoad(comm, p->commMethod);
    if (rc != RC_OK) {
        TRLOG(TR_SESSION, "sessInit(): commLoad returned %d.\n", rc);
        // The state has not changed, so sessInit can be called again after a failed load.
        p->errorFlag = 1;
        return rc;
    }
    p->errorFlag = 0;
    sessEnterState(s, next, "sessInit");
    return RC_OK;
}

int sessOpen(Sess_o* s)
{
    uint8_t next;
    int rc = sessCheckState(s, SE_OPEN, &next, MSG_SESSION_CANNOT_OPENED_STATE, "sessOpen");
    if (rc != RC_OK) return rc;
    sessPrivate* p = s->priv;
    CommObject* comm = sessGetCommt(s);
    setCommInfo(comm, p->options, p->commMethod);
    rc = comm->commFunc.commOpen(comm);
    if (rc != RC_OK) {
        TRNLSLOG(TR_SESSION, MSG_SESSION_SERVER_COULD_NOT_OPENED_RETURN, rc);
        // sessEnterState has not run, so with the state still sInit sessClose sends no SignOff and
        // only reports idle. It is called through the slot so that a replaced version is honoured.
        s->sessClose(s);
        return rc;
    }
    sessEnterState(s, next, "sessOpen");
    // The sign-on verbs run in the signed-on state.
    sessEnterState(s, kNext[SE_OPEN_STEP2][p->state], "sessOpen");
    p->errorFlag = 0;
    // An owner name given earlier is kept; the session's own owner fills in only when the item is
    // empty.
    if (!p->fromOwner[0]) sessSetString(s, SI_FROM_OWNER, p->owner);
    return RC_OK;
}

int sessClose(Sess_o* s)
{
    sessPrivate* p = s->priv;
    if (s->feedback) s->feedback(sfIdle, s->feedbackData);
    CommObject* comm = sessGetCommt(s);
    // Kept because sending the SignOff can change p->state.
    uint8_t cur = p->state;
    if (cur == sTRANSERR) {
        // The state stays; whatever connection is left is released quietly.
        comm->commFunc.commClose(comm);
        return RC_INVALID_VERB;
    }
    uint8_t next;
    int rc = sessCheckState(s, SE_CLOSE, &next, MSG_SESSION_CANNOT_CLOSED_STATE, "sessClose");
    if (rc != RC_OK) return rc;
    if (cur == sUninit || cur == sInit) {
        sessEnterState(s, next, "sessClose");
        return RC_OK;
    }
    // With the error flag set the connection is not trusted to carry another verb, so it is closed
    // without a SignOff.
    if (!p->errorFlag) {
        uint8_t signOff[VERB_HDR_LEN];
        verbSetHeader(signOff, VB_SignOff, VERB_HDR_LEN);
        // The flush is needed because a sent verb may still sit in the buffer. Failures show in
        // the state tested next, not in a return code.
        if (s->sessSendVerb(s, signOff) == RC_OK) s->sessFlushVerb(s);
    }
    // A failed SignOff has closed the session already.
    if (p->state != sOpened && p->state != sSignedOn) return RC_OK;
    // Set before commClose, so even a failed close leaves the session in sInit, from which it can
    // be opened again.
    sessEnterState(s, sInit, "sessClose");
    rc = comm->commFunc.commClose(comm);
    if (rc != RC_OK) {
        TRNLSLOG(TR_SESSION, MSG_CONNECTION_SERVER_COULD_NOT_CLOSED, rc);
        p->errorFlag = 1;
        return rc;
    }
    return RC_OK;
}

// Allowed from sUninit and sInit only. A signed-on session would land in sTRANSERR, so sessClose
// comes first. No memory is freed, and sessInit may follow.
int sessTerminate(Sess_o* s)
{
    uint8_t next;
    int rc = sessCheckState(s, SE_TERMINATE, &next, MSG_SESSION_CANNOT_ENDED_STATE, "sessTerminate");
    if (rc != RC_OK) return rc;
    sessEnterState(s, next, "sessTerminate");
    s->priv->reconnects = 0;
    return RC_OK;
}
