// The archive delete of the selection: the confirmation, one engine list
// of the selected nodes' archive copies, their delete in server
// transactions, and the result box.
#include "gui/controllers/ardelctl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/rtrvtree.h"
#include "gui/controllers/winseam.h"
#include "engine/restlist.h"
#include "engine/rparchdel.h"
#include "filespace/corrstab.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"

#include <cstdio>

// What one run holds; the specification is remade for every node.
struct ArDelRun {
    RestoreObj*   obj = nullptr;
    fileSpec_t*   node = nullptr;   // the working specification of each selected node
    RestoreSpec   spec{};
    // Guards the destroy calls: spec is a plain value, so nothing in it tells whether it was
    // initialised.
    bool          specMade = false;
    corrSTable_t* table = nullptr;
    ~ArDelRun()
    {
        // Runs on every way out of a run, early returns included, so each member is released only
        // if it was made.
        if (specMade) rmDestroyRestSpec(&spec);
        if (node) fmDeleteFileSpec(node);
        if (obj) delete_RestoreObj(obj);
    }
};

// One selected node into the list: 0 or the code that ends the building.
int DcgArchiveDeleteController::addNode(cgLink_t link, ArDelRun& run)
{
    int type = 0;
    void* entry = nullptr;
    int rc = tree->cgGetAsFileSpec(link, run.node, &type, &entry);
    if (rc != RC_OK) return rc;
    // A missing table or entry gives 0, the same answer as an unknown file space, and the test
    // below refuses both.
    uint32_t fsID = run.table && entry ? run.table->ctGetfsID(run.table, static_cast<corrSEntry*>(entry)) : 0;
    // A copy without its file space's id names nothing the server can delete.
    if (fsID == 0) return RC_FS_UNKNOWN;
    fmSetfsID(run.node, fsID);
    // A volume sets both flags, a directory or description only below, and a single file neither.
    bool whole = type == NODE_VOLUME, below = whole || type == NODE_DIRECTORY || type == NODE_DESCRIPTION;
    // Containers take a pattern in place of a file name, so that the query covers what lies under
    // them.
    if (below) fmSetFileName(run.node, "/*");
    if (run.specMade) rmDestroyRestSpec(&run.spec);
    // Cleared before the new initialisation: if that fails, the destructor must not destroy the
    // previous node's specification a second time.
    run.specMade = false;
    if (rmInitDefaultSpec(session, &run.spec, run.node, nullptr, RM_ARCHDELETE) != RC_OK) return RC_NO_MEMORY;
    run.specMade = true;
    tree->cgGetDescription(link, run.spec.description, nullptr);
    run.spec.filesOnly = run.spec.dirsOnly = 0;
    run.spec.preservePath = RM_PP_SUBTREE;
    // For a directory these three are 1 and the two below 0; for a volume all five are 1; for a
    // file all five are 0.
    run.spec.subdir = run.spec.wildcards = run.spec.wholeDir = below ? 1 : 0;
    run.spec.volumeInfo = run.spec.wholeOperand = whole ? 1 : 0;
    // Only a single file needs its attributes, which rpBuildOneFile takes directly; for containers
    // f stays null and is not read.
    const DcgFsNode* f = below ? nullptr : static_cast<const DcgFsNode*>(tree->cgGetDataItem(link));
    if (!below && (!f || !f->attr || !f->sattr)) return RC_FS_UNKNOWN;
    rc = rmInitFinalSpec(run.obj, &run.spec);
    if (rc != RC_OK) return rc;
    return below ? rpBuildRestList(run.obj, &run.spec) : rpBuildOneFile(run.obj, &run.spec, f->attr, f->sattr, 2);
}

int DcgArchiveDeleteController::buildList(ArDelRun& run)
{
    // Fetched before the walk, since addNode takes every file space id from it.
    run.table = tree->cgGetCorrTable();
    int rc = tree->cgPrepareNodesForOperation();
    // Null starts the walk, and each call moves link on from the node before. The first failing
    // code ends it: if the third of five nodes fails, the last two are not tried.
    cgLink_t link = nullptr;
    while (rc == RC_OK && tree->cgGetNextSelection(&link, 0) == 1) rc = addNode(link, run);
    return rc;
}

// Closes the progress display, then shows one box for the result, whether it comes from building
// the list or from the delete. Only a user abort asks for the return to the selection.
void DcgArchiveDeleteController::report(int rc)
{
    if (activity) activity->cgActionComplete();
    SwitchProcess(nullptr);
    switch (rc) {
    case RC_OK: msgAlertBoxNLS(MB_INFO, MSG_GUI_ARCHIVE_DELETE_DONE); break;
    case RC_USER_ABORT:
        msgAlertBoxNLS(MB_WARNING, MSG_GUI_ARCHIVE_DELETE_STOPPED);
        returnToWindow = true;
        break;
    case RC_NO_MEMORY: msgAlertBoxNLS(MB_WARNING, MSG_GUI_ARCHIVE_DELETE_NO_MEMORY); break;
    default: cgAlertRC(MB_WARNING, rc); break;
    }
}

int DcgArchiveDeleteController::cgPerformArchiveDeleteBasedOnTree()
{
    if (!window || !tree) return -1;
    // Any answer but the first button counts as a refusal and leaves the selection window as it
    // is.
    if (msgAlertBoxNLS(MB_QUESTION, MSG_GUI_ARCHIVE_DELETE_QUESTION) != MB_BUTTON_FIRST) {
        returnToWindow = true;
        return -1;
    }
    DCursor::ciSpinCursor(1);
    // Tested while the window is still shown and before any progress display or engine object
    // exists, so a failure has only the cancel inform and the cursor to see to.
    int rc = CheckSession(session, 0);
    if (rc != RC_OK) {
        cgAlertRC(MB_WARNING, rc);
        cgListenToInforms(INF_ARCHIVE_DELETE_CANCEL, nullptr);
        DCursor::ciSpinCursor(0);
        return rc;
    }
    window->ciHideWindow();
    // Declared here so that its destructor frees the engine objects at each return below.
    ArDelRun run;
    run.node = fmNewFileSpec("", "", "");
    openProgress(ACT_BACKUP, window->ciAsComponent(), window->ciAsComponent());
    // The statistics of an earlier run go first, because the next line overwrites the pointer.
    freeStats();
    stats = new DcgBackupStats(this, session, FUNC_ARCHIVE_DELETE, true);
    run.obj = new_RestoreObj(session, RM_ARCHDELETE, nullptr, nullptr);
    if (!run.node || !run.obj) {
        cgAlertRC(MB_WARNING, RC_NO_MEMORY);
        cgListenToInforms(INF_ARCHIVE_DELETE_CANCEL, nullptr);
        DCursor::ciSpinCursor(0);
        return RC_NO_MEMORY;
    }
    stats->cgInitBackupStatus();
    stats->cgSetActivityView(activity);
    rc = buildList(run);
    DCursor::ciSpinCursor(0);
    // The delete starts only when every selected node went into the list, so a node that fails
    // leaves the whole selection undeleted.
    if (rc == RC_OK) {
        rc = rpDoArDel(run.obj, &run.spec, DcgBackupStats::cgBackStatusCallbackInterface, stats);
        stats->cgFinalStats();
    }
    report(rc);
    return rc;
}
