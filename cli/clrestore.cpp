// RESTORE.
#include "cli/clrestore.h"
#include "cli/clerror.h"
#include "cli/clrestart.h"
#include "cli/clrestprog.h"
#include "cli/zqvccb.h"
#include "engine/noquery.h"
#include "engine/restbatch.h"
#include "engine/restlist.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/opparse.h"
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

bool emptyText(const char* t) { return !t || !*t; }

struct RestoreRun {
    RestoreObj*     obj = nullptr;
    RestoreProgress progress{};
    fileSpec_t*     source = nullptr;
    fileSpec_t*     dest = nullptr;
    RestoreSpec     spec{};
    bool            specMade = false;
    ~RestoreRun()
    {
        if (specMade) rmDestroyRestSpec(&spec);
        if (dest) fmDeleteFileSpec(dest);
        if (source) fmDeleteFileSpec(source);
        if (obj) delete_RestoreObj(obj);
        cgCleanupRestoreStatus(&progress);
    }
};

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
    spec->subdir = o && o->subdir ? 1 : 0;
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
    if (cb->description[0]) snprintf(spec->description, sizeof spec->description, "%.*s", 254, cb->description);
    // The option's values are the engine's: 1 ask, 2 yes, 3 no, 4 all.
    spec->replaceSetting = uint8_t(o ? o->replace : 1);
    spec->waitNotice = o && o->msgMode == 0 ? 2 : 1;
}

int ZqcRestore(Sess_o* s)
{
    zqvcCB_t* cb = &zqvcCB;
    clientOptions* o = s->sessGetOptions(s);
    if (o && o->msgMode != 0) nlprintf(11151);
    if (cb->operandCount < 1) {
        nlfprintf(stderr, 1079);
        return -1;
    }
    RestoreRun run;
    run.obj = new_RestoreObj(s, RM_RESTORE, RestNotifyFunc, &run.progress);
    if (!run.obj) {
        ProcessError2(RC_NO_MEMORY, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return -1;
    }
    int rc = CheckSession(s, 0);
    if (rc == 0) {
        s->sessSetString(s, SI_FROM_NODE, cb->fromNode);
        if (cb->fromOwner[0]) s->sessSetString(s, SI_FROM_OWNER, cb->fromOwner);
        rc = CheckSession(s, 1);
    }
    if (rc != 0) {
        ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return 1;
    }
    cgInitRestoreStatus(&run.progress);
    if (cb->restartRestore) return ZqcRestartRestore(s, run.obj);
    const char* operand = cb->operands[0];
    char fsName[CT_NAME_MAX + 1] = "";
    run.source = parseRestOperand(operand, s->sessGetString(s, SI_FROM_NODE), fsName, nullptr, s);
    if (!run.source || (emptyText(run.source->hl) && emptyText(run.source->ll)) ||
        (run.source->hl && clmAnyWildCards(run.source->hl, strlen(run.source->hl)) == 1))
        return refuse(1081, operand);
    if (strcasecmp(cb->fromNode, o ? o->machineName : "") != 0 && cb->operandCount < 2) {
        nlfprintf(stderr, 1906);
        return -1;
    }
    if (cb->operandCount >= 2) {
        run.dest = parseDestOperand(run.source, cb->operands[1]);
        if (!run.dest) return refuse(1082, cb->operands[1]);
        if (run.dest->ll && strcmp(run.dest->ll, "/") == 0) fmSetFileName(run.dest, "");
        if (!emptyText(run.dest->ll) && run.source->ll &&
            clmAnyWildCards(run.source->ll, strlen(run.source->ll)) == 1)
            return refuse(1082, cb->operands[1]);
    }
    if (run.source->fsID == 0) return refuse(1084, operand);
    bool pitServer = s->sessTestFuncMap(s, 6);
    if (cb->pitDateGiven && !pitServer) {
        nlfprintf(stderr, 1093);
        return -1;
    }
    if (rmInitDefaultSpec(s, &run.spec, run.source, run.dest, RM_RESTORE) != 0) return RC_NO_MEMORY;
    run.specMade = true;
    InitRestSpec(&run.spec, fsName);
    if (rmInitFinalSpec(run.obj, &run.spec) != 0) return RC_NO_MEMORY;

    bool noQuery = pitServer && !cb->inactive && !cb->latest && !cb->pick && !cb->fromDateGiven &&
                   !cb->toDateGiven && !cb->volInformation && run.spec.wholeDir && run.source->tsaType != 6 &&
                   !trTestVec[TF_DISABLENQR].set;
    if (noQuery) {
        run.spec.frontEnd[1] = 1;
        rc = nqrNoQryRestore(run.obj, &run.spec);
        if (rc == RC_ABORT_NO_MATCH) nlfprintf(stderr, 1092);
        // Only these two are success: a directory that could not be made
        // (126) or a stop of the stream is the restore's failure.
        if (rc == 0 || rc == RC_ABORT_NO_MATCH) return 0;
        ProcessError2(rc, nullptr, run.source->fs, nullptr, nullptr, 0, __FILE__, __LINE__);
        s->sessFlushEvent(s);
        return rc;
    }
    if (cb->pitDateGiven) rmSetactiveState(run.obj, RM_ACTIVE_INACTIVE);
    rc = rpBuildRestList(run.obj, &run.spec);
    if (rc != 0) {
        ProcessError2(rc, nullptr, run.source->fs, nullptr, nullptr, 0, __FILE__, __LINE__);
        return -1;
    }
    if (run.spec.objectsAdded != 1) {
        nlfprintf(stderr, 1092);
        s->sessFlushEvent(s);
        return 0;
    }
    if (!(o && o->subdir)) {
        fileSpec_t* where = run.dest ? run.dest : run.source;
        if (!emptyText(where->hl)) {
            char failed[FIO_PATH_MAX + 1] = "";
            rc = fioMkDirPath(where, failed);
            if (rc != 0) {
                rpAbort(run.obj);
                if (rc == 126) nlfprintf(stderr, 1090, failed);
                else ProcessError2(rc, nullptr, where->fs, nullptr, nullptr, 0, __FILE__, __LINE__);
                return -1;
            }
        }
    }
    rc = rpDoIt(run.obj, &run.spec);
    if (rc == 0) {
        s->sessFlushEvent(s);
        return 0;
    }
    ProcessError2(rc, nullptr, run.source->fs, nullptr, nullptr, 0, __FILE__, __LINE__);
    return rc;
}
