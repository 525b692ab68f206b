// DELETE ACCESS and DELETE FILESPACE.
#include "cli/cldelfs.h"
#include "cli/cldelarch.h"
#include "cli/clerror.h"
#include "console/clprompt.h"
#include "cli/clquery.h"
#include "cli/zqvccmdtab.h"
#include "filespace/corrstab.h"
#include "jur/psprivilege.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "session/cufsauth.h"
#include "session/sesscontrol.h"

#include <cstdio>

namespace {

// The general map in ProcessError2 has entries for these two codes as well, but deleteChosen
// catches them first to print messages that speak of the file space.
constexpr int RC_FS_NOT_FOUND = 20;
constexpr int RC_FS_NOT_ALLOWED = 27;

// True when the thread's options carry a node name that was set. A missing option object or
// private part counts as not given, so DeleteFilespace then depends on psGetpswdA alone.
bool nodeNameGiven()
{
    optionObject* obj = optGetThreadOptionObjectP();
    return obj && obj->priv && obj->priv->nodeNameSet;
}

// The entry the user picks: its index, or -1 when the user stops (also at
// the end of input, which would otherwise ask for ever).
int chooseEntry(corrSTable_t* t, corrSEntry** entries, uint32_t count)
{
    // Besides the index and -1 there is a third result, -2, when the table cannot be printed. The
    // table is printed again before each new question.
    for (;;) {
        if (PrintFilespaceTable(t, entries, count) != 0) return -2;
        nlprintf(MSG_TYPE_NUMBER_1_FILE, (int)count);
        std::fflush(stdout);
        int answer = CheckResp(MSG_TYPE_NUMBER_1_FILE);
        if (answer == 1 || answer == RC_USER_ABORT) return -1;
        // CheckResp hands back a typed number negated, which keeps it apart from the positive
        // replies such as 1 for quit. With count 3, typing 2 gives -2, passes the range test and
        // returns index 1; typing 4 gives -4 and asks again, as 0 does.
        if (answer < 0 && -answer <= (int)count) return -answer - 1;
        nlprintf(MSG_NOT_NUMBER_FILE_SPACE);
    }
}

int deleteChosen(Sess_o* s, const char* name, uint32_t fsID)
{
    nlprintf(MSG_FILE_SPACE_BACKED_UP, name);
    std::fflush(stdout);
    if (!PromptYN()) {
        nlprintf(MSG_OPERATION_STOPPED_USER);
        return 0;
    }
    nlprintf(MSG_DELETING_FILE_SPACE, name);
    // By now the user has seen the name in the question. The name comes from the table, so the
    // caller must keep the table alive until this function returns.
    int rc = cuFSDel(s, fsID, 1);
    if (rc == RC_OK) {
        nlprintf(MSG_FILE_SPACE_DELETED, name);
        return 0;
    }
    nlprintf(MSG_FILE_SPACE_COULD_NOT_DELETED, name);
    if (rc == RC_FS_NOT_ALLOWED) nlprintf(MSG_NODE_NOT_DELETE_FILE);
    else if (rc == RC_FS_NOT_FOUND) nlprintf(MSG_SERVER_NOT_KNOW_FILE, name);
    else ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
    return rc;
}

} // namespace

int DeleteFilespace(zqvcCB_t* cb)
{
    // Checked before the session is touched: without the psGetpswdA condition or a set node name
    // the command ends with 1.
    if (!psGetpswdA() && !nodeNameGiven()) {
        nlprintf(MSG_ONLY_ROOT_USER);
        return 1;
    }
    Sess_o* s = cb->session;
    int rc = CheckSession(s, 0);
    if (rc != RC_OK) {
        ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return rc;
    }
    // A node name in the command block wins over the one the session holds. The same name is used
    // to create the table and to set its node before the table is read.
    const char* node = cb->fromNode[0] ? cb->fromNode : s->sessGetString(s, SI_FROM_NODE);
    corrSTable_t* t = new_CorrSTable(s, node);
    if (!t) return -1;
    // Stands for every failure that sets no result of its own: the node or table call failing, no
    // index array, or -2 from chooseEntry. All of them fall through to the common release at the
    // end.
    int result = -1;
    corrSEntry** entries = nullptr;
    if (ctTempSetFromNode(t, s, node) == RC_OK && t->ctGetTable(t) == RC_OK) {
        uint32_t count = t->ctGetNumEntries(t);
        if (count == 0) {
            nlprintf(MSG_NO_FILE_SPACES_KNOWN, node ? node : "");
            result = 0;
        } else if ((entries = t->ctMakeIndexArray(t)) != nullptr) {
            int pick = chooseEntry(t, entries, count);
            if (pick == -1) {
                nlprintf(MSG_OPERATION_STOPPED_USER);
                result = 1;
            } else if (pick >= 0) {
                corrSEntry* e = entries[pick];
                result = deleteChosen(s, t->ctGetFilespaceName(t, e), t->ctGetfsID(t, e));
            }
        }
    }
    // The array is a separate allocation from the table and is freed on its own; it stays null
    // when the table was empty or unreadable.
    if (entries) zqvFree(entries, __FILE__, __LINE__);
    delete_CorrSTable(t);
    return result;
}

int ZqcDeleteTop(zqvcCB_t* cb)
{
    switch (cb->subcommand) {
    case SUB_ACCESS: return PrintAccess(1);
    // Only the session is handed on; ZqcDeleteArchive takes its operands and options from the
    // global zqvcCB, not from cb.
    case SUB_ARCHIVE: return ZqcDeleteArchive(cb->session);
    case SUB_FILESPACE: return DeleteFilespace(cb);
    default: return 1;
    }
}
