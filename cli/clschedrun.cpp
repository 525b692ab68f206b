// The run of one schedule: its command line, the pre- and post-schedule
// commands, the start report, the action with its retries, the result
// report and the scheduler's sleeps.
#include "cli/clschedpriv.h"
#include "cli/clschedtime.h"
#include "fileaccess/opparse.h"
#include "jur/pscmd.h"
#include "messages/msgnames.h"
#include "session/sesscontrol.h"
#include "runtime/msgout.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>

namespace {

bool isCommandAction(const SchedPriv* p) { return std::strcmp(p->pending.action, schedActionName(6)) == 0; }

const char* skipBlanks(const char* t)
{
    while (*t == ' ') t++;
    return t;
}

// The code a shell command ended with: its exit status, 128 plus the
// signal that ended it, or the runner's own code.
int exitCode(int status)
{
    if (status == RC_CMD_FORK_FAILED || status < 0) return status;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

// Runs a shell command of the schedule; the code it ended with (0 when not
// waited for), or RC_CMD_FORK_FAILED when it could not be started.
int runShellCommand(const char* command, int wait, bool signed16)
{
    nlprintf(MSG_RUNNING_SCHEDULE_COMMAND, command);
    int rc = psCmdExecute(command, wait);
    if (rc == RC_CMD_FORK_FAILED) {
        nlprintf(MSG_SCHEDULE_COMMAND_COULD_NOT_STARTED_1821, command);
        return rc;
    }
    int code = wait ? exitCode(rc) : 0;
    if (wait) nlprintf(MSG_SCHEDULE_COMMAND_ENDED_EXIT, signed16 ? int(int16_t(code)) : code);
    return code;
}

// The pre- (pre set) or post-schedule command: the schedule's own when it
// named one, else the options' waiting form, else the non-waiting form.
// RC_CMD_FORK_FAILED when a waited-for command could not be started.
int runPrePost(SchedPriv* p, bool pre)
{
    clientOptions* o = schedOptions(p);
    if (o->blockCmd) return RC_OK;
    const char* cmd;
    int wait;
    if (pre ? o->S_PreCmd : o->S_PostCmd) {
        cmd = pre ? p->preCmd : p->postCmd;
        wait = pre ? o->S_waitforPreCmd : o->S_waitforPostCmd;
    } else if ((pre ? o->preScheduleCmd : o->postScheduleCmd)[0]) {
        cmd = pre ? o->preScheduleCmd : o->postScheduleCmd;
        wait = 1;
    } else {
        cmd = pre ? o->preNScheduleCmd : o->postNScheduleCmd;
        wait = 0;
    }
    if (!cmd[0]) return RC_OK;
    int rc = runShellCommand(cmd, wait, !pre);
    return rc == RC_CMD_FORK_FAILED && wait ? rc : RC_OK;
}

// The schedule's own pre and post commands, named in its options.
void scanScheduleCommands(SchedPriv* p, const char* line)
{
    clientOptions* o = schedOptions(p);
    static clPreScanRow rows[] = {
        {"PRENSCHEDULECMD", "", 0, 4}, {"PRESCHEDULECMD", "", 0, 4}, {"POSTNSCHEDULECMD", "", 0, 5},
        {"POSTSCHEDULECMD", "", 0, 5}, {nullptr, "", 0, 0},
    };
    o->S_PreCmd = o->S_PostCmd = 0;
    if (clPreScan(rows, line) != RC_OK) return;
    // The waiting form wins when both are given.
    for (int post = 0; post < 2; post++) {
        const clPreScanRow& nowait = rows[post * 2];
        const clPreScanRow& waiting = rows[post * 2 + 1];
        if (!nowait.found && !waiting.found) continue;
        const clPreScanRow& use = waiting.found ? waiting : nowait;
        char* buf = post ? p->postCmd : p->preCmd;
        std::snprintf(buf, SCHED_CMD_LEN, "%s", use.value);
        (post ? o->S_PostCmd : o->S_PreCmd) = 1;
        (post ? o->S_waitforPostCmd : o->S_waitforPreCmd) = waiting.found ? 1 : 0;
    }
}

// A failed attempt: the session goes, the retry period passes. The sleep's
// result (0: stopped).
int retrySleep(SchedPriv* p)
{
    schedEndSession(p->session);
    nlprintf(MSG_SCHEDULED_COMMAND_FAILED_TRIED);
    int cont = NightyNight(p, p->retryPeriod > 0 ? uint32_t(p->retryPeriod) : 1);
    if (cont) nlprintf(MSG_TRYING_SCHEDULE_AGAIN, p->pending.name);
    return cont;
}

// The server did not agree to the start: nothing more for this schedule.
void startRefused(SchedPriv* p)
{
    schedEndSession(p->session);
    nlprintf(MSG_SERVER_NOT_AGREE_START, p->pending.name);
    nlprintf(MSG_SCHEDULE_NOT_RUN_SCHEDULER);
}

} // namespace

int NightyNight(SchedPriv* p, uint32_t minutes)
{
    if (minutes == 0) minutes = 1;   // no sleep of no time: it would spin
    if (minutes < 60) {
        if (minutes == 1) nlprintf(MSG_TIME_REMAINING_UNTIL_11244);
        else nlprintf(MSG_TIME_REMAINING_UNTIL_NEXT_ATTEMPT_MINUTES, minutes);
    } else {
        uint32_t h = minutes / 60, m = minutes % 60;
        if (h == 1) nlprintf(MSG_TIME_REMAINING_UNTIL_11268);
        else nlprintf(MSG_TIME_REMAINING_UNTIL_NEXT_ATTEMPT_HOURS, h);
        if (m == 0) nlprintf(MSG_11272);
        else if (m == 1) nlprintf(MSG_1_MINUTE_11270);
        else nlprintf(MSG_MINUTES_11271, m);
    }
    return zqvSleep(schedMinutes(minutes), p->sleepCallback, p->sleepData);
}

int ReportResults(SchedPriv* p, int32_t result)
{
    Sess_o* s = p->session;
    const char* name = p->pending.name;
    if (result != 0) nlprintf(MSG_SCHEDULED_EVENT_FAILED_RETURN, name, int(result));
    else nlprintf(MSG_SCHEDULED_EVENT_COMPLETED_SUCCESSFULLY, name);
    nlprintf(MSG_SENDING_RESULT_SCHEDULED_EVENT, name);
    int ret = 1;
    for (;;) {
        int rc = CheckSession(s, 0);
        if (rc == RC_OK) rc = cuSendSchedResult(s, &p->pending, result);
        if (rc == RC_OK) break;
        schedEndSession(s);
        nlprintf(MSG_RESULT_SCHEDULE_COULD_NOT_SENT, name);
        // Never sooner than the retry period: a query period of 0 would
        // send the report again at once, for ever.
        uint32_t minutes = p->queryPeriod > 0 ? uint32_t(p->queryPeriod) * 60 : 0;
        if (p->retryPeriod > 0 && minutes < uint32_t(p->retryPeriod)) minutes = uint32_t(p->retryPeriod);
        if (!NightyNight(p, minutes)) {
            ret = 0;
            break;
        }
        nlprintf(MSG_SENDING_RESULT_SCHEDULE_AGAIN, name);
    }
    schedEndSession(s);
    nlprintf(MSG_SCHEDULED_EVENT_DONE, name);
    return ret;
}

int DoCommand(SchedPriv* p)
{
    Sess_o* s = p->session;
    clientOptions* o = schedOptions(p);
    schedRecord& r = p->pending;
    bool command = isCommandAction(p);

    char line[SCHED_LINE_LEN];
    const char* opts = skipBlanks(r.options);
    std::snprintf(line, sizeof line, "%s %s %s", r.action, opts, command ? "" : r.objects);
    if (*opts && *opts != '\n' && *opts != '-') {
        nlprintf(MSG_OPERAND_VALUE_NOT_VALID, r.options);
        nlprintf(MSG_COMMAND_TAKES_NO_OPERAND);
        return ReportResults(p, 4);
    }
    optionObject* obj = optGetThreadOptionObjectP();
    if (!r.objects[0] && obj && obj->optRefreshLocal(obj) && obj->optGetLocalFS(obj) != RC_OK) return 0;

    scanScheduleCommands(p, line);
    // A waited-for pre-schedule command that cannot start fails the run.
    int preFailed = runPrePost(p, true);

    int32_t result = 1;
    int cont = 1;
    if (!command) {
        int retries = p->retryCount;
        do {
            if (CheckSession(s, 0) == RC_OK) {
                if (cuSendStartOp(s, &r) != RC_OK) {
                    startRefused(p);
                    return cont;
                }
                result = p->callback(line, p->callbackData);
                if (s->sessGetUint8(s, SI_SESSION_TYPE) == ST_BACKUP_CLIENT) {
                    schedEndSession(s);
                    s->sessSetUint8(s, SI_SESSION_TYPE, ST_SCHEDULED);
                }
                if (result != 0 && result != 4 && retries > 0) cont = retrySleep(p);
            } else if (retries > 0) {
                cont = retrySleep(p);
            }
            retries--;
        } while (result != 0 && result != 4 && retries >= 0 && cont);
    } else if (r.objects[0] && !o->blockCmd) {
        if (CheckSession(s, 0) == RC_OK) {
            if (cuSendStartOp(s, &r) != RC_OK) {
                startRefused(p);
                return cont;
            }
        } else if (p->retryCount > 0) {
            cont = retrySleep(p);
        }
        // The command's own outcome is the schedule's result.
        int code = runShellCommand(r.objects, 1, false);
        result = code;
    }
    if (result == 0 && preFailed) result = preFailed;

    runPrePost(p, false);
    return cont ? ReportResults(p, result) : 0;
}
