// The restore of the selected nodes: the destination, one specification
// per selected node, then one classic restore of the list the nodes built,
// or a no-query restore of a single unfiltered directory or file space.
#include "gui/controllers/restorectl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/restseam.h"
#include "gui/controllers/runoption.h"
#include "gui/controllers/reststats.h"
#include "gui/controllers/selrun.h"
#include "gui/controllers/servertree.h"
#include "gui/controllers/winseam.h"
#include "engine/noquery.h"
#include "engine/restbatch.h"
#include "engine/restlist.h"
#include "messages/msgnames.h"
#include "runtime/options/optids.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttable.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"

#include <string>
#include <sys/stat.h>

namespace {

// FOLLOWSYMBOLIC NO: the option's own "no" value.
bool noFollow(const clientOptions* o)
{
    // A missing options record or table row counts as "follow", so the link check is then left
    // out.
    const optionTableEntry* row = optFindTableRow(OPT_ID_FOLLOWSYMBOLIC);
    return o && row && o->followsym == row->parm2;
}

}   // namespace

// The selected nodes into the restore object; 0 or the code that ends the run.
int DcgRestoreController::runSelection(SelectionRun& run)
{
    corrSTable_t* table = tree->cgGetCorrTable();
    int rc = tree->cgPrepareNodesForOperation();
    cgLink_t node = nullptr;
    // Each lookup goes on from the node found before. The first code other than RC_OK ends the
    // loop and becomes the result, so later nodes are not tried.
    while (rc == RC_OK && tree->cgGetNextSelection(&node, 0) == 1) {
        rc = cgSelectionSource(run, tree, node);
        if (rc != RC_OK) break;
        int type = run.nodeType;
        // Everything that is neither a file space nor a directory is handled as a single object,
        // both in its specification and in how it enters the list.
        bool one = type != NODE_VOLUME && type != NODE_DIRECTORY;
        rc = cgSelectionSpec(run, session, RM_RESTORE, options, !one);
        if (rc != RC_OK) break;
        if (run.spec.source) fmSetFileSpace(run.spec.source, table->ctGetFilespaceName(table, run.entry));
        RestoreSpec& s = run.spec;
        // The node by name when the data are the session's own: the server
        // keeps the restore under the name, and matches a restart by it.
        if (!s.node[0]) snprintf(s.node, sizeof s.node, "%s", session->sessGetString(session, SI_NODE_NAME));
        s.inactive = showInactive ? 1 : 0;
        // The date goes only to a server that restores by date; for others the specification keeps
        // what cgSelectionSpec gave it.
        if (noQueryServer) {
            s.pitDateSet = pitInUse ? 1 : 0;
            zqDate_t d = pitDate.cgGetDateTime();
            dateZqdateToNfdate(&d, &s.pitDate);
        }
        s.volumeInfo = type == NODE_VOLUME ? 1 : 0;
        s.frontEnd[1] = run.noQuery ? 1 : 0;
        rc = rmInitFinalSpec(run.obj, &s);
        // A no-query run needs no object list, only the finished specification. Leaving here is
        // enough because cgCanUseNoQuery allowed just one selected node.
        if (rc != RC_OK || run.noQuery) break;
        if (one) {
            // A single object already has its attributes in the tree node, so they go straight
            // into the list. For a directory or file space, rpBuildRestList works from the
            // specification alone.
            auto* data = static_cast<DcgFsNode*>(tree->cgGetDataItem(node));
            rc = rpBuildOneFile(run.obj, &s, data->attr, data->sattr, 0);
        } else {
            rc = rpBuildRestList(run.obj, &s);
        }
    }
    return rc;
}

// The session, the destination and the link are checked while the selection window is still
// visible, so cancelling or a bad path leaves the user where they were. Only then is the window
// hidden and the progress window opened. The steps after that share run, which holds the objects
// and settings of this one restore.
void DcgRestoreController::cgPerformRestoreBasedOnTree()
{
    if (!tree || !window || !tree->cgIsSelMatching()) return;
    clientOptions* opts = session ? session->sessGetOptions(session) : nullptr;
    returnToWindow = cgTreeViewAfterBackup(session);
    DCursor::ciSpinCursor(1);
    int rc = CheckSession(session, 0);
    DCursor::ciSpinCursor(0);
    if (rc != RC_OK) {
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        cgListenToInforms(INF_RESTORE_CANCEL, nullptr);   // this controller is gone
        return;
    }
    MotifComponent* w = window->ciAsComponent();
    if (DRestoreDestinationDialog::ciDoRestoreDestination(&dest, w, w) == RC_USER_ABORT) return;

    SelectionRun run;
    std::string path;
    if (cgSelectionDest(run, dest, tree, &path) != RC_OK) {
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(RC_BAD_DIRECTORY));
        return;
    }
    if (run.dest && noFollow(opts)) {
        struct stat st;
        // The trailing "/" has to go, since lstat on "/data/link/" would follow the link and
        // report its target, while "/data/link" reports the link itself. The root "/" is kept
        // whole. A path that doesn't exist passes this check.
        std::string bare = path.size() > 1 ? path.substr(0, path.size() - 1) : path;
        if (lstat(bare.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(RC_NOT_A_DIRECTORY));
            return;
        }
    }
    DCursor::ciSpinCursor(1);
    window->ciHideWindow();
    run.source = fmNewFileSpec("", "", "");
    openProgress(ACT_RESTORE, w, w);
    // The statistics of the run before are released first, as the next line overwrites the
    // pointer.
    freeStats();
    stats = new DcgRestoreStats(this, session, FUNC_RESTORE, true, tree->cgGetCorrTable());
    run.obj = new_RestoreObj(session, RM_RESTORE, DcgRestoreStats::cgRestStatusCallbackInterface, stats);
    if (!run.source || !run.obj) {
        DCursor::ciSpinCursor(0);
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(RC_NO_MEMORY));
        cgListenToInforms(INF_RESTORE_CANCEL, nullptr);   // this controller is gone
        return;
    }
    stats->cgInitRestoreStatus(MSG_GUI_STATUS_STARTING);
    stats->cgSetActivityView(activity);
    cgMapReplaceOption(window->ciGetOptions(), &run.replace, &run.overwrite);
    // Decided before runSelection, which stops after the first node when this is set, and used
    // again below to choose the engine call.
    run.noQuery = cgCanUseNoQuery(tree, session, showInactive);
    // With a point in time the wanted version may have become inactive since, so inactive versions
    // are admitted then too, even if the window doesn't show them.
    rmSetactiveState(run.obj, showInactive || pitInUse ? RM_ACTIVE_INACTIVE : RM_ACTIVE_ONLY);
    rc = runSelection(run);
    DCursor::ciSpinCursor(0);
    // Data are transferred only if every selected node was accepted. The classic call restores the
    // list gathered in run.obj from all nodes; the no-query call uses the one specification.
    if (rc == RC_OK) {
        rc = run.noQuery ? nqrNoQryRestore(run.obj, &run.spec) : rpDoIt(run.obj, &run.spec);
        stats->cgFinalStats();
    }
    // Also reached when the selection failed, so that the progress window doesn't stay in its
    // running state.
    activity->cgActionComplete();
    SwitchProcess(nullptr);
    report(rc);
    // After a stop the selection window comes back whatever the option says, so the user can
    // change the selection and start again.
    if (rc == RC_USER_ABORT) returnToWindow = true;
}
