// The scheduler object and its state machine: mode selection, the schedule
// query, the sleeps and the run of a due schedule.
#include "cli/clschedpriv.h"
#include "cli/clschedlog.h"
#include "cli/clschedquery.h"
#include "cli/clschedtime.h"
#include "messages/msgnames.h"
#include "session/optquery.h"
#include "session/sesscontrol.h"
#include "runtime/dates.h"
#include "runtime/errorlog.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace {

// Drives scheduled work as a state machine kept in SchedPriv: DoState runs the handler for the
// current state and stores the next one, and Scheduler repeats this while cont is set. A query
// fills pending and leads to running it, sleeping or waiting for the server, and running or
// waiting leads back to the query. InitScheduler must come first, since a new object has no valid
// state. Retry and query periods live both in the options and in working copies, which a query
// updates together. Handlers end the loop by clearing cont.
constexpr int kServerFuncOptionQuery = 6;

SchedPriv* privOf(SchedObj* obj) { return obj->priv; }

// A formatted message into the schedule log only.
void logSchedMessage(unsigned msgNum)
{
    char text[NL_MSGBUF_LEN];
    nlsprintf(text, msgNum);
    LogSchedMsg(text);
}

void DisplayCmd(const schedRecord* r)
{
    char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "";
    dateFmt(&r->startDate, date, time);
    nlprintf(MSG_NEXT_OPERATION_SCHEDULED);
    nlprintf(MSG_DASHES_11248);
    nlprintf(MSG_SCHEDULE_NAME_11249, r->name);
    nlprintf(MSG_ACTION, r->action);
    nlprintf(MSG_OBJECTS_11251, r->objects);
    nlprintf(MSG_OPTIONS_11252, r->options);
    nlprintf(MSG_SERVER_WINDOW_START, time, date);
    nlprintf(MSG_DASHES_11248);
}

// The server's refusal of a query, on the standard error stream.
void ProcessGetSchedErr(int rc)
{
    unsigned msg = 1029;
    // Codes 51 to 59 and 61 to 63 map to the code plus 1300, so 53 gives 1353. The later codes are
    // listed singly because the sum does not hold for all of them: 64 gives 1365 and 65 gives
    // 1364.
    if (rc >= 51 && rc <= 59) msg = 1300 + unsigned(rc);
    else if (rc == RC_TCPIP_FAILURE) msg = 1017;
    else if (rc >= 61 && rc <= 63) msg = 1300 + unsigned(rc);
    else if (rc == 64) msg = 1365;
    else if (rc == 65) msg = 1364;
    else if (rc == 66) msg = 1366;
    else if (rc == 67) msg = 1368;
    else if (rc == 69) msg = 1369;
    else if (rc == 70) msg = 1367;
    else if (rc == 174) msg = 1023;
    nlfprintf(stderr, msg);
    std::fputc('\n', stderr);
}

// Values the server sent survive this reload because QueryPendingSchedule writes them to the
// options as well as to the working copies.
void reloadWorkingCopies(SchedPriv* p)
{
    clientOptions* o = schedOptions(p);
    p->retryCount = o->maxCmdRetries;
    p->retryPeriod = o->retryPeriod;
    p->queryPeriod = o->querySchedPeriod;
}

int QueryPendingSchedule(SchedObj* obj)
{
    SchedPriv* p = privOf(obj);
    Sess_o* s = p->session;
    clientOptions* o = schedOptions(p);
    int rc = CheckSession(s, 0);
    if (rc != RC_OK) {
        TRACE(TR_GENERAL, "QueryPendingSchedule(): CheckSession(): rc = %d\n", rc);
        return rc;
    }
    if (s->sessTestFuncMap(s, kServerFuncOptionQuery)) {
        rc = optSendQuery(s);
        if (rc != RC_OK && rc != RC_ABORT_NO_MATCH) {
            TRLOG(TR_GENERAL, "QueryPendingSchedule(): optSendQuery(): reasoncode = %d \n", rc);
            return rc;
        }
    }
    // The mode is set up again only when the option differs from both the mode in use and the
    // option seen last time. After a failed listener the option says prompted while the mode is
    // polling; lastSchedMode then keeps the next query from trying the listener again.
    if (p->mode != o->schedMode && p->lastSchedMode != o->schedMode) InitSchedulerMode(p);
    p->lastSchedMode = o->schedMode;
    logSchedMessage(MSG_QUERYING_SERVER_PENDING_SCHEDULE);
    rc = cuGetSchedCmd(s, &p->pending, p->mode, p->listenPort, p->listenAddr);
    if (rc == RC_OK) {
        const schedRecord& r = p->pending;
        // A negative value leaves the client's setting alone; 0 is taken over.
        if (r.retryCount >= 0) p->retryCount = o->maxCmdRetries = r.retryCount;
        if (r.retryPeriod >= 0) p->retryPeriod = o->retryPeriod = r.retryPeriod;
        if (r.queryPeriod >= 0) p->queryPeriod = o->querySchedPeriod = r.queryPeriod;
        if (p->mode == SCHED_MODE_POLLING) {
            // Mode 0 from the server suits either kind of client. A polling client that gets 2
            // ends with RC_SCHED_POLL_REFUSED, a prompted one that gets 1 with
            // RC_SCHED_PROMPT_REFUSED, and acceptedMode keeps its old value.
            if (r.mode == 0 || r.mode == 1) p->acceptedMode = SCHED_MODE_POLLING;
            else rc = r.mode == 3 ? RC_SCHED_MODE_REFUSED : RC_SCHED_POLL_REFUSED;
        } else {
            if (r.mode == 0 || r.mode == 2) p->acceptedMode = SCHED_MODE_PROMPTED;
            else rc = RC_SCHED_PROMPT_REFUSED;
        }
    }
    logSchedMessage(MSG_SCHEDULE_QUERY_DONE);
    return rc;
}

int HandleQueryState(SchedObj* obj, int* next)
{
    SchedPriv* p = privOf(obj);
    nlprintf(MSG_QUERYING_SERVER_NEXT_SCHEDULED);
    int rc = obj->QueryPendingSchedule(obj);
    if (rc != RC_OK) {
        switch (rc) {
        case RC_PASSWORD_EXPIRED: nlprintf(MSG_PASSWORD_EXPIRED); break;
        case RC_SCHED_MODE_REFUSED: nlprintf(MSG_SERVER_ASKS_SCHEDULING_MODE); break;
        case RC_SCHED_POLL_REFUSED: nlprintf(MSG_SERVER_NOT_ALLOW_NODE_POLL); break;
        case RC_SCHED_PROMPT_REFUSED: nlprintf(MSG_SERVER_NOT_ALLOW_NODE_PROMPTED); break;
        default: break;
        }
    } else if (p->pending.nameLen <= 0) {
        nlprintf(MSG_SERVER_NO_SCHEDULE_PENDING);
    } else {
        DisplayCmd(&p->pending);
    }
    // These three codes end the scheduler at once, and rc is passed on so that Scheduler can
    // return it; other errors are retried below.
    if (rc == RC_PASSWORD_EXPIRED || rc == RC_NODE_UNKNOWN || rc == RC_AUTH_FAILURE) {
        ProcessGetSchedErr(rc);
        p->cont = 0;
        *next = SCHED_ST_STOP;
        return rc;
    }
    // A failure that can be retried is reported and then turned into RC_OK, as the retry sleep is
    // its handling. The session is ended first, and the CheckSession of the next query is left to
    // bring it back.
    if (rc != RC_OK) {
        ProcessGetSchedErr(rc);
        schedEndSession(p->session);
        p->sleepMinutes = p->retryPeriod > 0 ? uint32_t(p->retryPeriod) : 1;
        *next = SCHED_ST_SLEEP_RETRY;
        return RC_OK;
    }
    reloadWorkingCopies(p);
    // The factor 60 brings the query period to the unit of minutesToStart: 12 gives 720.
    uint32_t period = p->queryPeriod > 0 ? uint32_t(p->queryPeriod) * 60 : 0;
    bool pending = p->pending.nameLen > 0;
    if (pending && p->pending.minutesToStart == 0) {
        p->execute = 0;
        *next = SCHED_ST_EXECUTE;
    } else if (p->execute) {
        // A start recorded earlier goes ahead even if this query found nothing; ExecuteSchedule
        // copes with an empty schedule.
        p->execute = 0;
        *next = SCHED_ST_EXECUTE;
    } else if (p->acceptedMode == SCHED_MODE_PROMPTED) {
        *next = SCHED_ST_WAIT_PROMPT;
    } else {
        schedEndSession(p->session);
        uint32_t minutes = uint32_t(p->pending.minutesToStart);
        // With period 720, a start 90 minutes away is slept up to and then run, while one 900
        // minutes away gets a sleep of 720 and a new query. For the external timer, whose road
        // passes through WRITE_SLEEP in both cases, execute tells the two apart.
        if (pending && period > 0 && minutes <= period) {
            p->sleepMinutes = minutes;
            if (p->externalTimer) p->execute = 1;
            *next = p->externalTimer ? SCHED_ST_WRITE_SLEEP : SCHED_ST_SLEEP_EXECUTE;
        } else {
            // A query period of 0 would query again at once for ever: the
            // retry period stands in for it.
            p->sleepMinutes = period > 0 ? period : (p->retryPeriod > 0 ? uint32_t(p->retryPeriod) : 1);
            // With no query period and a retry period of 20, a start in 5 minutes shortens the
            // sleep to 5, so the next query comes when the start is due.
            if (pending && period == 0 && minutes < p->sleepMinutes) p->sleepMinutes = minutes;
            p->execute = 0;
            *next = p->externalTimer ? SCHED_ST_WRITE_SLEEP : SCHED_ST_SLEEP_QUERY;
        }
    }
    return RC_OK;
}

// A sleep state: the announcement and the timer on entry; the next state
// once the time has passed.
int sleepState(SchedPriv* p, unsigned msgNum, int self, int popped)
{
    if (!p->sleepTimer) {
        nlprintf(msgNum);
        // An immediate sleep blocks inside NightyNight, whose result decides whether the loop goes
        // on. Otherwise a timer is started and later calls return self until it pops, so DoState
        // can be stepped without blocking.
        if (p->immediateSleeps) {
            p->cont = NightyNight(p, p->sleepMinutes);
            return popped;
        }
        p->sleepTimer = zqCreateTimer();
        if (!p->sleepTimer) return popped;
        zqStartTimer(p->sleepTimer, schedMinutes(p->sleepMinutes > 0 ? p->sleepMinutes : 1));
    }
    if (!zqHasTimerPopped(p->sleepTimer)) return self;
    zqDestroyTimer(p->sleepTimer);
    // A null timer is what makes the next sleep state announce itself and start afresh.
    p->sleepTimer = nullptr;
    return popped;
}

void CheckForCompleteAction(SchedPriv* p)
{
    clientOptions* o = schedOptions(p);
    if (o->schedCompleteAction == SCHED_COMPLETE_QUIT) p->cont = 0;
    else if (o->schedCompleteAction == SCHED_COMPLETE_CLOSE) schedEndSession(p->session);
}

int ExecuteSchedule(SchedObj* obj)
{
    SchedPriv* p = privOf(obj);
    nlprintf(MSG_EXECUTING_SCHEDULED_COMMAND_NOW);
    // An EXECUTE word with nothing pending hands no empty line to the runner.
    p->cont = p->pending.nameLen > 0 ? DoCommand(p) : 1;
    PruneScheduleLog(schedOptions(p));
    // The completion action is looked at only if the run left cont set; pruning happens either
    // way.
    if (p->cont) CheckForCompleteAction(p);
    return RC_OK;
}

int DoState(SchedObj* obj)
{
    SchedPriv* p = privOf(obj);
    int next = p->state, rc = RC_OK;
    switch (p->state) {
    case SCHED_ST_SLEEP_QUERY: next = sleepState(p, MSG_WAITING_NEXT_SCHEDULE_QUERY, SCHED_ST_SLEEP_QUERY, SCHED_ST_QUERY); break;
    case SCHED_ST_SLEEP_EXECUTE: next = sleepState(p, MSG_WAITING_NEXT_SCHEDULED_EVENT, SCHED_ST_SLEEP_EXECUTE, SCHED_ST_EXECUTE); break;
    case SCHED_ST_SLEEP_RETRY: next = sleepState(p, MSG_WAITING_RETRY_SCHEDULE_QUERY, SCHED_ST_SLEEP_RETRY, SCHED_ST_QUERY); break;
    case SCHED_ST_QUERY: rc = HandleQueryState(obj, &next); break;
    case SCHED_ST_EXECUTE:
        if (p->cont == 1) obj->ExecuteSchedule(obj);
        next = SCHED_ST_QUERY;
        break;
    case SCHED_ST_WAIT_PROMPT:
        nlprintf(MSG_STILL_WAITING_SERVER_CONNECT);
        WaitForServerTap(p);
        next = SCHED_ST_QUERY;
        break;
    case SCHED_ST_WRITE_SLEEP:
        HandleWriteSleep(p);
        next = SCHED_ST_STOP;
        break;
    case SCHED_ST_STOP: p->cont = 0; break;
    default:
        // No handler: the scheduler was not initialised.
        p->cont = 0;
        rc = RC_INVALID_VERB;
        break;
    }
    p->state = next;
    return rc;
}

// Returns the code of the last step. A fatal query clears cont in the same step, so its code is
// not overwritten by the RC_OK of the STOP state.
int Scheduler(SchedObj* obj)
{
    int rc = RC_OK;
    while (privOf(obj)->cont) rc = obj->DoState(obj);
    nlprintf(MSG_SCHEDULER_STOPPED);
    return rc;
}

int InitScheduler(SchedObj* obj)
{
    SchedPriv* p = privOf(obj);
    Sess_o* s = p->session;
    clientOptions* o = schedOptions(p);
    o->tapePrompt = 0;
    reloadWorkingCopies(p);
    o->S_preScheduleCmd = p->preCmd;
    o->S_postScheduleCmd = p->postCmd;
    s->sessSetUint8(s, SI_SESSION_TYPE, ST_SCHEDULED);
    s->sessSetVoid(s, SI_PROGRAM_POINTER, obj);
    s->reopenHook = ReopenSchedSessionHandler;
    InitSchedulerMode(p);
    // Recorded here so that the first query does not take the same option for a change.
    p->lastSchedMode = o->schedMode;
    p->state = SCHED_ST_QUERY;
    return RC_OK;
}

schedRecord* GetCurrentSchedule(SchedObj* obj) { return &privOf(obj)->pending; }

void UseImmediateSleeps(SchedObj* obj, int flag) { privOf(obj)->immediateSleeps = flag; }

} // namespace

clientOptions* schedOptions(SchedPriv* p) { return p->session->sessGetOptions(p->session); }

void schedEndSession(Sess_o* s)
{
    if (s->sessIsSignedOn(s) || s->sessIsOpened(s)) s->sessClose(s);
    if (!s->sessIsUninit(s)) s->sessTerminate(s);
}

void schedDropListener(SchedPriv* p)
{
    if (!p->listener) return;
    p->listener->acceptorTerm(p->listener);
    delete_AcceptorObj(p->listener);
    p->listener = nullptr;
}

int InitSchedulerMode(SchedPriv* p)
{
    clientOptions* o = schedOptions(p);
    // The old listener is dropped before the mode is chosen, so a change to polling leaves none
    // behind.
    schedDropListener(p);
    if (o->schedMode == SCHED_MODE_POLLING) {
        p->mode = SCHED_MODE_POLLING;
        return RC_OK;
    }
    int rc = RC_OK;
    if (o->schedMode == SCHED_MODE_PROMPTED) {
        if (o->commMethod == COMM_TCPIP || o->commMethod == 12) {
            int nonBlocking = trTestVec[TF_DISABLENONBLOCKING].set ? 0 : 1;
            p->listener = new_AcceptorObj(nullptr, nullptr, uint16_t(o->commMethod), nonBlocking, o);
            rc = p->listener ? p->listener->acceptorInit(p->listener, nullptr) : RC_NO_MEMORY;
            if (rc == RC_OK) {
                p->mode = SCHED_MODE_PROMPTED;
                p->listener->acceptorGetValue(p->listener, ACCEPT_VALUE_ADDRESS, p->listenAddr);
                char port[COMM_VALUE_LEN] = "";
                // acceptorGetValue is told no buffer size, so the port is read into a buffer of
                // COMM_VALUE_LEN and then cut to fit listenPort.
                p->listener->acceptorGetValue(p->listener, ACCEPT_VALUE_PORT, port);
                std::snprintf(p->listenPort, sizeof p->listenPort, "%s", port);
                return RC_OK;
            }
            delete_AcceptorObj(p->listener);
            p->listener = nullptr;
        } else {
            nlprintf(MSG_SERVER_PROMPTED_SCHEDULING_NEEDS, o->commMethod);
        }
    } else {
        nlprintf(MSG_SCHEDMODE_HOLDS_VALUE_SCHEDULER);
    }
    // The failures above all end in polling. A listener error is still returned, but InitScheduler
    // and QueryPendingSchedule ignore it and carry on.
    nlprintf(MSG_SCHEDULER_POLLS_SERVER_INSTEAD);
    p->mode = SCHED_MODE_POLLING;
    return rc;
}

SchedObj* new_SchedObj(Sess_o* sess, schedCallback_t callback, void* callbackData,
                       zqSleepCallback_t sleepCallback, void* sleepData)
{
    auto* obj = static_cast<SchedObj*>(ZQ_CALLOC(1, sizeof(SchedObj)));
    if (!obj) return nullptr;
    auto* p = static_cast<SchedPriv*>(ZQ_CALLOC(1, sizeof(SchedPriv)));
    if (!p) {
        ZQ_FREE(obj);
        return nullptr;
    }
    obj->InitScheduler = InitScheduler;
    obj->Scheduler = Scheduler;
    obj->DoState = DoState;
    obj->ExecuteSchedule = ExecuteSchedule;
    obj->QueryPendingSchedule = QueryPendingSchedule;
    obj->GetCurrentSchedule = GetCurrentSchedule;
    obj->UseImmediateSleeps = UseImmediateSleeps;
    obj->UseExternalTimer = schedUseExternalTimer;
    obj->QuerySchedules = ::QuerySchedules;
    obj->priv = p;
    // The state stays 0, which is no state's number, until InitScheduler runs; DoState on such an
    // object clears cont and returns RC_INVALID_VERB.
    p->cont = 1;
    p->immediateSleeps = 1;
    p->session = sess;
    p->callback = callback;
    p->callbackData = callbackData;
    p->sleepCallback = sleepCallback;
    p->sleepData = sleepData;
    p->self = obj;
    return obj;
}

void delete_SchedObj(SchedObj* obj)
{
    if (!obj) return;
    SchedPriv* p = obj->priv;
    if (p->timerFile) ZQ_FREE(p->timerFile);
    schedDropListener(p);
    if (p->sleepTimer) zqDestroyTimer(p->sleepTimer);
    Sess_o* s = p->session;
    // The session is not freed here, so its pointer and hook are cleared, but only if the pointer
    // still leads to this object.
    if (s && s->sessGetVoid(s, SI_PROGRAM_POINTER) == obj) {
        s->sessSetVoid(s, SI_PROGRAM_POINTER, nullptr);
        s->reopenHook = nullptr;
    }
    ZQ_FREE(p);
    ZQ_FREE(obj);
}
