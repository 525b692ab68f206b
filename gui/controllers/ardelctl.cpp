// The archive delete controller's informs, its window and tree.
#include "gui/controllers/ardelctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/rtrvtree.h"
#include "gui/controllers/winseam.h"

// Opens the window in which archived copies are picked for deletion, fills it with a tree over the
// server's objects and routes the user's informs. The open inform creates the window first and
// then the tree, because the tree's setup calls the window. The run inform starts the delete from
// that tree, the estimate inform hands the same tree to a dialog, and other codes fall to the base
// controller.
DcgArchiveDeleteController::DcgArchiveDeleteController(DcgBaseController* sup, DZqvApplication* o,
                                                       DHubView* hub, Sess_o* s)
    : DcgRunController(sup, s, INF_ARCHIVE_DELETE_CANCEL, INF_CLOSE_ARCHIVE_DELETE), owner(o), parent(hub)
{
}

DcgArchiveDeleteController::~DcgArchiveDeleteController() = default;

DArchiveDeleteByTree* DcgArchiveDeleteController::createWindow()
{
    return DArchiveDeleteByTree::ciCreateArchiveDeleteByTree(owner, parent);
}

void DcgArchiveDeleteController::destroyWindow() { window->ciDestroyArchiveDeleteByTree(window); }

void DcgArchiveDeleteController::cgPrepareArchiveDeleteTree()
{
    tree = new DcgServerRtrvFileSystemTree(FUNC_ARCHIVE_DELETE, session);
    tree->cgSetController(this);
    // The root must be in the tree before the list boxes are given it below.
    addMachineRoot();
    window->ciInitializeWindowItems();
    window->ciInitializeListboxes(tree);
}

int DcgArchiveDeleteController::cgListenToInforms(cgInformCode_t code, void* data)
{
    switch (code) {
    case INF_FUNCTION_OPEN:
        // A false answer with a window still set changes nothing; only when no window exists is
        // the supervisor told to close the function.
        if (openWindow()) cgPrepareArchiveDeleteTree();
        else if (!window && supervisor) supervisor->cgListenToInforms(INF_CLOSE_ARCHIVE_DELETE, nullptr);
        return 0;
    case INF_ARCHIVE_DELETE_RUN: cgPerformArchiveDeleteBasedOnTree(); return 0;
    // The estimate whether anything is selected or not.
    case INF_RUN_ESTIMATE:
        if (window && tree) DEstimationDialog::ciDoEstimationDialog(window->ciAsComponent(), window->ciAsComponent(), tree);
        return 0;
    default: return DcgRunController::cgListenToInforms(code, data);
    }
}
