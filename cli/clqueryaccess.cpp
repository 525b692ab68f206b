// QUERY ACCESS and DELETE ACCESS: the rules with which this node lets
// other nodes and users see its backups or archives, and the removal of
// those the user names by their number in the listing.
#include "cli/clquery.h"
#include "cli/cldisplay.h"
#include "console/clprompt.h"
#include "cli/clerror.h"
#include "cli/zqvccb.h"
#include "filedesc/filespec.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "session/cufsauth.h"
#include "session/curestverbs.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kBackupRule = 11;
constexpr uint32_t kIdsStep = 100;

// The ids of the listed rules, in listing order (DELETE ACCESS only).
struct RuleIds {
    uint32_t* ids = nullptr;
    uint32_t  count = 0, room = 0;
    ~RuleIds() { if (ids) zqvFree(ids, __FILE__, __LINE__); }
    bool add(uint32_t id)
    {
        if (count == room) {
            void* more = zqvRealloc(ids, long(room + kIdsStep) * long(sizeof *ids), __FILE__, __LINE__);
            if (!more) return false;
            ids = static_cast<uint32_t*>(more);
            room += kIdsStep;
        }
        ids[count++] = id;
        return true;
    }
};

// The rule's file specification as the user wrote it: the file space
// looked up by its id; a rule over every file space shows the pattern.
std::string ruleName(corrSTable_t* t, const fileSpec_t* spec)
{
    corrSEntry* e = spec->fsID ? t->ctFindItem(t, spec->fsID, nullptr) : nullptr;
    const char* fs = e ? t->ctGetFilespaceName(t, e) : nullptr;
    std::string name = fs ? fs : "*";
    if (name == "/" && spec->hl && spec->hl[0] == '/') name.clear();
    return name + (spec->hl ? spec->hl : "") + (spec->ll ? spec->ll : "");
}

int listRules(Sess_o* s, corrSTable_t* t, RuleIds* keep)
{
    int rc = cuAuthQry(s);
    if (rc != 0) return rc;
    fileSpec_t* spec = fmNewFileSpec("", "", "");
    if (!spec) {
        cuFlushServerStream(s);
        return RC_NO_MEMORY;
    }
    char typeText[NL_MSGBUF_LEN], line[DISPLAY_LINE_MAX + 1];
    int lines = 0;
    for (;;) {
        uint32_t id = 0;
        uint8_t type = 0;
        char node[CU_AUTH_NAME_LEN] = "", owner[CU_AUTH_NAME_LEN] = "";
        rc = cuGetAuthQryResp(s, &id, &type, node, owner, spec);
        if (rc == RC_NO_MORE_DATA || rc == RC_ABORT_NO_MATCH) {
            rc = 0;
            break;
        }
        if (rc != 0) break;
        if (keep && !keep->add(id)) {
            cuFlushServerStream(s);
            rc = RC_NO_MEMORY;
            break;
        }
        nlsprintf(typeText, type == kBackupRule ? MSG_BACKUP : MSG_ARCHIVE_11014);
        if (snprintf(line, sizeof line, "%-8s %-10s  %-10s  %s", typeText, node, owner[0] ? owner : "root",
                     ruleName(t, spec).c_str()) < 0)
            line[0] = '\0';
        rc = ZqcDisplayResp(line, &lines);
        if (rc != 0) {
            nlprintf(MSG_ENDING_LISTING_READING_REST);
            cuFlushServerStream(s);
            nlprintf(MSG_LISTING_STOPPED);
            break;
        }
    }
    fmDeleteFileSpec(spec);
    return rc;
}

// Asks for the numbers of the rules to delete and deletes them in the
// order given; a Q stops, the first failure of the server ends it.
int deleteRules(Sess_o* s, const RuleIds& rules)
{
    nlprintf(MSG_TYPE_NUMBERS_RULES_DELETE);
    std::fflush(stdout);
    char line[128];
    if (!std::fgets(line, sizeof line, stdin)) {
        nlprintf(MSG_INPUT_ENDED_TERMINAL_CANNOT_READ);
        return 0;
    }
    char* save = nullptr;
    for (char* w = strtok_r(line, " ,\t\n", &save); w; w = strtok_r(nullptr, " ,\t\n", &save)) {
        if (w[0] == 'Q' || w[0] == 'q') {
            nlprintf(MSG_OPERATION_STOPPED_USER);
            return 0;
        }
        int n = 0;
        if (Num2Int(w, &n) != 0 || n < 1 || (uint32_t)n > rules.count) {
            nlprintf(MSG_NOT_NUMBER_RULE_LIST, w);
            continue;
        }
        int rc = cuAuthDel(s, rules.ids[n - 1]);
        if (rc != 0) return rc;
    }
    return 0;
}

} // namespace

int PrintAccess(int isDelete)
{
    zqvcCB_t* cb = &zqvcCB;
    Sess_o* s = cb->session;
    int rc = CheckSession(s, 0);
    corrSTable_t* t = nullptr;
    if (rc == 0) {
        t = new_CorrSTable(s, s->sessGetString(s, SI_FROM_NODE));
        rc = !t ? RC_NO_MEMORY : t->ctGetTable(t);
    }
    RuleIds ids;
    if (rc == 0) {
        rc = listRules(s, t, isDelete ? &ids : nullptr);
        fputc('\n', stdout);
        if (rc == 0 && isDelete) rc = deleteRules(s, ids);
    }
    if (t) delete_CorrSTable(t);
    if (rc != 0 && rc != RC_USER_ABORT) ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
    else nlprintf(MSG_DONE_1148, isDelete ? "Delete Access" : "Query Access");
    return rc;
}
