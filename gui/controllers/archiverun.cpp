// The archive of the selected nodes: the description and the class
// override of the run, one engine call per selected unit, the result box.
#include "gui/controllers/archivectl.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/backseam.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/backupctl.h"
#include "gui/controllers/clienttree.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/treerun.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_desc.h"
#include "session/policy.h"
#include "session/sesscontrol.h"

#include <cstring>

namespace {

// The archive class override of a run, put back when the run ends.
class ClassOverride {
public:
    // With no policy, the name "DEFAULT" or a missing override entry, set stays false and the
    // destructor changes nothing.
    ClassOverride(PolicyObject* p, const std::string& name) : policy(p), name(name)
    {
        if (!p || name == "DEFAULT") return;
        arch = p->psqGetOverRideMC(p, PSQ_ARCHMC);
        dirArch = p->psqGetOverRideMC(p, PSQ_DIRARCHMC);
        if (!arch || !dirArch) return;
        // The contents are saved, not the pointers, because the entries themselves are overwritten
        // below.
        savedArch = *arch;
        savedDirArch = *dirArch;
        // The pair points into the member name. The parameter may be bound to a temporary, which
        // would be gone while the override is still in use.
        optMgmtClassPair pair{this->name.data(), p->psqGetMC(p, this->name.c_str(), 0)};
        *arch = *dirArch = pair;
        p->psqSetOverRideMC(p, PSQ_ARCHMC, arch);
        p->psqSetOverRideMC(p, PSQ_DIRARCHMC, dirArch);
        set = true;
    }
    ~ClassOverride()
    {
        if (!set) return;
        *arch = savedArch;
        *dirArch = savedDirArch;
        policy->psqSetOverRideMC(policy, PSQ_ARCHMC, arch);
        policy->psqSetOverRideMC(policy, PSQ_DIRARCHMC, dirArch);
    }
    ClassOverride(const ClassOverride&) = delete;
    ClassOverride& operator=(const ClassOverride&) = delete;

private:
    PolicyObject*     policy;
    std::string       name;
    optMgmtClassPair* arch = nullptr;
    optMgmtClassPair* dirArch = nullptr;
    optMgmtClassPair  savedArch{}, savedDirArch{};
    bool              set = false;
};

}   // namespace

// Runs the selected units one after another and stops at the first that fails, returning its code.
// The final statistics are made even then, but not when cgPrepareTreeRun fails; the activity is
// marked complete in both cases.
int DcgArchiveController::archiveTree(const DcgArOptions& chosen)
{
    TreeRun run;
    DcgBaOptions compress{};
    compress.compression = chosen.compression;
    compress.compressAlways = chosen.compressAlways;
    if (!cgBeginTreeRun(session, stats, compress, tree, run)) {
        DCursor::ciSpinCursor(0);
        msgAlertBoxNLS(MB_WARNING, DpsRCMap::ciMap(RC_NO_MEMORY));
        return RC_NO_MEMORY;
    }
    PolicyObject* policy = session->sessGetPolicy(session);
    // This must stay in scope until the return: its destructor puts the old classes back on
    // whichever path leaves the method.
    ClassOverride over(chosen.overrideClass ? policy : nullptr, cgMapMCMenu(chosen.chosenClass));
    int rc = cgPrepareTreeRun(tree, run);
    if (rc == RC_OK) {
        TreeUnitOptions unit{BT_ARCHIVE, false, chosen.description, chosen.deleteAfter};
        cgLink_t cursor = nullptr;
        while (rc == RC_OK && tree->cgGetNextSelection(&cursor, 0) == 1)
            rc = cgRunTreeUnit(tree, session, cursor, unit, run);
        stats->cgFinalStats();
    }
    activity->cgActionComplete();
    SwitchProcess(nullptr);
    return rc;
}

// Checks the session and the copy group, settles the description, and gives archiveTree a copy of
// the window's options. The result is reported after archiveTree returns, when the class override
// is already undone.
void DcgArchiveController::cgPerformArchiveBasedOnTree()
{
    if (!tree || !window || !tree->cgIsSelMatching()) return;
    DCursor::ciSpinCursor(1);
    int rc = CheckSession(session, 0);
    // The copy group is looked at only after a good session check, so rc tells below which of the
    // two failed.
    if (rc != RC_OK || !cgHasCopyGroup(session, true)) {
        DCursor::ciSpinCursor(0);
        msgAlertBoxNLS(MB_WARNING, rc != RC_OK ? DpsRCMap::ciMap(rc) : MSG_GUI_NO_ARCHIVE_COPY_GROUP);
        cgListenToInforms(INF_ARCHIVE_CANCEL, nullptr);   // this controller is gone
        return;
    }
    DcgArOptions chosen = window->ciGetOptions();
    // Blanks at the end are dropped; a description of blanks only is none.
    size_t len = strnlen(chosen.description, AR_DESC_LEN - 1);
    while (len > 0 && chosen.description[len - 1] == ' ') len--;
    // "abc" followed by two blanks has length 5 and is cut to 3. strnlen stops at AR_DESC_LEN - 1,
    // so this index stays inside the buffer.
    chosen.description[len] = '\0';
    if (len == 0) {
        char text[NL_MSGBUF_LEN];
        GenDefaultArchDescription(text);
        snprintf(chosen.description, AR_DESC_LEN, "%.*s", AR_DESC_LEN - 1, text);
    }
    window->ciHideWindow();
    openProgress(ACT_BACKUP, window->ciAsComponent(), window->ciAsComponent());
    // The statistics of an earlier run are released before the pointer is overwritten.
    freeStats();
    stats = new DcgBackupStats(this, session, FUNC_ARCHIVE, true);
    stats->cgInitBackupStatus();
    stats->cgSetActivityView(activity);
    rc = archiveTree(chosen);
    report(rc);
}
