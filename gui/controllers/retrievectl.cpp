// The retrieve controller's informs, its window and tree.
#include "gui/controllers/retrievectl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/rtrvseam.h"
#include "gui/controllers/rtrvtree.h"
#include "gui/controllers/winseam.h"

// Opens the retrieve window on request, fills its archive tree and starts the run; other codes go
// to the DcgRunController base. The constructor gives the base the code that cancels the function
// and the one the supervisor hears afterwards, then loads the default options. On
// INF_RETRIEVE_OPEN the window has to exist before the tree is prepared, because the preparation
// hands options and tree to it.
DcgRetrieveController::DcgRetrieveController(DcgBaseController* sup, MotifComponent* o, MotifComponent* p,
                                             Sess_o* s)
    : DcgRunController(sup, s, INF_RETRIEVE_CANCEL, INF_CLOSE_RETRIEVE), owner(o), parent(p)
{
    cgSetDefaultOptions();
}

DcgRetrieveController::~DcgRetrieveController() = default;

DRetrieveByTree* DcgRetrieveController::createWindow() { return DRetrieveByTree::ciCreateRetrieveByTree(owner, parent); }

// closeWindow calls this with window set, and clears the pointer itself afterwards.
void DcgRetrieveController::destroyWindow() { window->ciDestroyRetrieveByTree(window); }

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
    // addMachineRoot already loads the machine's entries, so the tree gets its controller before
    // that.
    tree->cgSetController(this);
    addMachineRoot();
    window->ciInitializeOptions(&options);
    window->ciInitializeWindowItems();
    window->ciInitializeListboxes(tree);
}

int DcgRetrieveController::cgListenToInforms(cgInformCode_t code, void* data)
{
    switch (code) {
    case INF_RETRIEVE_OPEN:
        // openWindow answers false in two cases: the window was there and came to the front, or it
        // could not be made. Only the second leaves window null, and then the supervisor is told
        // that the retrieve is closed.
        if (openWindow()) cgPrepareRetrieveTree();
        else if (!window && supervisor) supervisor->cgListenToInforms(INF_CLOSE_RETRIEVE, nullptr);
        return 0;
    case INF_RETRIEVE_RUN: cgPerformRetrieveBasedOnTree(); return 0;
    default: return DcgRunController::cgListenToInforms(code, data);
    }
}
