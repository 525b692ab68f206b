// The archive delete controller's informs, its window and tree, and the
// close of a run's progress: back to the selection, or the function ends.
#include "gui/controllers/ardelctl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/backupctl.h"   // the inform codes shared with the backup
#include "gui/controllers/rtrvtree.h"
#include "gui/controllers/runoption.h"
#include "gui/controllers/runparts.h"
#include "gui/controllers/winseam.h"

DcgArchiveDeleteController::DcgArchiveDeleteController(DcgBaseController* sup, DZqvApplication* o,
                                                       DHubView* hub, Sess_o* s)
    : DcgBaseController(sup), owner(o), parent(hub), session(s), returnToSelection(cgTreeViewAfterBackup(s))
{
}

DcgArchiveDeleteController::~DcgArchiveDeleteController()
{
    if (stats) {
        stats->cgDestroyActivityView();
        delete stats;
    }
    delete activity;
    delete tree;
}

void DcgArchiveDeleteController::cgPrepareArchiveDeleteTree()
{
    tree = new DcgServerRtrvFileSystemTree(FUNC_ARCHIVE_DELETE, session);
    tree->cgSetController(this);
    const char* node = session ? session->sessGetString(session, SI_NODE_NAME) : "";
    cgLink_t root = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(node ? node : "", SEL_NONE));
    if (root) {
        tree->cgLoadNode(root, 1, 0);
        tree->cgSetExpand(root, true);
    }
    window->ciInitializeWindowItems();
    window->ciInitializeListboxes(tree);
}

void DcgArchiveDeleteController::closeProgress()
{
    cgReleaseRunParts(failedList, stats, activity);
    if (returnToSelection && window) {
        returnToSelection = cgTreeViewAfterBackup(session);
        window->ciShowWindow();
        return;
    }
    cgListenToInforms(INF_ARCHIVE_DELETE_CANCEL, nullptr);
}

int DcgArchiveDeleteController::cgListenToInforms(cgInformCode_t code, void* data)
{
    switch (code) {
    case INF_FUNCTION_OPEN:
        if (window) {
            window->ciWindowToFront();
            break;
        }
        window = DArchiveDeleteByTree::ciCreateArchiveDeleteByTree(owner, parent);
        if (!window) {
            if (supervisor) supervisor->cgListenToInforms(INF_CLOSE_ARCHIVE_DELETE, nullptr);
            break;
        }
        window->ciSetSupervisor(this);
        cgPrepareArchiveDeleteTree();
        break;
    case INF_ARCHIVE_DELETE_RUN: cgPerformArchiveDeleteBasedOnTree(); break;
    case INF_ARCHIVE_DELETE_CANCEL:
        if (window) {
            window->ciDestroyArchiveDeleteByTree(window);
            window = nullptr;
            delete tree;
            tree = nullptr;
        }
        // The application controller retires this controller: nothing of it is read after.
        if (supervisor) supervisor->cgListenToInforms(INF_CLOSE_ARCHIVE_DELETE, nullptr);
        break;
    case INF_STATUS_TEXT:
        if (window) window->ciStatusMessage(static_cast<const char*>(data));
        break;
    case INF_FILTER_STATUS:
        if (window && data) window->ciUpdateFilterStatusButton(*static_cast<int*>(data));
        break;
    case INF_BACKUP_ESTIMATE:
        if (window && tree) DEstimationDialog::ciDoEstimationDialog(window->ciAsComponent(), window->ciAsComponent(), tree);
        break;
    case INF_PROGRESS_CLOSE: closeProgress(); break;
    case INF_PROGRESS_VIEW_FAILED: cgShowFailedList(this, failedList, stats, activity); break;
    case INF_PROGRESS_SKIP:
        return stats ? stats->cgHandleSkipButton(static_cast<const char*>(data)) : 0;
    case INF_PROGRESS_REDISPLAY:
        if (stats) stats->cgRedisplayStats();
        break;
    case INF_FAILED_LIST_GONE:
        failedList = nullptr;
        if (stats) stats->cgSetFailedListView(nullptr);
        break;
    default: break;
    }
    return 0;
}
