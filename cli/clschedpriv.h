// The scheduler's private data and the operations its modules share: the
// state machine (clsched), the run of one schedule (clschedrun) and the
// wait for the server's call with the external timer file (clschedwait).
#pragma once
#include "cli/clsched.h"
#include "cli/cllisten.h"
#include "runtime/options/optrecord.h"

#include <cstdint>

constexpr int SCHED_ADDR_LEN = 65;
constexpr int SCHED_PORT_LEN = 35;
constexpr int SCHED_CMD_LEN  = 1280;
constexpr int SCHED_LINE_LEN = 2048;

struct SchedPriv {
    int          state;
    schedRecord  pending;
    uint16_t     mode;            // in effect: 1 polling, 2 prompted
    uint16_t     acceptedMode;
    int          lastSchedMode;
    int16_t      retryCount;
    int16_t      retryPeriod;     // minutes
    int16_t      queryPeriod;     // hours
    int          cont;            // the loop runs while non-zero
    uint32_t     sleepMinutes;
    zqTimer_t*   sleepTimer;
    int          immediateSleeps;
    int          externalTimer;
    char*        timerFile;
    int          execute;
    Sess_o*      session;
    schedCallback_t   callback;
    void*             callbackData;
    zqSleepCallback_t sleepCallback;
    void*             sleepData;
    char         listenAddr[SCHED_ADDR_LEN];
    char         listenPort[SCHED_PORT_LEN];
    AcceptorObj* listener;
    char         preCmd[SCHED_CMD_LEN];
    char         postCmd[SCHED_CMD_LEN];
    SchedObj*    self;
};

clientOptions* schedOptions(SchedPriv* p);
// Closes the session when it is open and ends it.
void schedEndSession(Sess_o* s);
// Sleeps the minutes (at least one) with the announcement; 1 when the time
// passed, 0 when the sleep callback stopped it.
int  NightyNight(SchedPriv* p, uint32_t minutes);
// Runs the pending schedule: 1 to go on, 0 to end the scheduler.
int  DoCommand(SchedPriv* p);
int  ReportResults(SchedPriv* p, int32_t result);
// The wait for the server's call (next state: query).
void WaitForServerTap(SchedPriv* p);
void HandleWriteSleep(SchedPriv* p);
void schedUseExternalTimer(SchedObj* obj, const char* fileName);
// The listener of prompted mode (0, or its initialisation code).
int  InitSchedulerMode(SchedPriv* p);
void schedDropListener(SchedPriv* p);
