// The restore controller's informs, its window and tree, and the result
// box of a run.
#include "gui/controllers/restorectl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/restseam.h"
#include "gui/controllers/runoption.h"
#include "gui/controllers/servertree.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"

// The session is asked once whether the server restores without queries; a null session counts as
// one that doesn't. The two calls after that put the controller in its starting state. They are
// separate because cgInitializeController runs again for later windows and runs, while the options
// are set to their defaults only here.
DcgRestoreController::DcgRestoreController(DcgBaseController* sup, MotifComponent* o, MotifComponent* p,
                                           Sess_o* s)
    : DcgRunController(sup, s, INF_RESTORE_CANCEL, INF_CLOSE_RESTORE), owner(o), parent(p)
{
    noQueryServer = s && s->sessTestFuncMap(s, SERVER_FUNC_ENHANCED);
    cgInitializeController();
    cgSetDefaultOptions();
}

DcgRestoreController::~DcgRestoreController() = default;

DRestoreByTree* DcgRestoreController::createWindow() { return DRestoreByTree::ciCreateRestoreByTree(owner, parent); }

void DcgRestoreController::destroyWindow() { window->ciDestroyRestoreByTree(window); }

// Runs again when the window is opened anew and before a restartable restore. options and dest are
// left alone, so what the user chose for an earlier run is still there.
void DcgRestoreController::cgInitializeController()
{
    // What a run before left is released, not forgotten; the window and
    // its tree stay until the window is closed.
    releaseRunParts();
    showInactive = prepared = pitInUse = false;
    returnToWindow = cgTreeViewAfterBackup(session);
    nfDate now{};
    dateLocal(&now);
    zqDate_t d{};
    dateNfdateToZqdate(&now, &d);
    // The date starts at the local time of the call, but has no effect on the tree or a run until
    // pitInUse is set.
    pitDate.cgSetDateTime(d);
}

void DcgRestoreController::cgSetDefaultOptions()
{
    options = cgDefaultRestOptions(session, FUNC_RESTORE);
    dest = cgDefaultDestOptions(FUNC_RESTORE);
}

// Overwrites the tree pointer without releasing the old tree, so a caller that already has one
// must delete it first, as the version and date informs do.
void DcgRestoreController::cgPrepareRestoreTree()
{
    tree = new DcgServerFileSystemTree(FUNC_RESTORE, session);
    tree->cgSetController(this);
    serverTreeQueryAttr_t q{};
    q.selector = showInactive ? SRV_VERSIONS_ALL : SRV_VERSIONS_ACTIVE;
    if (pitInUse) q.pitDate = pitDate.cgGetDateTime();
    tree->cgSetQueryAttributes(q);
    addMachineRoot();
    // The window keeps pointers to the options and the date, so they are handed over once per
    // window. A refill only empties the lists and leaves the user's settings as they are.
    if (!prepared) {
        window->ciInitializeOptions(&options);
        window->ciInitializeWindowItems(&pitDate, &pitInUse, noQueryServer);
    } else {
        window->ciClearListboxes();
    }
    window->ciInitializeListboxes(tree, prepared);
    prepared = true;
}

void DcgRestoreController::cgCancelPrimaryView() { closeWindow(); }

// True for exactly one selected directory. The second lookup goes on from the first node found:
// with a directory and a file selected it returns 1, and the answer is false.
bool DcgRestoreController::cgCanUseNoBase(DcgServerFileSystemTree* t)
{
    cgLink_t first = nullptr;
    if (!t || t->cgGetNextSelection(&first, 0) != 1) return false;
    cgLink_t second = first;
    if (t->cgGetNextSelection(&second, 0) == 1) return false;
    return t->cgGetNodeType(first) == NODE_DIRECTORY;
}

// A no-query run carries a single specification, so one unfiltered file space or directory must be
// all that is selected. Inactive versions shown, or the test flag, force the classic way.
bool DcgRestoreController::cgCanUseNoQuery(DcgServerFileSystemTree* t, Sess_o* s, bool inactive)
{
    if (!t || !s || !s->sessTestFuncMap(s, SERVER_FUNC_ENHANCED) || inactive || trTestVec[TF_DISABLENQR].set)
        return false;
    cgLink_t first = nullptr;
    if (t->cgGetNextSelection(&first, 0) != 1) return false;
    cgLink_t second = first;
    if (t->cgGetNextSelection(&second, 0) == 1) return false;
    int type = t->cgGetNodeType(first);
    return (type == NODE_VOLUME || type == NODE_DIRECTORY) && t->cgNodeIsFiltered(first) == 0;
}

void DcgRestoreController::report(int rc)
{
    switch (rc) {
    case RC_OK: msgAlertBoxNLS(MB_INFO, MSG_GUI_RESTORE_COMPLETED); break;
    case RC_USER_ABORT: msgAlertBoxNLS(MB_WARNING, MSG_GUI_RESTORE_STOPPED); break;
    case RC_NO_MEMORY: msgAlertBoxNLS(MB_WARNING, MSG_GUI_RESTORE_NO_MEMORY); break;
    default: msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc)); break;
    }
}

int DcgRestoreController::cgListenToInforms(cgInformCode_t code, void* data)
{
    switch (code) {
    case INF_RESTORE_OPEN:
        // An open window keeps its version and date settings; only a new one starts from the
        // defaults.
        if (!window) cgInitializeController();
        if (openWindow()) cgPrepareRestoreTree();
        return 0;
    case INF_RESTORE_RUN: cgPerformRestoreBasedOnTree(); return 0;
    case INF_RESTORE_VERSIONS:
    case INF_RESTORE_PIT_SET:
        if (!window) return 0;
        if (code == INF_RESTORE_VERSIONS) showInactive = !showInactive;
        // The lists are emptied before the tree they were filled from is deleted. prepared is
        // still true, so the rebuild below is a refill.
        window->ciClearListboxes();
        delete tree;
        tree = nullptr;
        cgPrepareRestoreTree();
        return 0;
    case INF_RESTORE_RESTARTABLE:
        cgInitializeController();
        return cgDoRestartable();
    default: return DcgRunController::cgListenToInforms(code, data);
    }
}
