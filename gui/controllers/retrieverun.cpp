// The retrieve of the selected nodes: the destination, one specification
// per selected node with its archive description, then one retrieve of the
// list the nodes built.
#include "gui/controllers/retrievectl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/restseam.h"
#include "gui/controllers/reststats.h"
#include "gui/controllers/rtrvseam.h"
#include "gui/controllers/rtrvtree.h"
#include "gui/controllers/selrun.h"
#include "gui/controllers/winseam.h"
#include "engine/restbatch.h"
#include "engine/restlist.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"

#include <string>

// The selected nodes into the restore object; 0 or the code that ends the run.
int DcgRetrieveController::runSelection(SelectionRun& run)
{
    // A selected machine, or a description above file spaces, spans several file spaces. This step
    // hands such a selection down to the children, so that the loop meets nodes lying within one
    // file space.
    int rc = tree->cgPrepareNodesForOperation();
    cgLink_t node = nullptr;
    while (rc == RC_OK && tree->cgGetNextSelection(&node, 0) == 1) {
        rc = cgSelectionSource(run, tree, node);
        if (rc != RC_OK) break;
        // A copy without its file space's id names nothing the server can send.
        if (run.fsID == 0) {
            rc = RC_FS_UNKNOWN;
            break;
        }
        int type = run.nodeType;
        // A volume or description stands for everything beneath it; a directory also has content
        // below but is not a whole operand. With below false the node is handled as a single
        // object.
        bool whole = type == NODE_VOLUME || type == NODE_DESCRIPTION, below = whole || type == NODE_DIRECTORY;
        rc = cgSelectionSpec(run, session, RM_RETRIEVE, options, below);
        if (rc != RC_OK) break;
        RestoreSpec& s = run.spec;
        tree->cgGetDescription(node, s.description, nullptr);
        // run.spec serves one node after another, so both flags are written each time: a directory
        // following a volume gets 0, not the volume's 1.
        s.volumeInfo = s.wholeOperand = whole ? 1 : 0;
        // A single object is added with the attributes its tree node already holds, so a node
        // lacking either of them ends the run. For the other types data stays null and is not
        // read.
        const auto* data = below ? nullptr : static_cast<const DcgFsNode*>(tree->cgGetDataItem(node));
        if (!below && (!data || !data->attr || !data->sattr)) {
            rc = RC_FS_UNKNOWN;
            break;
        }
        rc = rmInitFinalSpec(run.obj, &s);
        if (rc != RC_OK) break;
        rc = below ? rpBuildRestList(run.obj, &s) : rpBuildOneFile(run.obj, &s, data->attr, data->sattr, 1);
    }
    return rc;
}

// After a stop the selection window comes back: returnToWindow is set here and read when the
// progress window closes. The other outcomes leave it as it was.
void DcgRetrieveController::report(int rc)
{
    switch (rc) {
    case RC_OK: msgAlertBoxNLS(MB_INFO, MSG_GUI_RETRIEVE_COMPLETED); break;
    case RC_USER_ABORT:
        msgAlertBoxNLS(MB_WARNING, MSG_GUI_RETRIEVE_STOPPED);
        returnToWindow = true;
        break;
    case RC_NO_MEMORY: msgAlertBoxNLS(MB_WARNING, MSG_GUI_RETRIEVE_NO_MEMORY); break;
    default: cgAlertRC(MB_WARNING, rc); break;
    }
}

void DcgRetrieveController::cgPerformRetrieveBasedOnTree()
{
    // Each way out below has its own ciSpinCursor(0); a new return needs one too, or the cursor
    // keeps spinning.
    DCursor::ciSpinCursor(1);
    if (!tree || !window || !tree->cgIsSelMatching()) {
        DCursor::ciSpinCursor(0);
        return;
    }
    int rc = CheckSession(session, 0);
    if (rc != RC_OK) {
        cgAlertRC(MB_WARNING, rc);
        // The cancel closes the window and lets the supervisor retire this controller, so no
        // member may be used after it. The cursor call is static and the return touches nothing.
        cgListenToInforms(INF_RETRIEVE_CANCEL, nullptr);
        DCursor::ciSpinCursor(0);
        return;
    }
    MotifComponent* w = window->ciAsComponent();
    if (DRestoreDestinationDialog::ciDoRestoreDestination(&dest, w, w) == RC_USER_ABORT) {
        DCursor::ciSpinCursor(0);
        return;
    }
    SelectionRun run;
    std::string path;
    if (cgSelectionDest(run, dest, tree, &path) != RC_OK) {
        DCursor::ciSpinCursor(0);
        cgAlertRC(MB_WARNING, RC_BAD_DIRECTORY);
        return;
    }
    window->ciHideWindow();
    run.source = fmNewFileSpec("", "", "");
    openProgress(ACT_RESTORE, w, w);
    freeStats();
    stats = new DcgRestoreStats(this, session, FUNC_RETRIEVE, true, tree->cgGetCorrTable());
    // The restore object reports to the static callback with stats as its data. The statistics
    // therefore have to exist first and stay alive until rpDoIt has returned.
    run.obj = new_RestoreObj(session, RM_RETRIEVE, DcgRestoreStats::cgRestStatusCallbackInterface, stats);
    if (!run.source || !run.obj) {
        DCursor::ciSpinCursor(0);
        cgAlertRC(MB_WARNING, RC_NO_MEMORY);
        cgListenToInforms(INF_RETRIEVE_CANCEL, nullptr);
        return;
    }
    stats->cgInitRestoreStatus(MSG_GUI_STATUS_STARTING);
    stats->cgSetActivityView(activity);
    // The window is hidden but not destroyed, so its options can still be read. They go into run
    // before runSelection builds the specifications from it.
    cgMapReplaceOption(window->ciGetOptions(), &run.replace, &run.overwrite);
    rc = runSelection(run);
    DCursor::ciSpinCursor(0);
    // The transfer and its final statistics follow only a list built without error. In both cases
    // the activity is completed and report gets the last code.
    if (rc == RC_OK) {
        rc = rpDoIt(run.obj, &run.spec);
        stats->cgFinalStats();
    }
    activity->cgActionComplete();
    SwitchProcess(nullptr);
    report(rc);
}
