// The SCHEDULE command.
#include "cli/clschedcmd.h"
#include "cli/clsched.h"
#include "cli/zqvcloop.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/errorlog.h"
#include "runtime/msgout.h"
#include "runtime/msgrepo.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"

#include <cstdio>

namespace {

// Runs the scheduler for the length of one SCHEDULE command and writes run messages to the
// schedule log. While it runs, cb->scheduler points to it and the message copy is on; both message
// helpers depend on that pointer, and schedRunMessagesOn also on the copy flag. Due commands come
// back through runScheduledCommand to the program's own runner.
int runScheduledCommand(const char* commandLine, void*) { return schCallBack(commandLine); }

} // namespace

bool schedRunMessagesOn(const zqvcCB_t* cb)
{
    NlsGlobalObject* g = getNlsGlobalObjectHandle();
    if (!g || !g->schedCopy || !cb->scheduler) return false;
    switch (cb->command) {
    case CMD_SELECTIVE: case CMD_INCREMENTAL: case CMD_ARCHIVE: case CMD_RESTORE: case CMD_RETRIEVE: return true;
    default: return false;
    }
}

void schedRunMessage(zqvcCB_t* cb, unsigned msgNum)
{
    if (!cb->scheduler) return;
    const schedRecord* r = cb->scheduler->GetCurrentSchedule(cb->scheduler);
    char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "", when[DATE_STRING_LEN];
    dateFmt(&r->startDate, date, time);
    std::snprintf(when, sizeof when, "%s %s", date, time);
    char text[NL_MSGBUF_LEN];
    nlsprintf(text, msgNum, r->name, when);
    LogSchedMsg(text);
}

int ZqcSchedule(zqvcCB_t* cb)
{
    const clientOptions* o = cb->session ? cb->session->sessGetOptions(cb->session) : nullptr;
    // A missing session is refused in the same way, since there are no options to show a generated
    // password.
    if (!o || o->passwordAccess != 1) {
        nlfprintf(stderr, MSG_SCHEDULE_NEEDS_PASSWORDACCESS_GENERATE);
        return -1;
    }
    if (cb->loopMode) {
        nlfprintf(stderr, MSG_SCHEDULE_NOT_ALLOWED_LOOP);
        return -1;
    }
    SchedObj* s = new_SchedObj(cb->session, runScheduledCommand, cb, cb->sleepCallback, cb->sleepCallbackData);
    if (!s) {
        nlprintf(MSG_NOT_ENOUGH_MEMORY_ENCRYPT);
        return RC_NO_MEMORY;
    }
    // From now on every printed message is copied to the schedule log.
    getNlsGlobalObjectHandle()->schedCopy = 1;
    cb->scheduler = s;
    int rc = s->InitScheduler(s);
    if (rc == RC_OK) {
        if (cb->operandCount > 0 && cb->operands[0]) s->UseExternalTimer(s, cb->operands[0]);
        rc = s->Scheduler(s);
    }
    // Cleared before the object is freed, so that schedRunMessage does not read a schedule that is
    // gone.
    cb->scheduler = nullptr;
    delete_SchedObj(s);
    return rc;
}
