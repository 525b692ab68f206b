// QUERY ACCESS: the rules with which this node lets other nodes and users
// see its backups or archives.
#include "cli/clquery.h"
#include "cli/cldisplay.h"
#include "cli/clerror.h"
#include "cli/zqvccb.h"
#include "fileaccess/filespec.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "session/cufsauth.h"
#include "session/curestverbs.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint8_t kBackupRule = 11;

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

int listRules(Sess_o* s, corrSTable_t* t)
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
        nlsprintf(typeText, type == kBackupRule ? 11013 : 11014);
        if (snprintf(line, sizeof line, "%-8s %-10s  %-10s  %s", typeText, node, owner[0] ? owner : "root",
                     ruleName(t, spec).c_str()) < 0)
            line[0] = '\0';
        rc = ZqcDisplayResp(line, &lines);
        if (rc != 0) {
            nlprintf(11323);
            cuFlushServerStream(s);
            nlprintf(11324);
            break;
        }
    }
    fmDeleteFileSpec(spec);
    return rc;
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
    if (rc == 0) {
        rc = listRules(s, t);
        fputc('\n', stdout);
    }
    if (t) delete_CorrSTable(t);
    if (rc != 0 && rc != RC_USER_ABORT) ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
    else nlprintf(1148, isDelete ? "Delete Access" : "Query Access");
    return rc;
}
