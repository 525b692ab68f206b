// RETRIEVE.
#include "cli/clretrieve.h"
#include "cli/clerror.h"
#include "cli/clrestore.h"
#include "cli/clrestroad.h"
#include "cli/zqvccb.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"

#include <cstdio>

// Prepares the run, the operands and the restore specification in that order, then leaves the
// query and the writing to clrClassicRoad; a step that fails ends the command, and run's
// destructor cleans up.
int ZqcRetrieve(Sess_o* s)
{
    RestoreRun run;
    int rc = clrBeginRun(s, &run, RM_RETRIEVE, MSG_RETRIEVE_FUNCTION_INVOKED);
    if (rc != 0) return rc;
    char fsName[CT_NAME_MAX + 1] = "";
    if (clrParseOperands(s, &run, fsName) != 0) return -1;
    if (run.source->fsID == 0) {
        nlfprintf(stderr, MSG_NO_ARCHIVED_FILES_HELD, run.source->fs);
        return -1;
    }
    if (rmInitDefaultSpec(s, &run.spec, run.source, run.dest, RM_RETRIEVE) != 0) return RC_NO_MEMORY;
    // Set only once the default spec exists, as the RestoreRun destructor destroys the spec on
    // this flag.
    run.specMade = true;
    InitRestSpec(&run.spec, fsName);
    if (rmInitFinalSpec(run.obj, &run.spec) != 0) return RC_NO_MEMORY;
    return clrClassicRoad(s, &run);
}
