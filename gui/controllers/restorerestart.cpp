// The restartable restores the server keeps for the node: listed, one
// chosen, then restarted or cancelled.
#include "gui/controllers/restorectl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/restseam.h"
#include "gui/controllers/reststats.h"
#include "gui/controllers/winseam.h"
#include "engine/noquery.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "session/curestverbs.h"
#include "session/sesscontrol.h"

namespace {

// What option bytes 2, 1 and 3 of an entry mean, as message numbers.
constexpr unsigned kWaitMsgs[] = {15039, 15030, 15031, 15032, 15033};
// Indexed directly by the byte, so the order of the table counts and not the order of the numbers:
// byte 2 gives 15034, the lowest of the three.
constexpr unsigned kTypeMsgs[] = {15035, 15036, 15034};
constexpr unsigned kSubdirMsgs[] = {15038, 15037};

// A byte past the end of its table gives message number 0 instead of reading beyond it:
// pick(kSubdirMsgs, 2) is 0.
template <size_t N> unsigned pick(const unsigned (&table)[N], uint8_t byte) { return byte < N ? table[byte] : 0; }

}   // namespace

// Owns what one restartable run allocates and releases it on every return. The specification is
// destroyed only once it was initialized, which specMade records. The chosen entry comes from the
// list, so the list has to live until the restart is over.
struct RestartRun {
    RestoreObj*    obj = nullptr;
    RestartList_t* list = nullptr;
    RestoreSpec    spec{};
    bool           specMade = false;
    ~RestartRun()
    {
        if (specMade) rmDestroyRestSpec(&spec);
        if (obj) delete_RestoreObj(obj);
        if (list) delete_RestartList(list);
    }
};

// The dialog lines borrow their texts from the entries, so the list must not change while the
// dialog is open. On return *entry still points into the list and is not the caller's to free.
int DcgRestoreController::cgChooseRestartSession(RestartList_t* list, RestartEntry_t** entry)
{
    std::vector<RestartListItem> items;
    uint32_t n = list->GetNumEntries(list);
    for (uint32_t i = 0; i < n; i++) {
        const RestartEntry_t* e = list->GetItemAt(list, i);
        if (!e) continue;
        // The position in the list goes with each line because null entries are left out: if entry
        // 1 is null, entry 2 becomes the second line but still answers with index 2.
        items.push_back({i, e->source,
                         {pick(kWaitMsgs, e->waitNotice), pick(kTypeMsgs, e->objTypeFilter), pick(kSubdirMsgs, e->optBytes[0])},
                         e->dest, e->owner, e->restoreDate});
    }
    uint32_t index = 0;
    int rc = DRestartableDialog::ciDoRestartable(owner, parent, items, &index);
    if (rc == RC_OK || rc == RC_CANCEL_RESTORE) {
        *entry = index < n ? list->GetItemAt(list, index) : nullptr;
        // An index outside the list, or one without an entry, is treated as if the dialog had been
        // closed, so the callers get a usable entry with both success codes.
        if (!*entry) rc = RC_USER_ABORT;
    }
    return rc;
}

// The restartable path once signed on; its result for the box. *ran is
// set once a restore ran with its progress window.
int DcgRestoreController::restartable(RestartRun& run, bool* ran)
{
    const char* node = session->sessGetString(session, SI_NODE_NAME);
    const char* own = session->sessGetString(session, SI_OWNER);
    stats = new DcgRestoreStats(this, session, FUNC_RESTORE, true, nullptr);
    run.list = new_RestartList();
    // The statistics are the callback's user data, so they are created before the object and must
    // outlive it.
    run.obj = new_RestoreObj(session, RM_RESTORE, DcgRestoreStats::cgRestStatusCallbackInterface, stats);
    if (!run.list || !run.obj) {
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(RC_NO_MEMORY));
        return RC_NO_MEMORY;
    }
    if (rmInitDefaultSpec(session, &run.spec, nullptr, nullptr, RM_RESTORE) != RC_OK) {
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(RC_NO_MEMORY));
        return RC_NO_MEMORY;
    }
    run.specMade = true;
    int rc = rmGetRestartList(session, node, own, run.list);
    if (rc == RC_ABORT_NO_MATCH) {
        msgAlertBoxNLS(MB_WARNING, MSG_GUI_NO_RESTARTABLE_RESTORE);
        return rc;
    }
    // A failed listing is shown, not taken for an empty one.
    if (rc != RC_OK) {
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        return rc;
    }
    RestartEntry_t* entry = nullptr;
    rc = cgChooseRestartSession(run.list, &entry);
    // Cancelling needs only the session and the entry's identification. No progress window opens
    // and *ran stays false.
    if (rc == RC_CANCEL_RESTORE) {
        CuRestartInfo info = rmRestartInfo(entry);
        rc = cuCancelRestore(session, &info);
        if (rc != RC_OK) msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        return rc;
    }
    if (rc != RC_OK) {
        // Closing the dialog is no error and shows no box.
        if (rc != RC_USER_ABORT) msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        return RC_NO_MORE_DATA;   // nothing was restarted
    }
    // From here on *ran is true even if the restart fails, because the progress window now shows
    // these statistics and the caller must not delete them.
    openProgress(ACT_RESTORE, owner, parent);
    *ran = true;
    stats->cgInitRestoreStatus(MSG_GUI_STATUS_STARTING);
    stats->cgSetActivityView(activity);
    rc = rmInitRestartObjs(run.obj, &run.spec, entry, nullptr);
    if (rc == RC_OK) {
        run.spec.frontEnd[1] = 1;   // the server selects and streams, as on the no-query road
        rc = nqrNoQryRestore(run.obj, &run.spec);
    }
    activity->cgActionComplete();
    stats->cgFinalStats();
    SwitchProcess(nullptr);
    report(rc);
    return rc;
}

int DcgRestoreController::cgDoRestartable()
{
    DCursor::ciSpinCursor(1);
    // A missing session is reported through the same box as a failed sign-on.
    int rc = session ? CheckSession(session, 0) : RC_INVALID_HANDLE;
    DCursor::ciSpinCursor(0);
    if (rc != RC_OK) {
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(rc));
        cgListenToInforms(INF_RESTORE_CANCEL, nullptr);   // this controller is gone
        return -1;
    }
    bool ran = false;
    {
        // The inner block destroys the restore object, whose callback refers to stats, before
        // stats may be deleted below.
        RestartRun run;
        restartable(run, &ran);
    }
    // Without a run no progress window was opened on the statistics, so they are released here,
    // and the pointer is cleared so that nothing deletes them twice.
    if (!ran) {
        delete stats;
        stats = nullptr;
    }
    return ran ? 0 : -1;
}
