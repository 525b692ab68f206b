// The SCHEDULE command.
#include "cli/clschedcmd.h"
#include "cli/clsched.h"
#include "cli/zqvcloop.h"
#include "runtime/msgout.h"
#include "runtime/msgrepo.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"

namespace {

int runScheduledCommand(const char* commandLine, void*) { return schCallBack(commandLine); }

} // namespace

int ZqcSchedule(zqvcCB_t* cb)
{
    const clientOptions* o = cb->session ? cb->session->sessGetOptions(cb->session) : nullptr;
    if (!o || o->passwordAccess != 1) {
        nlfprintf(stderr, 1817);
        return -1;
    }
    if (cb->loopMode) {
        nlfprintf(stderr, 1818);
        return -1;
    }
    SchedObj* s = new_SchedObj(cb->session, runScheduledCommand, cb, cb->sleepCallback, cb->sleepCallbackData);
    if (!s) {
        nlprintf(1075);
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
    cb->scheduler = nullptr;
    delete_SchedObj(s);
    return rc;
}
