// The client scheduler: runs the operations the server scheduled for this
// node, unattended, inside zqvc. It polls the server for the next schedule
// or, in server-prompted mode, waits on a listener for the server to call;
// a due schedule runs its pre-schedule command, is announced to the server,
// runs through the program's command runner (or as a shell command), is
// retried on failure, runs its post-schedule command and has its result
// reported; the schedule log is pruned after each run.
#pragma once
#include "cli/clschedverbs.h"
#include "runtime/timers.h"
#include "session/session.h"

// The program's command runner: 0 success, 4 a result not to retry, any
// other value is retried.
typedef int (*schedCallback_t)(const char* commandLine, void* data);

struct SchedPriv;

struct SchedObj {
    int          (*InitScheduler)(SchedObj* obj);
    int          (*Scheduler)(SchedObj* obj);
    int          (*DoState)(SchedObj* obj);
    int          (*ExecuteSchedule)(SchedObj* obj);
    int          (*QueryPendingSchedule)(SchedObj* obj);
    schedRecord* (*GetCurrentSchedule)(SchedObj* obj);
    void         (*UseImmediateSleeps)(SchedObj* obj, int flag);
    void         (*UseExternalTimer)(SchedObj* obj, const char* fileName);
    int          (*QuerySchedules)(Sess_o* sess);
    SchedPriv*   priv;
};

// States of the scheduler.
enum : int {
    SCHED_ST_SLEEP_QUERY = 1, SCHED_ST_SLEEP_EXECUTE = 2, SCHED_ST_SLEEP_RETRY = 3, SCHED_ST_QUERY = 4,
    SCHED_ST_EXECUTE = 5, SCHED_ST_WAIT_PROMPT = 6, SCHED_ST_WRITE_SLEEP = 7, SCHED_ST_STOP = 8,
};

// SCHEDCOMPLETEACTION values.
enum : int { SCHED_COMPLETE_NONE = 0, SCHED_COMPLETE_QUIT = 1, SCHED_COMPLETE_CLOSE = 2 };

// Null when memory runs out.
SchedObj* new_SchedObj(Sess_o* sess, schedCallback_t callback, void* callbackData,
                       zqSleepCallback_t sleepCallback, void* sleepData);
void      delete_SchedObj(SchedObj* obj);

// The session's reopen hook while a schedule runs.
int ReopenSchedSessionHandler(Sess_o* sess);
