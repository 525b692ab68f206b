// RESTORE.
#include "cli/clrestore.h"
#include "cli/clerror.h"
#include "cli/clrestart.h"
#include "cli/clrestprog.h"
#include "cli/clrestroad.h"
#include "cli/clsubdir.h"
#include "cli/zqvccb.h"
#include "engine/noquery.h"
#include "engine/restbatch.h"
#include "engine/restlist.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/opparse.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/textutil_cmp.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Carries out RESTORE by preparing a run and handing it to one of three roads. ZqcRestore begins
// the run and gives it to ZqcRestartRestore if the restart flag is set. Otherwise it parses the
// operands and fills the specification in a fixed order: defaults, command options through
// InitRestSpec, then the final step. The finished specification and the server's abilities decide
// between the no-query restore and the classic road. InitRestSpec takes its values from the global
// control block and the thread's options, not from parameters.
bool emptyText(const char* t) { return !t || !*t; }

int refuse(unsigned msg, const char* insert)
{
    nlfprintf(stderr, msg, insert);
    return -1;
}

} // namespace

void InitRestSpec(RestoreSpec* spec, const char* fsName)
{
    zqvcCB_t* cb = &zqvcCB;
    clientOptions* o = optGetThreadOptionP();
    (void)fsName;
    spec->subdir = clSubdirOn(o) ? 1 : 0;
    spec->volumeInfo = cb->volInformation;
    spec->frontEnd[0] = cb->pick;
    spec->latest = cb->latest;
    spec->inactive = cb->inactive;
    spec->filesOnly = cb->filesOnly;
    spec->dirsOnly = cb->dirsOnly;
    spec->ifNewer = cb->ifNewer;
    spec->restart = cb->restartRestore;
    const char* name = spec->source ? fmGetFullName(spec->source) : nullptr;
    spec->wildcards = name && clmAnyWildCards(name, strlen(name)) == 1;
    bool whole = spec->source && emptyText(spec->source->hl) && emptyText(spec->source->ll);
    spec->wholeDir = whole || (spec->wildcards && spec->source->ll && strcmp(spec->source->ll, "/*") == 0);
    spec->fromDateSet = cb->fromDateGiven;
    spec->fromDate = cb->fromDate;
    spec->toDateSet = cb->toDateGiven;
    spec->toDate = cb->toDate;
    spec->pitDateSet = cb->pitDateGiven;
    spec->pitDate = cb->pitDate;
    spec->preservePath = uint32_t(cb->preservePath);
    // At most 254 characters are copied, and an empty description leaves the field as the defaults
    // made it.
    if (cb->description[0]) snprintf(spec->description, sizeof spec->description, "%.*s", 254, cb->description);
    // The option's values are the engine's: 1 ask, 2 yes, 3 no, 4 all.
    spec->replaceSetting = uint8_t(o ? o->replace : 1);
    spec->waitNotice = o && o->msgMode == 0 ? 2 : 1;
}

int ZqcRestore(Sess_o* s)
{
    zqvcCB_t* cb = &zqvcCB;
    RestoreRun run;
    int rc = clrBeginRun(s, &run, RM_RESTORE, MSG_RESTORE_FUNCTION_INVOKED);
    if (rc != 0) return rc;
    // Must come before the operands are parsed, because a restart takes its source from the entry
    // the user chooses.
    if (zqvcCB.restartRestore) return ZqcRestartRestore(s, run.obj);
    const char* operand = cb->operands[0];
    char fsName[CT_NAME_MAX + 1] = "";
    if (clrParseOperands(s, &run, fsName, true) != 0) return -1;
    if (run.source->fsID == 0) return refuse(1084, operand);
    bool pitServer = s->sessTestFuncMap(s, SERVER_FUNC_ENHANCED);
    if (cb->pitDateGiven && !pitServer) {
        nlfprintf(stderr, MSG_SERVER_NOT_SUPPORT_QUERIES);
        return -1;
    }
    if (rmInitDefaultSpec(s, &run.spec, run.source, run.dest, RM_RESTORE) != 0) return RC_NO_MEMORY;
    run.specMade = true;
    // Needs the source passed to rmInitDefaultSpec just above, since the wildcard and
    // whole-directory tests read it. The result, wholeDir, is used below to choose the road.
    InitRestSpec(&run.spec, fsName);
    if (rmInitFinalSpec(run.obj, &run.spec) != 0) return RC_NO_MEMORY;

    // One listed option is enough to force the classic road, for example LATEST or a from date. A
    // point-in-time date is not among them, so such a restore can still go without a query.
    bool noQuery = pitServer && !cb->inactive && !cb->latest && !cb->pick && !cb->fromDateGiven &&
                   !cb->toDateGiven && !cb->volInformation && run.spec.wholeDir && run.source->tsaType != 6 &&
                   !trTestVec[TF_DISABLENQR].set;
    if (noQuery) {
        run.spec.frontEnd[1] = 1;
        rc = nqrNoQryRestore(run.obj, &run.spec);
        if (rc == RC_ABORT_NO_MATCH) nlfprintf(stderr, MSG_NO_OBJECTS_MATCH_FILE);
        // Only these two are success: a directory that could not be made
        // (126) or a stop of the stream is the restore's failure.
        if (rc == 0 || rc == RC_ABORT_NO_MATCH) return clrOutcome(0);
        ProcessError2(rc, nullptr, run.source->fs, nullptr, nullptr, 0, __FILE__, __LINE__);
        s->sessFlushEvent(s);
        return rc;
    }
    // The version that was current at the given date may have become inactive since, so the query
    // has to cover both states.
    if (cb->pitDateGiven) rmSetactiveState(run.obj, RM_ACTIVE_INACTIVE);
    return clrClassicRoad(s, &run);
}
