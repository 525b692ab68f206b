// The backup of the selected nodes of the local tree, with the result box.
#include "gui/controllers/backupctl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/clienttree.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/treerun.h"
#include "gui/controllers/winseam.h"
#include "runtime/retcodes.h"

// Backs up the selected nodes of a tree one by one: the run is begun and prepared, each selection
// found goes through cgRunTreeUnit, and the outcome is reported. The TreeRun carries state between
// these steps, so they must keep this order.
int DcgBackupController::cgBackupFileSystemTree(zqBackType_t type, DcgBaOptions* options)
{
    TreeRun run;
    if (!cgBeginTreeRun(session, stats, *options, tree, run)) {
        DCursor::ciSpinCursor(0);
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(RC_NO_MEMORY));
        if (activity) activity->cgActionComplete();
        return RC_NO_MEMORY;
    }
    int rc = cgPrepareTreeRun(tree, run);
    if (rc == RC_OK) {
        TreeUnitOptions unit{type, options->memoryEfficient, nullptr, false};
        cgLink_t cursor = nullptr;
        // The first failing unit ends the loop, yet the final statistics still run.
        while (rc == RC_OK && tree->cgGetNextSelection(&cursor, 0) == 1)
            rc = cgRunTreeUnit(tree, session, cursor, unit, run);
        if (stats) stats->cgFinalStats();
    }
    report(rc, true, nullptr);
    return rc;
}
