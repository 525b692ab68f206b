// The application controller's two stages (the session check, then the
// code's handler) and the hub controller.
#include "gui/controllers/appctl.h"
#include "gui/controllers/appstate.h"
#include "gui/controllers/help.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/soup.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "session/sesscontrol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Routes the inform codes of the GUI to function controllers, which are made on first use and kept
// in one slot per function. Codes that need the server pass a session check first, then open()
// settles the node and owner, runs the controller and hides the hub. The busy flag, shared by
// these handlers, turns away requests that arrive while one is running. A closed controller leaves
// its slot at once but is deleted later, by cgDeleteRetired.
constexpr uint8_t ARCHIVE_DELETE_REFUSED = 2;

Sess_o* session() { return gSoup.appState ? gSoup.appState->cgGetCurrentSession() : nullptr; }

// Codes left out, such as INF_OPEN_ACCESS_RULES or INF_CONNECTION_INFO, go to their handler
// without the check.
bool checksSession(cgInformCode_t code)
{
    switch (code) {
    case INF_OPEN_BACKUP: case INF_OPEN_RESTORE: case INF_OPEN_ARCHIVE: case INF_OPEN_RETRIEVE:
    case INF_OPEN_ARCHIVE_DELETE: case INF_FILESPACE_DELETE: case INF_OPEN_POLICY:
    case INF_INCREMENTAL_DOMAIN: case INF_RESTARTABLE_RESTORE:
        return true;
    default: return false;
    }
}

// Sets the busy flag for a guarded handler and clears it at the end.
struct Guard {
    // Guards do not nest: the destructor clears the flag instead of restoring its former value.
    // Code must therefore find busy false before it makes one.
    explicit Guard(bool& flag) : flag(flag) { flag = true; }
    ~Guard() { flag = false; }
    bool& flag;
};

}   // namespace

DcgApplicationController::DcgApplicationController(DZqvApplication* app)
    : DcgBaseController(nullptr), application(app)
{
}

DcgApplicationController::~DcgApplicationController()
{
    cgDeleteRetired();
    delete hub;
    for (DcgBaseController* c : {backup, archive, restore, retrieve, archiveDelete, accessRules, policy}) delete c;
}

// Gives the address of the member, so that open() can fill it and close() can clear it. open() and
// close() dereference the result untested and must pass only functions that have a slot;
// FC_FILESPACE_DELETE has none and is handled earlier in open().
DcgBaseController** DcgApplicationController::slot(cgFunction_t f)
{
    switch (f) {
    case FC_BACKUP: return &backup;
    case FC_ARCHIVE: return &archive;
    case FC_RESTORE: return &restore;
    case FC_RETRIEVE: return &retrieve;
    case FC_ARCHIVE_DELETE: return &archiveDelete;
    case FC_ACCESS_RULES: return &accessRules;
    case FC_POLICY: return &policy;
    default: return nullptr;
    }
}

DcgBaseController* DcgApplicationController::cgGetFunction(cgFunction_t f) const
{
    DcgBaseController** p = const_cast<DcgApplicationController*>(this)->slot(f);
    return p ? *p : nullptr;
}

DHubView* DcgApplicationController::hubView() const
{
    return hub ? hub->cgGetCurrentHubView() : nullptr;
}

void DcgApplicationController::cgDeleteRetired()
{
    std::vector<DcgBaseController*> gone;
    // Swapping first means that a controller retired during these deletions lands in the emptied
    // member, not in the vector being walked.
    gone.swap(retired);
    for (DcgBaseController* c : gone) delete c;
}

// With mayUseOtherNode the selected node and owner are copied into the session. Otherwise they
// must be the session's own, or the user is asked to go back to them; -1 means the user declined.
// Without a session there is nothing to set, and the answer is 0.
int DcgApplicationController::cgSetUpFromNodeOwner(bool mayUseOtherNode)
{
    Sess_o* s = session();
    if (!s || !gSoup.appState) return 0;
    char node[SESS_NAME_LEN], owner[SESS_NAME_LEN];
    gSoup.appState->cgGetFromNodeOwner(node, owner);
    if (mayUseOtherNode) {
        s->sessSetString(s, SI_FROM_NODE, node);
        s->sessSetString(s, SI_FROM_OWNER, owner);
        return 0;
    }
    std::string ownNode = s->sessGetString(s, SI_NODE_NAME), ownOwner = s->sessGetString(s, SI_OWNER);
    // Both parts must match: the own node with a different owner still brings up the question.
    if (ownNode == node && ownOwner == owner) return 0;
    if (msgAlertBoxNLS(MB_QUESTION, MSG_GUI_WORK_ON_OWN_NODE) != MB_BUTTON_FIRST) return -1;
    s->sessSetString(s, SI_FROM_NODE, ownNode.c_str());
    s->sessSetString(s, SI_FROM_OWNER, ownOwner.c_str());
    // The selection is reset too, so the next such open finds both equal and does not ask again.
    gSoup.appState->cgSetFromNodeOwner(ownNode.c_str(), ownOwner.c_str());
    return 0;
}

int DcgApplicationController::open(cgFunction_t f, cgInformCode_t code, bool otherNode)
{
    if (busy) return 0;
    Guard g(busy);
    // Declining is the user's choice and not an error, so the caller gets 0.
    if (cgSetUpFromNodeOwner(otherNode) != 0) return 0;
    Sess_o* s = session();
    if (f == FC_ARCHIVE_DELETE && s && s->sessGetUint8(s, SI_ARCHIVE_DELETE) == ARCHIVE_DELETE_REFUSED) {
        msgAlertBoxNLS(MB_WARNING, MSG_GUI_ARCHIVE_DELETE_NOT_PERMITTED);
        return 0;
    }
    if (f == FC_FILESPACE_DELETE) {
        // Its dialog is modal: made, run and gone; the hub stays.
        DcgBaseController* c = cgNewFunctionController(f, this, application, hubView(), s);
        if (c) c->cgListenToInforms(INF_FUNCTION_OPEN, nullptr);
        delete c;
        return 0;
    }
    // Holds the slot's address, not the controller, because the controller may close itself during
    // the calls below and close() then sets the slot to null.
    DcgBaseController** p = slot(f);
    if (!*p) *p = cgNewFunctionController(f, this, application, hubView(), s);
    if (!*p) return 0;
    DHubView* view = hubView();
    switch (code) {
    case INF_OPEN_ARCHIVE:
        // The hub gives way only when the archive function answers 0; otherwise it stays as the
        // user's window.
        if ((*p)->cgListenToInforms(INF_ARCHIVE_OPEN, nullptr) == 0 && view) view->ciHideWindow();
        break;
    case INF_INCREMENTAL_DOMAIN:
        if (view) view->ciHideWindow();
        (*p)->cgListenToInforms(INF_BACKUP_DOMAIN, nullptr);
        break;
    case INF_RESTARTABLE_RESTORE:
        if (view) view->ciHideWindow();
        // The hub was hidden in advance, so an answer of -1 has to bring it back.
        if ((*p)->cgListenToInforms(INF_RESTARTABLE_RESTORE, nullptr) == -1 && view) view->ciShowWindow();
        break;
    default:
        (*p)->cgListenToInforms(code == INF_OPEN_BACKUP ? INF_BACKUP_OPEN : INF_FUNCTION_OPEN, nullptr);
        // A function that closed while opening (no window) leaves the hub shown.
        if (*p && view) view->ciHideWindow();
        break;
    }
    return 0;
}

void DcgApplicationController::close(cgFunction_t f, bool showHub)
{
    DcgBaseController** p = slot(f);
    // The inform can come from inside the controller's own method, as when a function closes while
    // opening. Deleting it here would free an object still in use, so it is only queued.
    if (*p) retired.push_back(*p);
    *p = nullptr;
    if (showHub && hubView()) hubView()->ciShowWindow();
}

int DcgApplicationController::cgListenToInforms(cgInformCode_t code, void* data)
{
    // While busy the check is skipped, since CheckSession could otherwise be entered again from an
    // event it lets through.
    if (!busy && checksSession(code)) {
        int rc;
        {
            // The inner block ends this guard before the switch. If it were still held, open()
            // would find busy set and return without doing anything.
            Guard g(busy);
            rc = CheckSession(session(), 1);
        }
        if (rc != 0) {
            cgAlertRC(MB_WARNING, rc);
            return rc;
        }
    }
    switch (code) {
    case INF_START:
        if (busy) return 0;
        {
            Guard g(busy);
            // The hub is created once; a later INF_START only brings its normal view back.
            if (!hub) hub = new DcgHubController(this);
            hub->cgListenToInforms(INF_HUB_NORMAL, data);
        }
        return 0;
    case INF_DELETE_HUB:
        delete hub;
        hub = nullptr;
        return 0;
    case INF_OPEN_BACKUP: return open(FC_BACKUP, code, false);
    case INF_OPEN_RESTORE: return open(FC_RESTORE, code, true);
    case INF_OPEN_ARCHIVE: return open(FC_ARCHIVE, code, false);
    case INF_OPEN_RETRIEVE: return open(FC_RETRIEVE, code, true);
    case INF_OPEN_ARCHIVE_DELETE: return open(FC_ARCHIVE_DELETE, code, true);
    case INF_FILESPACE_DELETE: return open(FC_FILESPACE_DELETE, code, false);
    case INF_INCREMENTAL_DOMAIN: return open(FC_BACKUP, code, false);
    case INF_RESTARTABLE_RESTORE: return open(FC_RESTORE, code, false);
    case INF_CLOSE_BACKUP: close(FC_BACKUP, true); return 0;
    case INF_CLOSE_RESTORE: close(FC_RESTORE, true); return 0;
    case INF_CLOSE_ARCHIVE: close(FC_ARCHIVE, true); return 0;
    case INF_CLOSE_RETRIEVE: close(FC_RETRIEVE, true); return 0;
    case INF_CLOSE_ARCHIVE_DELETE: close(FC_ARCHIVE_DELETE, true); return 0;
    // Access rules and policy open without hiding the hub, so closing them does not show it.
    case INF_CLOSE_ACCESS_RULES: close(FC_ACCESS_RULES, false); return 0;
    case INF_CLOSE_POLICY: close(FC_POLICY, false); return 0;
    case INF_GETTING_STARTED:
        if (gSoup.help) gSoup.help->cgDisplayGettingStarted();
        return 0;
    case INF_OPEN_ACCESS_RULES:
        if (busy) return 0;
        {
            Guard g(busy);
            if (!accessRules) accessRules = cgNewFunctionController(FC_ACCESS_RULES, this, application, hubView(), session());
            if (accessRules) accessRules->cgListenToInforms(INF_ACCESS_RULES_OPEN, nullptr);
        }
        return 0;
    case INF_OPEN_POLICY:
        if (!policy) policy = cgNewFunctionController(FC_POLICY, this, application, hubView(), session());
        if (policy) policy->cgListenToInforms(INF_FUNCTION_OPEN, nullptr);
        return 0;
    case INF_CONNECTION_INFO:
        if (busy) return 0;
        {
            Guard g(busy);
            if (Sess_o* s = session()) ConnectionInfo(s);
        }
        return 0;
    case INF_CHANGE_PASSWORD:
        if (busy) return 0;
        {
            Guard g(busy);
            Sess_o* s = session();
            if (!s) return 0;
            char old[SESS_PASSWORD_LEN];
            // A session without a stored password gives an empty old password.
            std::snprintf(old, sizeof old, "%s", s->sessGetPasswordAddr(s) ? s->sessGetPasswordAddr(s) : "");
            // No new password yet: the prompt asks for it.
            int rc = NewPassword(s, old, nullptr);
            // Wipes the copy before the alert can wait for the user; explicit_bzero is used
            // because a plain memset of a dying buffer may be optimized away.
            explicit_bzero(old, sizeof old);
            if (rc != 0) cgAlertRC(MB_WARNING, rc);
        }
        return 0;
    default: return 0;
    }
}

// Keeps at most one view of each kind and hides one before showing the other. Each view is created
// on its first request and reused later.
int DcgHubController::cgListenToInforms(cgInformCode_t code, void* data)
{
    // The cast holds only for the two hub codes, which need the application to create a view; the
    // default branch does not use it.
    auto* app = static_cast<DZqvApplication*>(data);
    switch (code) {
    case INF_HUB_NORMAL:
        if (small) small->ciHideWindow();
        if (normal) normal->ciShowWindow();
        else if ((normal = DHubNormalView::ciCreateHubNormalView(app))) normal->ciSetController(this);
        current = normal;
        return 0;
    case INF_HUB_SMALL:
        if (normal) normal->ciHideWindow();
        if (small) small->ciShowWindow();
        else if ((small = DHubSmallView::ciCreateHubSmallView(app))) small->ciSetController(this);
        current = small;
        return 0;
    default:
        // The data pointer is not passed on: the supervisor receives the code alone, and its
        // answer is dropped.
        if (supervisor) supervisor->cgListenToInforms(code, nullptr);
        return 0;
    }
}
