// The backup controller's informs, its window and tree, and the result box
// of a run.
#include "gui/controllers/backupctl.h"
#include "filespace/fsregbind.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/clienttree.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/policy.h"
#include "session/sesscontrol.h"

// A missing session, policy or policy header all count as having no copy group, so the caller
// needs a single test.
bool cgHasCopyGroup(Sess_o* s, bool archive)
{
    PolicyObject* p = s ? s->sessGetPolicy(s) : nullptr;
    pmPolicyHdr* h = p ? p->psqGetPolHdr(p, 0) : nullptr;
    return h && (archive ? h->archiveSeen != 0 : h->backupSeen != 0);
}

DcgBackupController::DcgBackupController(DcgBaseController* sup, MotifComponent* o, MotifComponent* hub, Sess_o* s)
    : DcgRunController(sup, s, INF_BACKUP_CANCEL, INF_CLOSE_BACKUP), owner(o), hubView(hub)
{
    cgSetDefaultOptions();
}

DcgBackupController::~DcgBackupController() = default;

DBackupByTree* DcgBackupController::createWindow() { return DBackupByTree::ciCreateBackupByTree(owner, hubView); }

void DcgBackupController::destroyWindow() { window->ciDestroyBackupByTree(window); }

void DcgBackupController::cgSetDefaultOptions() { defaults = cgDefaultBaOptions(session); }

// Needs an open window. The binder is set before the machine root is added and before the list
// boxes receive the tree, so that nothing is shown without its policy binding.
void DcgBackupController::cgPrepareBackupTree()
{
    tree = new DcgClientFileSystemTree(FUNC_BACKUP);
    tree->cgSetController(this);
    // The tree shows what the policy excludes and binds each object to its class.
    if (PolicyObject* p = session ? session->sessGetPolicy(session) : nullptr) {
        binder = fioPolicyBinder(p);
        // The address of a member is passed, so it stays valid as long as this controller lives.
        tree->cgSetBinder(&binder);
    }
    addMachineRoot();
    window->ciInitializeOptions(defaults);
    window->ciInitializeWindowItems();
    window->ciInitializeListboxes(tree);
}

// The progress window and the statistics of a run: false after a box,
// when the session or the policy does not allow one.
bool DcgBackupController::startRun(MotifComponent* o, MotifComponent* second)
{
    DCursor::ciSpinCursor(1);
    int rc = CheckSession(session, 0);
    // The copy group is looked up only when the session check succeeded. That keeps the two boxes
    // below apart: one for the session's error, one for the missing group.
    if (rc != 0 || !cgHasCopyGroup(session, false)) {
        DCursor::ciSpinCursor(0);
        if (rc != 0) msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        else msgAlertBoxNLS(MB_WARNING, MSG_GUI_NO_BACKUP_COPY_GROUP);
        // Cancelling through the inform closes the whole function, so after a false result the
        // caller must not touch the window or the tree.
        cgListenToInforms(INF_BACKUP_CANCEL, nullptr);
        return false;
    }
    if (window) window->ciHideWindow();
    openProgress(ACT_BACKUP, o, second);
    // Statistics of an earlier run are freed before new ones are made. The new ones are
    // initialised before the view is attached, because attaching paints the whole snapshot.
    freeStats();
    stats = new DcgBackupStats(this, session, FUNC_BACKUP_RUN, true);
    stats->cgInitBackupStatus();
    stats->cgSetActivityView(activity);
    return true;
}

void DcgBackupController::cgPerformBackupBasedOnTree()
{
    if (!tree || !window || !tree->cgIsSelMatching()) return;
    // The options are copied out while the window certainly exists, and the run then works on the
    // copy.
    DcgBaOptions options = window->ciGetOptions();
    // The window is gone when the session or policy check closed the function.
    if (!startRun(window->ciAsComponent(), window->ciAsComponent())) return;
    cgBackupFileSystemTree(cgChosenBackType(options), &options);
}

// Ends the progress display, then shows one box for the result. The tree and domain runs share it;
// lastFs matters only to the domain run, where 170 and 601 name the file space. On the tree road
// those two codes fall back to the mapped message.
void DcgBackupController::report(int rc, bool treeRoad, const char* lastFs)
{
    if (activity) activity->cgActionComplete();
    SwitchProcess(nullptr);
    switch (rc) {
    case RC_OK: msgAlertBoxNLS(MB_INFO, MSG_GUI_RUN_COMPLETED); break;
    case 11: msgAlertBoxNLS(MB_WARNING, MSG_GUI_RUN_SERVER_ENDED); break;
    case RC_USER_ABORT:
        msgAlertBoxNLS(MB_WARNING, MSG_GUI_RUN_STOPPED);
        // After a stop, and likewise for 162, a tree run goes back to the selection window so that
        // the choice is not lost. A domain run has no such window.
        returnToWindow = treeRoad;
        break;
    case RC_NO_MEMORY: msgAlertBoxNLS(MB_WARNING, MSG_GUI_RUN_NO_MEMORY); break;
    case 162:
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        returnToWindow = treeRoad;
        break;
    case 170:
        if (!treeRoad) {
            msgAlertBoxNLS(MB_WARNING, MSG_GUI_FILE_SPACE_NOT_BACKED, lastFs, lastFs);
            break;
        }
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        break;
    case 601:
        if (!treeRoad) {
            msgAlertBoxNLS(MB_WARNING, MSG_FILE_SPACE_NO_NAME, lastFs);
            break;
        }
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        break;
    default: msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc)); break;
    }
}

int DcgBackupController::cgListenToInforms(cgInformCode_t code, void* data)
{
    switch (code) {
    case INF_BACKUP_START:
        // The tree is built only when openWindow reports success, since cgPrepareBackupTree uses
        // the window without testing it.
        if (openWindow()) cgPrepareBackupTree();
        return 0;
    case INF_BACKUP_RUN: cgPerformBackupBasedOnTree(); return 0;
    case INF_BACKUP_SCRIPT: msgAlertBoxString(MB_INFO, "Save script dialog goes here"); return 0;
    case INF_BACKUP_DEFAULT_DOMAIN: cgBackupDefaultDomain(); return 0;
    default: return DcgRunController::cgListenToInforms(code, data);
    }
}
