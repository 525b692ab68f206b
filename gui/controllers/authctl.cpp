// The access-rules controller's informs and the set-user dialog.
#include "gui/controllers/authctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/appstate.h"
#include "gui/controllers/authseam.h"
#include "gui/controllers/soup.h"
#include "runtime/retcodes.h"
#include "session/session.h"

// Keeps at most one access-rules window and lets the user change the node and owner held in the
// shared application state. Informs open, raise or close the window, while the set-user dialog
// works on copies of the names and writes them back only when it is confirmed.
DcgAuthorisationController::~DcgAuthorisationController()
{
    if (window) DAuthorisationAccessWindow::ciDeleteAuthorisationAccessWindow(window);
}

int DcgAuthorisationController::cgListenToInforms(cgInformCode_t code, void*)
{
    switch (code) {
    case INF_ACCESS_RULES_OPEN:
        if (window) {
            // A second open raises the existing window. If creation fails, the pointer stays null
            // and the next open tries again.
            window->ciWindowToFront();
        } else if ((window = DAuthorisationAccessWindow::ciCreateAuthorisationAccessWindow(owner, parent))) {
            window->ciSetController(this);
        }
        break;
    case INF_ACCESS_RULES_CLOSE:
        if (window) DAuthorisationAccessWindow::ciDeleteAuthorisationAccessWindow(window);
        // Cleared so that the destructor does not delete the window again and a later open creates
        // a new one.
        window = nullptr;
        break;
    case INF_SET_USER: cgDoSetUser(); break;
    default: break;
    }
    return 0;
}

void DcgAuthorisationController::cgDoSetUser()
{
    DcgAppState* state = gSoup.appState;
    if (!state) return;
    char node[SESS_NAME_LEN] = "", owner_[SESS_NAME_LEN] = "";
    // Fills the buffers with the present names, which the dialog then edits in place.
    state->cgGetFromNodeOwner(node, owner_);
    int rc = DSetUser::ciDoSetUser(node, owner_, owner, parent);
    if (rc == 0) {
        state->cgSetFromNodeOwner(node, owner_);
    } else if (rc == RC_CONTINUE) {
        // The own node was chosen: the names come from the session, not the buffers, and without a
        // session the state stays as it was. A cancel reaches neither branch.
        Sess_o* s = state->cgGetCurrentSession();
        if (s) state->cgSetFromNodeOwner(s->sessGetString(s, SI_NODE_NAME), s->sessGetString(s, SI_OWNER));
    }
}
