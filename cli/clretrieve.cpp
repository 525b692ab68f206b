// RETRIEVE.
#include "cli/clretrieve.h"
#include "cli/clerror.h"
#include "cli/clrestore.h"
#include "cli/clrestroad.h"
#include "cli/zqvccb.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"

#include <cstdio>

int ZqcRetrieve(Sess_o* s)
{
    zqvcCB_t* cb = &zqvcCB;
    clientOptions* o = s->sessGetOptions(s);
    if (o && o->msgMode != 0) nlprintf(11152);
    if (cb->operandCount < 1) {
        nlfprintf(stderr, 1079);
        return -1;
    }
    RestoreRun run;
    run.obj = new_RestoreObj(s, RM_RETRIEVE, RestNotifyFunc, &run.progress);
    if (!run.obj) {
        ProcessError2(RC_NO_MEMORY, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return -1;
    }
    int rc = CheckSession(s, 0);
    if (rc == 0) {
        s->sessSetString(s, SI_FROM_NODE, cb->fromNode);
        // Without FROMOWNER only the user's own archive copies are asked
        // for: an empty owner would match every owner's on the node.
        s->sessSetString(s, SI_FROM_OWNER, cb->fromOwner[0] ? cb->fromOwner : s->sessGetString(s, SI_OWNER));
        rc = CheckSession(s, 1);
    }
    if (rc != 0) {
        ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return 1;
    }
    cgInitRestoreStatus(&run.progress);
    char fsName[CT_NAME_MAX + 1] = "";
    if (clrParseOperands(s, &run, fsName) != 0) return -1;
    if (run.source->fsID == 0) {
        nlfprintf(stderr, 1083, run.source->fs);
        return -1;
    }
    if (rmInitDefaultSpec(s, &run.spec, run.source, run.dest, RM_RETRIEVE) != 0) return RC_NO_MEMORY;
    run.specMade = true;
    InitRestSpec(&run.spec, fsName);
    if (rmInitFinalSpec(run.obj, &run.spec) != 0) return RC_NO_MEMORY;
    return clrClassicRoad(s, &run);
}
