// The retrieve of the selected nodes: the destination, one specification
// per selected node with its archive description, then one retrieve of the
// list the nodes built.
#include "gui/controllers/retrievectl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/restorectl.h"
#include "gui/controllers/restseam.h"
#include "gui/controllers/reststats.h"
#include "gui/controllers/rtrvseam.h"
#include "gui/controllers/rtrvtree.h"
#include "gui/controllers/winseam.h"
#include "engine/restbatch.h"
#include "engine/restlist.h"
#include "filespace/corrstab.h"
#include "messages/msgnames.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"

#include <string>

namespace {

constexpr int RC_BAD_DIRECTORY = 127;

}   // namespace

// What one retrieve holds.
struct RetrieveRun {
    RestoreObj* obj = nullptr;
    fileSpec_t* source = nullptr;
    fileSpec_t* dest = nullptr;   // null: in place
    RestoreSpec spec{};
    bool        specMade = false;
    uint32_t    pathMode = RM_PP_SUBTREE;
    uint8_t     replace = 1, overwrite = 0;
    ~RetrieveRun()
    {
        if (specMade) rmDestroyRestSpec(&spec);
        if (obj) delete_RestoreObj(obj);
        if (dest) fmDeleteFileSpec(dest);
        if (source) fmDeleteFileSpec(source);
    }
};

// The selected nodes into the restore object; 0 or the code that ends the run.
int DcgRetrieveController::runSelection(RetrieveRun& run)
{
    corrSTable_t* table = tree->cgGetCorrTable();
    int rc = tree->cgPrepareNodesForOperation();
    cgLink_t node = nullptr;
    while (rc == RC_OK && tree->cgGetNextSelection(&node, 0) == 1) {
        DCursor::ciSpinCursor(1);
        int type = 0;
        void* entry = nullptr;
        rc = tree->cgGetAsFileSpec(node, run.source, &type, &entry);
        if (rc != RC_OK) break;
        uint32_t fsID = table && entry ? table->ctGetfsID(table, static_cast<corrSEntry*>(entry)) : 0;
        // A copy without its file space's id names nothing the server can send.
        if (fsID == 0) {
            rc = RC_FS_UNKNOWN;
            break;
        }
        fmSetfsID(run.source, fsID);
        bool whole = type == NODE_VOLUME || type == NODE_DESCRIPTION, below = whole || type == NODE_DIRECTORY;
        if (below) fmSetFileName(run.source, "/*");
        // Each node's specification replaces the one before; the last one runs the list.
        if (run.specMade) rmDestroyRestSpec(&run.spec);
        rc = rmInitDefaultSpec(session, &run.spec, run.source, run.dest, RM_RETRIEVE);
        run.specMade = rc == RC_OK;
        if (rc != RC_OK) break;
        RestoreSpec& s = run.spec;
        tree->cgGetDescription(node, s.description, nullptr);
        s.filesOnly = options.filesOnly;
        s.dirsOnly = options.dirsOnly;
        s.ifNewer = options.ifNewer;
        s.preservePath = run.pathMode;
        s.replaceSetting = run.replace;
        s.replaceState = run.overwrite;
        clientOptions* o = session->sessGetOptions(session);
        s.waitNotice = o && o->msgMode == 0 ? 2 : 1;
        s.subdir = s.wildcards = s.wholeDir = below ? 1 : 0;
        s.volumeInfo = s.wholeOperand = whole ? 1 : 0;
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
    DCursor::ciSpinCursor(1);
    if (!tree || !window || !tree->cgIsSelMatching()) {
        DCursor::ciSpinCursor(0);
        return;
    }
    int rc = CheckSession(session, 0);
    if (rc != RC_OK) {
        cgAlertRC(MB_WARNING, rc);
        cgListenToInforms(INF_RETRIEVE_CANCEL, nullptr);
        DCursor::ciSpinCursor(0);
        return;
    }
    MotifComponent* w = window->ciAsComponent();
    if (DRestoreDestinationDialog::ciDoRestoreDestination(&dest, w, w) == RC_USER_ABORT) {
        DCursor::ciSpinCursor(0);
        return;
    }
    RetrieveRun run;
    if (!dest.inPlace) {
        std::string path = dest.path;
        if (path.empty() || path.back() != '/') path += '/';
        run.dest = cgNewDestinationSpec(path.c_str());
        if (!run.dest) {
            DCursor::ciSpinCursor(0);
            cgAlertRC(MB_WARNING, RC_BAD_DIRECTORY);
            return;
        }
    }
    window->ciHideWindow();
    run.source = fmNewFileSpec("", "", "");
    if (!activity) activity = new DcgActivityController(this);
    activity->cgCreateActivityWindow(ACT_RESTORE, w, w);
    if (stats) {
        stats->cgDestroyActivityView();
        delete stats;
    }
    stats = new DcgRestoreStats(this, session, FUNC_RETRIEVE, true, tree->cgGetCorrTable());
    run.obj = new_RestoreObj(session, RM_RETRIEVE, DcgRestoreStats::cgRestStatusCallbackInterface, stats);
    if (!run.source || !run.obj) {
        DCursor::ciSpinCursor(0);
        cgAlertRC(MB_WARNING, RC_NO_MEMORY);
        cgListenToInforms(INF_RETRIEVE_CANCEL, nullptr);
        return;
    }
    if (dest.keepCompletePath) run.pathMode = RM_PP_COMPLETE;
    else if (dest.keepPathBelowSelection) run.pathMode = RM_PP_SUBTREE;
    else if (dest.keepNoBaseDir) run.pathMode = DcgRestoreController::cgCanUseNoBase(tree) ? RM_PP_NOBASE : RM_PP_SUBTREE;
    else run.pathMode = RM_PP_NONE;
    stats->cgInitRestoreStatus(MSG_GUI_STATUS_STARTING);
    stats->cgSetActivityView(activity);
    cgMapReplaceOption(window->ciGetOptions(), &run.replace, &run.overwrite);
    rc = runSelection(run);
    DCursor::ciSpinCursor(0);
    if (rc == RC_OK) {
        rc = rpDoIt(run.obj, &run.spec);
        stats->cgFinalStats();
    }
    activity->cgActionComplete();
    SwitchProcess(nullptr);
    report(rc);
}
