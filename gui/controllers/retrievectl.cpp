// The retrieve controller's informs, its window and tree, and the close of
// a run's progress: back to the selection, or the function ends.
#include "gui/controllers/retrievectl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/backseam.h"
#include "gui/controllers/reststats.h"
#include "gui/controllers/rtrvseam.h"
#include "gui/controllers/rtrvtree.h"
#include "gui/controllers/runoption.h"
#include "gui/controllers/runparts.h"
#include "gui/controllers/statusbar.h"
#include "gui/controllers/winseam.h"

namespace {

constexpr cgInformCode_t INF_RETRIEVE_ESTIMATE = 3206;

}   // namespace

DcgRetrieveController::DcgRetrieveController(DcgBaseController* sup, MotifComponent* o, MotifComponent* p,
                                             Sess_o* s)
    : DcgBaseController(sup), owner(o), parent(p), session(s), returnToWindow(cgTreeViewAfterBackup(s))
{
    cgSetDefaultOptions();
}

DcgRetrieveController::~DcgRetrieveController()
{
    if (stats) {
        stats->cgDestroyActivityView();
        delete stats;
    }
    delete activity;
    delete tree;
}

void DcgRetrieveController::cgSetDefaultOptions()
{
    options = cgDefaultRestOptions(session, FUNC_RETRIEVE);
    // Only these two are the server's to force for a retrieve.
    options.forced &= RSF_REPLACE | RSF_IF_NEWER;
    dest = cgDefaultDestOptions(FUNC_RETRIEVE);
}

void DcgRetrieveController::cgPrepareRetrieveTree()
{
    tree = new DcgServerRtrvFileSystemTree(FUNC_RETRIEVE, session);
    tree->cgSetController(this);
    const char* node = session ? session->sessGetString(session, SI_NODE_NAME) : "";
    cgLink_t root = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(node ? node : "", SEL_NONE));
    if (root) {
        tree->cgLoadNode(root, 1, 0);
        tree->cgSetExpand(root, true);
    }
    window->ciInitializeOptions(&options);
    window->ciInitializeWindowItems();
    window->ciInitializeListboxes(tree);
}

void DcgRetrieveController::closeProgress()
{
    cgReleaseRunParts(failedList, stats, activity);
    if (returnToWindow && window) {
        returnToWindow = cgTreeViewAfterBackup(session);
        window->ciShowWindow();
        return;
    }
    cgListenToInforms(INF_RETRIEVE_CANCEL, nullptr);
}

int DcgRetrieveController::cgListenToInforms(cgInformCode_t code, void* data)
{
    switch (code) {
    case INF_RETRIEVE_ESTIMATE:
        if (tree && window && tree->cgIsSelMatching())
            DEstimationDialog::ciDoEstimationDialog(window->ciAsComponent(), window->ciAsComponent(), tree);
        break;
    case INF_PROGRESS_CLOSE: closeProgress(); break;
    case INF_PROGRESS_VIEW_FAILED: cgShowFailedList(this, failedList, stats, activity); break;
    case INF_PROGRESS_SKIP:
        return stats ? stats->cgHandleSkipButton(static_cast<const char*>(data), options.prompt != 0) : 0;
    case INF_PROGRESS_REDISPLAY:
        if (stats) stats->cgRedisplayStats();
        break;
    case INF_RETRIEVE_OPEN:
        if (window) {
            window->ciWindowToFront();
            break;
        }
        window = DRetrieveByTree::ciCreateRetrieveByTree(owner, parent);
        if (!window) {
            if (supervisor) supervisor->cgListenToInforms(INF_CLOSE_RETRIEVE, nullptr);
            break;
        }
        window->ciSetSupervisor(this);
        cgPrepareRetrieveTree();
        break;
    case INF_RETRIEVE_RUN: cgPerformRetrieveBasedOnTree(); break;
    case INF_RETRIEVE_CANCEL:
        if (window) {
            window->ciDestroyRetrieveByTree(window);
            window = nullptr;
            delete tree;
            tree = nullptr;
        }
        // The application controller retires this controller: nothing of it is read after.
        if (supervisor) supervisor->cgListenToInforms(INF_CLOSE_RETRIEVE, nullptr);
        break;
    case INFORM_STATUS_TEXT:
        if (window) window->ciStatusMessage(static_cast<const char*>(data));
        break;
    case INFORM_STATUS_FILTERED:
        if (window && data) window->ciUpdateFilterStatusButton(*static_cast<int*>(data));
        break;
    case INF_FAILED_LIST_GONE:
        failedList = nullptr;
        if (stats) stats->cgSetFailedListView(nullptr);
        break;
    default: break;
    }
    return 0;
}
