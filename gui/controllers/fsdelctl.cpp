// File-space delete: the tree of the node's file spaces, the permission
// test, and the delete of each file space the user confirms.
#include "gui/controllers/fsdelctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/fsdelseam.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/servertree.h"
#include "gui/controllers/winseam.h"
#include "jur/psprivilege.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/cufsauth.h"
#include "session/sesscontrol.h"

namespace {

// Lets the user delete whole file spaces of the node from the server. The opening inform leads to
// cgDoFilespaceDelete, which checks the session, builds a tree of file spaces and runs the modal
// dialog over it. The dialog's Delete inform comes back to cgPerformDelete, which walks the
// selection in that same tree and asks before each delete. The controller owns the tree and keeps
// it until the next opening or its own end.
constexpr int FSDEL_REASON_NOT_ALLOWED = 27;   // the server does not let this node delete it
constexpr uint8_t FSDEL_ALL_DATA = 1;          // backup and archive data alike

// Root, the owner of a set-user-id program, or a user whose own options
// file names the node.
bool mayDelete()
{
    if (psGetpswdA()) return true;
    const clientOptions* o = optGetThreadOptionP();
    return o && o->virtualMachine;
}

}   // namespace

DcgFilespaceDeleteController::~DcgFilespaceDeleteController()
{
    delete tree;
}

int DcgFilespaceDeleteController::cgListenToInforms(cgInformCode_t code, void*)
{
    if (code == INF_FUNCTION_OPEN) cgDoFilespaceDelete();
    else if (code == INF_FILESPACE_DELETE_NOW) cgPerformDelete();
    return 0;
}

void DcgFilespaceDeleteController::cgDoFilespaceDelete()
{
    DCursor::ciSpinCursor(1);
    // A null session is turned into an error code here. The tree is built only after this test, so
    // cgPerformDelete can take an existing tree as proof of a session.
    int rc = session ? CheckSession(session, 0) : RC_INVALID_HANDLE;
    if (rc != 0) {
        DCursor::ciSpinCursor(0);
        cgAlertRC(MB_WARNING, rc);
        return;
    }
    // The tree of an earlier opening is dropped first, as the controller holds one at a time.
    delete tree;
    tree = new DcgServerFileSystemTree(FUNC_FILESPACE_DELETE, session);
    const char* node = session->sessGetString(session, SI_NODE_NAME);
    cgLink_t root = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(node ? node : "", SEL_NONE));
    tree->cgLoadNode(root, 0, 0);
    tree->cgSetExpand(root, true);
    // File spaces are deleted whole, so they get no expander. This has to follow the load, which
    // is what creates them.
    for (cgLink_t c = tree->cgGetChild(root); c; c = tree->cgGetSibling(c)) tree->cgSetCollapsable(c, false);
    DCursor::ciSpinCursor(0);
    DFilespaceDeleteDialog::ciDoFilespaceDelete(this, tree, owner, parent);
}

void DcgFilespaceDeleteController::cgPerformDelete()
{
    if (!tree) return;
    if (!mayDelete()) {
        msgAlertBoxNLS(MB_WARNING, MSG_GUI_FILESPACE_DELETE_NOT_AUTHORIZED);
        return;
    }
    DCursor::ciSpinCursor(1);
    // Checked again because the session may have ended while the dialog stood open.
    int rc = CheckSession(session, 0);
    DCursor::ciSpinCursor(0);
    if (rc != 0) {
        cgAlertRC(MB_WARNING, rc);
        return;
    }
    // One specification serves all turns of the loop. From here on there is no return before the
    // end, so it is freed on every way out.
    fileSpec_t* spec = fmNewFileSpec("", "", "");
    if (!spec) {
        cgAlertRC(MB_WARNING, RC_NO_MEMORY);
        return;
    }
    corrSTable_t* table = tree->cgGetCorrTable();
    tree->cgPrepareNodesForOperation();
    cgLink_t node = nullptr;
    bool found = tree->cgGetNextSelection(&node, 0) != 0;
    // A selected machine node is stepped over, since it is not a file space. If nothing follows
    // it, the user is told that none is selected.
    if (found && tree->cgGetNodeType(node) == NODE_MACHINE) found = tree->cgGetNextSelection(&node, 0) != 0;
    if (!found) msgAlertBoxNLS(MB_WARNING, MSG_GUI_FILESPACE_NONE_SELECTED);
    for (; found; found = tree->cgGetNextSelection(&node, 0) != 0) {
        int type = 0;
        void* entry = nullptr;
        if (tree->cgGetAsFileSpec(node, spec, &type, &entry) != 0 || type != NODE_VOLUME) continue;
        const char* name = spec->fs ? spec->fs : "";
        uint32_t fsID = table && entry ? table->ctGetfsID(table, static_cast<corrSEntry*>(entry)) : 0;
        char question[NL_MSGBUF_LEN];
        nlsprintf(question, MSG_GUI_FILESPACE_DELETE_QUESTION, name);
        // Any answer but the first button ends the whole run, not just this file space. With three
        // selected and a no at the second, the first is gone and the third is never asked about.
        if (msgAlertBoxString(MB_QUESTION, question) != MB_BUTTON_FIRST) {
            msgAlertBoxNLS(MB_WARNING, MSG_GUI_FILESPACE_DELETE_STOPPED);
            break;
        }
        if (fsID == 0) {
            // No id from the server's table: nothing can be named to delete.
            cgAlertRC(MB_WARNING, RC_FS_UNKNOWN, name);
            continue;
        }
        DCursor::ciSpinCursor(1);
        rc = cuFSDel(session, fsID, FSDEL_ALL_DATA);
        DCursor::ciSpinCursor(0);
        if (rc == 0) msgAlertBoxNLS(MB_INFO, MSG_GUI_FILESPACE_DELETED, name);
        else if (rc == FSDEL_REASON_NOT_ALLOWED) msgAlertBoxNLS(MB_WARNING, MSG_GUI_FILESPACE_DELETE_REFUSED, name);
        else cgAlertRC(MB_WARNING, rc, name);
    }
    fmDeleteFileSpec(spec);
}
