// CANCEL RESTORE, RESTART RESTORE and the choice of a restartable restore.
#include "cli/clrestart.h"
#include "cli/clerror.h"
#include "console/clprompt.h"
#include "cli/clqueryre.h"
#include "cli/clrestore.h"
#include "cli/clrestroad.h"
#include "cli/zqvccmdtab.h"
#include "engine/noquery.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/curestverbs.h"
#include "session/sesscontrol.h"

#include <cstdio>

namespace {

// Lets the user pick one of the server's restartable restores, then cancels or resumes it. Both
// roads read node and owner from the session, fetch the list and ask through ChooseRestartSession.
// ZqcCancelTop stores the node in the session before CancelRestore reads it. ZqcRestartTop sets
// the restart flag and enters ZqcRestore, which comes back to ZqcRestartRestore with a restore
// object. RestartRun owns the list and specification of that last road and releases them on each
// return, the specification only once specMade is set.
struct RestartRun {
    RestartList_t* list = nullptr;
    RestoreSpec    spec{};
    bool           specMade = false;
    ~RestartRun()
    {
        if (specMade) rmDestroyRestSpec(&spec);
        if (list) delete_RestartList(list);
    }
};

// CheckSession with its failure reported.
int signOn(Sess_o* s, int refresh)
{
    int rc = CheckSession(s, refresh);
    if (rc != RC_OK) ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
    return rc;
}

// Silent when the specification has no source, since the file space name in the report is read
// through it. ZqcRestartRestore starts with a null source, so this can happen.
void reportFailure(int rc, const RestoreSpec& spec)
{
    if (spec.source) ProcessError2(rc, nullptr, spec.source->fs, nullptr, nullptr, 0, __FILE__, __LINE__);
}

} // namespace

int ChooseRestartSession(RestartList_t* list, RestartEntry_t** chosen, int mode)
{
    int n = (int)(uint16_t)list->GetNumEntries(list);
    ZqcPrintRestQryResp(list);
    unsigned ask = mode == 1 ? 11328 : 11327;
    for (;;) {
        nlprintf(ask, n);
        std::fflush(stdout);
        int answer = CheckResp(ask);
        // The end of input quits, as the first answer does.
        if (answer == 1 || answer == RC_USER_ABORT) {
            nlprintf(MSG_OPERATION_STOPPED_USER);
            return RC_USER_ABORT;
        }
        // A typed number comes back from CheckResp negated, which keeps it apart from the positive
        // codes. With five entries, -3 picks index 2, while -6 is out of range and the question is
        // asked again.
        if (answer < 0 && -answer <= n) {
            *chosen = list->GetItemAt(list, (uint32_t)(-answer - 1));
            return *chosen ? 0 : -1;
        }
        nlprintf(MSG_NOT_NUMBER_RESTORE_LIST);
    }
}

int CancelRestore(zqvcCB_t* cb)
{
    Sess_o* s = cb->session;
    int rc = signOn(s, 1);
    if (rc != RC_OK) return rc;
    const char* node = s->sessGetString(s, SI_FROM_NODE);
    const char* owner = s->sessGetString(s, SI_FROM_OWNER);
    TRACE(TR_GENERAL, "CancelRestore: node '%s', owner '%s'", node ? node : "", owner ? owner : "");
    RestartList_t* list = new_RestartList();
    if (!list) return RC_NO_MEMORY;
    rc = rmGetRestartList(s, node, owner, list);
    if (rc == RC_OK) {
        RestartEntry_t* entry = nullptr;
        rc = ChooseRestartSession(list, &entry, 1);
        if (rc == RC_OK) {
            // The entry came from the list, so the list is deleted only after the cancel request
            // has been made.
            CuRestartInfo info = rmRestartInfo(entry);
            rc = cuCancelRestore(s, &info);
        }
    } else if (rc == RC_ABORT_NO_MATCH) {
        nlprintf(MSG_NO_RESTARTABLE_RESTORE_FOUND);
        rc = RC_NO_MORE_DATA;
    }
    delete_RestartList(list);
    return rc;
}

int ZqcCancelTop(zqvcCB_t* cb)
{
    Sess_o* s = cb->session;
    int rc = signOn(s, 0);
    if (rc != RC_OK) return rc;
    s->sessSetString(s, SI_FROM_NODE, cb->fromNode);
    return cb->subcommand == SUB_RESTORE ? CancelRestore(cb) : 1;
}

int ZqcRestartTop(zqvcCB_t* cb)
{
    if (cb->subcommand != SUB_RESTORE) return 1;
    // Both fields must be set before the call: ZqcRestore tests the flag to leave its normal road
    // before it looks at operands.
    cb->restartRestore = 1;
    cb->command = CMD_RESTORE;
    return ZqcRestore(cb->session);
}

int ZqcRestartRestore(Sess_o* s, RestoreObj* obj)
{
    RestartRun run;
    run.list = new_RestartList();
    if (!run.list) return RC_NO_MEMORY;
    if (rmInitDefaultSpec(s, &run.spec, nullptr, nullptr, RM_RESTORE) != 0) return RC_NO_MEMORY;
    // Set only after the initialisation succeeded, so the destructor does not destroy a
    // specification that was never made.
    run.specMade = true;
    int rc = rmGetRestartList(s, s->sessGetString(s, SI_FROM_NODE), s->sessGetString(s, SI_FROM_OWNER), run.list);
    if (rc == RC_ABORT_NO_MATCH) {
        nlprintf(MSG_NO_RESTARTABLE_RESTORE_FOUND);
        return RC_NO_MORE_DATA;
    }
    if (rc != RC_OK) return rc;
    RestartEntry_t* entry = nullptr;
    rc = ChooseRestartSession(run.list, &entry, 0);
    if (rc != RC_OK) return rc;
    // The specification was made without source or destination, so what to resume comes from the
    // chosen entry. This has to precede the no-query restore, which takes the same object and
    // specification.
    rc = rmInitRestartObjs(obj, &run.spec, entry, nullptr);
    if (rc != RC_OK) {
        reportFailure(rc, run.spec);
        return rc;
    }
    run.spec.frontEnd[1] = 1;   // the server selects and streams, as on the no-query road
    rc = nqrNoQryRestore(obj, &run.spec);
    if (rc != RC_OK) {
        reportFailure(rc, run.spec);
        return rc;
    }
    s->sessFlushEvent(s);
    return clrOutcome(0);
}
