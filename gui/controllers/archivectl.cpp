// The archive controller's informs, its window and tree with the server's
// descriptions and the class menu, and the end of a run.
#include "gui/controllers/archivectl.h"
#include "engine/highlev.h"
#include "filespace/fsregbind.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/backseam.h"
#include "gui/controllers/clienttree.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/policy.h"

#include <cctype>

namespace {

// A missing session or an unset item becomes an empty text, so the description queries get a valid
// string.
const char* text(Sess_o* s, int item)
{
    const char* t = s ? s->sessGetString(s, item) : nullptr;
    return t ? t : "";
}

}   // namespace

DcgArchiveController::DcgArchiveController(DcgBaseController* sup, MotifComponent* o, MotifComponent* hub,
                                           Sess_o* s)
    : DcgRunController(sup, s, INF_ARCHIVE_CANCEL, INF_CLOSE_ARCHIVE), owner(o), hubView(hub)
{
    cgSetDefaultOptions();
}

DcgArchiveController::~DcgArchiveController() = default;

DArchiveByTree* DcgArchiveController::createWindow() { return DArchiveByTree::ciCreateArchiveByTree(owner, hubView); }

void DcgArchiveController::destroyWindow() { window->ciDestroyArchiveByTree(window); }

void DcgArchiveController::cgSetDefaultOptions() { options = cgDefaultArOptions(session); }

// The loop makes at most two rounds. If the first, with goOn 0, gives RC_ROOT_DECLINED_OR_WAIT,
// the user is asked, and a yes starts the second with goOn 1. Whatever code the second round gives
// is returned, even another pause, so the user is asked only once.
int DcgArchiveController::cgQueryDescriptions(std::vector<std::string>* out, const char* description, bool unique,
                                              bool* isUnique)
{
    const char* node = text(session, SI_NODE_NAME);
    const char* own = text(session, SI_OWNER);
    for (int goOn = 0;; goOn = 1) {
        int rc;
        if (unique) {
            int u = 0;
            rc = hlIsDescriptionUnique(session, node, own, 0, description, &u);
            if (isUnique) *isUnique = u != 0;
        } else {
            // Each round has its own pool and list. The descriptions are copied into out before
            // both are released, and only on RC_OK, so a paused first round adds nothing that the
            // second could duplicate.
            MemPool pool = mpCreate(4);
            LinkedList_t* list = pool == MEMPOOL_INVALID ? nullptr : new_LinkedList(nullptr);
            if (!list) {
                if (pool != MEMPOOL_INVALID) mpDestroy(pool);
                return RC_NO_MEMORY;
            }
            rc = hlQryArchDescr(session, list, pool, node, own, description, goOn);
            if (rc == RC_OK && out)
                for (ListItem_t* i = list->llGetNextItem(list, nullptr); i; i = list->llGetNextItem(list, i))
                    out->push_back(static_cast<hlDescRecord*>(i->data)->description);
            delete_LinkedList(list);
            mpDestroy(pool);
        }
        // The server paused the answers and asks whether to go on.
        if (rc != RC_ROOT_DECLINED_OR_WAIT || goOn) return rc;
        if (msgAlertBoxNLS(MB_QUESTION, MSG_GUI_ARCHIVE_DESC_MANY) != MB_BUTTON_FIRST) return RC_USER_ABORT;
        msgAlertBoxNLS(MB_INFO, MSG_GUI_ARCHIVE_DESC_WAIT);
    }
}

// Classes without an archive copy group get no line, so a menu position is not an index into
// classNames; menuMap links the two. With classes A, B and C, where B has no such group, the lines
// are DEFAULT, A and C and menuMap holds 9999, 0 and 2. If the default class has no group, its
// line is missing too and the menu starts with A.
std::vector<std::string> DcgArchiveController::cgGenerateMCList()
{
    std::vector<std::string> menu;
    classNames.clear();
    menuMap.clear();
    PolicyObject* p = session ? session->sessGetPolicy(session) : nullptr;
    char** names = p ? p->psqGetMCList(p, 0) : nullptr;
    if (!names) return menu;
    for (char** n = names; *n; n++) classNames.push_back(*n);
    // The names were copied into classNames first, since the array is not usable after this.
    ZQ_FREE(names);
    auto line = [&](const char* name, pmMgmtClass* c, uint16_t index) {
        if (!c || !c->archCG) return;
        char t[NL_MSGBUF_LEN];
        nlsprintf(t, MSG_GUI_ARCHIVE_CLASS_LINE, name, unsigned(c->archCG->v4080));
        menu.push_back(t);
        menuMap.push_back(index);
    };
    line("DEFAULT", p->psqGetMC(p, nullptr, 0), AR_DEFAULT_CLASS);
    for (size_t i = 0; i < classNames.size(); i++)
        line(classNames[i].c_str(), p->psqGetMC(p, classNames[i].c_str(), 0), uint16_t(i));
    return menu;
}

std::string DcgArchiveController::cgMapMCMenu(uint16_t menuIndex)
{
    // The position is checked before menuMap is read. Positions outside the menu, including those
    // of an empty menu, fall back to the default class.
    if (menuIndex >= menuMap.size() || menuMap[menuIndex] == AR_DEFAULT_CLASS ||
        menuMap[menuIndex] >= classNames.size())
        return "DEFAULT";
    std::string name = classNames[menuMap[menuIndex]];
    for (char& c : name) c = char(toupper(static_cast<unsigned char>(c)));
    return name;
}

// Fills the window in order: tree, descriptions, class menu, then the window's own lists, which
// need all three. A failed description query does not stop the filling, but its code is returned
// and makes INF_ARCHIVE_START cancel the function.
int DcgArchiveController::cgPrepareArchiveTree()
{
    tree = new DcgClientFileSystemTree(FUNC_ARCHIVE);
    tree->cgSetController(this);
    if (PolicyObject* p = session ? session->sessGetPolicy(session) : nullptr) {
        binder = fioPolicyBinder(p);
        // The tree gets the address of a member, not of a local, so the binder is still there
        // after this method returns.
        tree->cgSetBinder(&binder);
    }
    addMachineRoot();
    int rc = RC_OK;
    if (options.descQueries) {
        std::vector<std::string> found;
        rc = cgQueryDescriptions(&found, "*", false, nullptr);
        if (rc == RC_OK) options.descriptions.insert(options.descriptions.end(), found.begin(), found.end());
        else if (rc != HL_NO_DESC_QUERY) msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        // HL_NO_DESC_QUERY brings no message and counts as success: the window opens without
        // descriptions from the server.
        if (rc == HL_NO_DESC_QUERY) rc = RC_OK;
    }
    options.chosenClass = 0;
    options.classMenu = cgGenerateMCList();
    window->ciInitializeOptions(options);
    window->ciInitializeWindowItems();
    window->ciInitializeListboxes(tree);
    return rc;
}

// Only a user's stop and the codes 162 and 924 set returnToWindow; the other results leave it as
// it was.
void DcgArchiveController::report(int rc)
{
    switch (rc) {
    case RC_OK: msgAlertBoxNLS(MB_INFO, MSG_GUI_ARCHIVE_COMPLETED); break;
    case 11: msgAlertBoxNLS(MB_WARNING, MSG_GUI_ARCHIVE_SERVER_ENDED); break;
    case RC_USER_ABORT:
        msgAlertBoxNLS(MB_WARNING, MSG_GUI_ARCHIVE_STOPPED);
        returnToWindow = true;
        break;
    case RC_NO_MEMORY: msgAlertBoxNLS(MB_WARNING, MSG_GUI_ARCHIVE_NO_MEMORY); break;
    case 162: case 924:
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        returnToWindow = true;
        break;
    default: msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc)); break;
    }
}

int DcgArchiveController::cgListenToInforms(cgInformCode_t code, void* data)
{
    switch (code) {
    case INF_ARCHIVE_START: {
        if (!openWindow()) return 0;
        int rc = cgPrepareArchiveTree();
        // rc is a local, so it can still be returned after the cancel; no member may be touched
        // from here on.
        if (rc != RC_OK) cgListenToInforms(INF_ARCHIVE_CANCEL, nullptr);   // this controller is gone
        return rc;
    }
    case INF_ARCHIVE_RUN: cgPerformArchiveBasedOnTree(); return 0;
    default: return DcgRunController::cgListenToInforms(code, data);
    }
}
