// The backup controller's informs, its window and tree, and the end of a
// run: the result box and the return to the selection or the close.
#include "gui/controllers/backupctl.h"
#include "filespace/fsregbind.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/appctl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/clienttree.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/runoption.h"
#include "gui/controllers/runparts.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "session/policy.h"
#include "session/sesscontrol.h"

bool cgHasCopyGroup(Sess_o* s, bool archive)
{
    PolicyObject* p = s ? s->sessGetPolicy(s) : nullptr;
    pmPolicyHdr* h = p ? p->psqGetPolHdr(p, 0) : nullptr;
    return h && (archive ? h->archiveSeen != 0 : h->backupSeen != 0);
}

DcgBackupController::DcgBackupController(DcgBaseController* sup, MotifComponent* o, MotifComponent* hub, Sess_o* s)
    : DcgBaseController(sup), owner(o), hubView(hub), session(s)
{
    returnToSelection = cgTreeViewAfterBackup(s);
    cgSetDefaultOptions();
}

DcgBackupController::~DcgBackupController()
{
    if (stats) {
        stats->cgDestroyActivityView();
        delete stats;
    }
    delete activity;
    delete tree;
}

void DcgBackupController::cgSetDefaultOptions() { defaults = cgDefaultBaOptions(session); }

void DcgBackupController::cgPrepareBackupTree()
{
    tree = new DcgClientFileSystemTree(FUNC_BACKUP);
    tree->cgSetController(this);
    // The tree shows what the policy excludes and binds each object to its class.
    if (PolicyObject* p = session ? session->sessGetPolicy(session) : nullptr) {
        binder = fioPolicyBinder(p);
        tree->cgSetBinder(&binder);
    }
    const char* node = session ? session->sessGetString(session, SI_NODE_NAME) : "";
    cgLink_t root = tree->cgInsChild(nullptr, tree->cgCreateMachineNode(node ? node : "", SEL_NONE));
    if (root) {
        tree->cgLoadNode(root, 1, 0);
        tree->cgSetExpand(root, true);
    }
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
    if (rc != 0 || !cgHasCopyGroup(session, false)) {
        DCursor::ciSpinCursor(0);
        if (rc != 0) msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        else msgAlertBoxNLS(MB_WARNING, MSG_GUI_NO_BACKUP_COPY_GROUP);
        cgListenToInforms(INF_BACKUP_CANCEL, nullptr);
        return false;
    }
    if (window) window->ciHideWindow();
    if (!activity) activity = new DcgActivityController(this);
    activity->cgCreateActivityWindow(ACT_BACKUP, o, second);
    if (stats) {
        stats->cgDestroyActivityView();
        delete stats;
    }
    stats = new DcgBackupStats(this, session, FUNC_BACKUP_RUN, true);
    stats->cgInitBackupStatus();
    stats->cgSetActivityView(activity);
    return true;
}

void DcgBackupController::cgPerformBackupBasedOnTree()
{
    if (!tree || !window || !tree->cgIsSelMatching()) return;
    DcgBaOptions options = window->ciGetOptions();
    // The window is gone when the session or policy check closed the function.
    if (!startRun(window->ciAsComponent(), window->ciAsComponent())) return;
    cgBackupFileSystemTree(cgChosenBackType(options), &options);
}

void DcgBackupController::report(int rc, bool treeRoad, const char* lastFs)
{
    if (activity) activity->cgActionComplete();
    SwitchProcess(nullptr);
    switch (rc) {
    case RC_OK: msgAlertBoxNLS(MB_INFO, MSG_GUI_RUN_COMPLETED); break;
    case 11: msgAlertBoxNLS(MB_WARNING, MSG_GUI_RUN_SERVER_ENDED); break;
    case RC_USER_ABORT:
        msgAlertBoxNLS(MB_WARNING, MSG_GUI_RUN_STOPPED);
        returnToSelection = treeRoad;
        break;
    case RC_NO_MEMORY: msgAlertBoxNLS(MB_WARNING, MSG_GUI_RUN_NO_MEMORY); break;
    case 162:
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        returnToSelection = treeRoad;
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

void DcgBackupController::closeProgress()
{
    cgReleaseRunParts(failedList, stats, activity);
    if (returnToSelection && window) {
        returnToSelection = cgTreeViewAfterBackup(session);
        window->ciShowWindow();
        return;
    }
    cgListenToInforms(INF_BACKUP_CANCEL, nullptr);
}

int DcgBackupController::cgListenToInforms(cgInformCode_t code, void* data)
{
    switch (code) {
    case INF_BACKUP_START:
        if (window) {
            window->ciWindowToFront();
            break;
        }
        window = DBackupByTree::ciCreateBackupByTree(owner, hubView);
        if (!window) break;
        window->ciSetSupervisor(this);
        cgPrepareBackupTree();
        break;
    case INF_BACKUP_RUN: cgPerformBackupBasedOnTree(); break;
    case INF_BACKUP_CANCEL:
        if (window) {
            window->ciDestroyBackupByTree(window);
            window = nullptr;
            delete tree;
            tree = nullptr;
        }
        // The application controller retires this controller: nothing of it is read after.
        if (supervisor) supervisor->cgListenToInforms(INF_CLOSE_BACKUP, nullptr);
        break;
    case INF_BACKUP_ESTIMATE:
        if (tree && window && tree->cgIsSelMatching())
            DEstimationDialog::ciDoEstimationDialog(window->ciAsComponent(), window->ciAsComponent(), tree);
        break;
    case INF_BACKUP_SCRIPT: msgAlertBoxString(MB_INFO, "Save script dialog goes here"); break;
    case INF_BACKUP_DEFAULT_DOMAIN: cgBackupDefaultDomain(); break;
    case INF_PROGRESS_CLOSE: closeProgress(); break;
    case INF_PROGRESS_VIEW_FAILED: cgShowFailedList(this, failedList, stats, activity); break;
    case INF_PROGRESS_SKIP:
        return stats ? stats->cgHandleSkipButton(static_cast<const char*>(data)) : 0;
    case INF_PROGRESS_REDISPLAY:
        if (stats) stats->cgRedisplayStats();
        break;
    case INF_STATUS_TEXT:
        if (window) window->ciStatusMessage(static_cast<const char*>(data));
        break;
    case INF_FILTER_STATUS:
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
