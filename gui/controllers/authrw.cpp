// The access-rule list and the server: reading the node's rules, checking
// a rule against the server's objects, defining and withdrawing rules.
// Every write and withdrawal that fails is shown and stays to be done.
#include "gui/controllers/authentry.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/winseam.h"
#include "engine/buaccess.h"
#include "filespace/corrtabop.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "session/cufsauth.h"
#include "session/sesscontrol.h"

#include <cstring>
#include <string>

namespace {

uint8_t wireType(const DcgAuthorisationAccessEntry* e)
{
    return e->type == AUTH_ARCHIVE ? AUTH_WIRE_ARCHIVE : AUTH_WIRE_BACKUP;
}

// The rule's path as the list shows it, from the file space and path of
// the server's answer.
std::string shownPath(corrSTable_t* table, const fileSpec_t* spec)
{
    std::string hl = spec->hl ? spec->hl : "", ll = spec->ll ? spec->ll : "";
    if (spec->fsID == 0) return hl == "*" && ll == "/*" ? "*" : "";
    corrSEntry* entry = table ? table->ctFindItem(table, spec->fsID, nullptr) : nullptr;
    std::string fs = entry ? table->ctGetFilespaceName(table, entry) : "";
    if (hl == "*") hl.clear();
    else if (hl == "/") hl.clear();
    if (fs == "/" && !hl.empty() && hl[0] == '/') return hl;
    return fs + hl;
}

// The file specification a rule is defined with; null when its operand
// does not resolve.
fileSpec_t* ruleSpec(Sess_o* session, corrSTable_t* table, const std::string& operand)
{
    if (operand == "*") {
        fileSpec_t* spec = fmNewFileSpec("", "*", "/*");
        if (spec) fmSetfsID(spec, 0);
        return spec;
    }
    opServerTable* lookup = table ? new_ctServerLookup(table) : nullptr;
    fileSpec_t* spec = parseRestOperand(operand.c_str(), session->sessGetString(session, SI_FROM_NODE), nullptr,
                                        lookup, session);
    if (lookup) delete_ctServerLookup(lookup);
    return spec;
}

const char* text(const char* s) { return s ? s : ""; }

}   // namespace

int DcgAuthorisationAccess::cgReadEntries()
{
    if (!session) return RC_INVALID_HANDLE;
    if (int rc = CheckSession(session, 0); rc != 0) return rc;
    if (table) table->ctGetTable(table);
    if (int rc = cuAuthQry(session); rc != 0) return rc;
    fileSpec_t* spec = fmNewFileSpec("", "", "");
    if (!spec) return RC_NO_MEMORY;
    int rc;
    for (;;) {
        uint32_t id = 0;
        uint8_t type = 0;
        char node[CU_AUTH_NAME_LEN] = "", owner[CU_AUTH_NAME_LEN] = "";
        rc = cuGetAuthQryResp(session, &id, &type, node, owner, spec);
        if (rc != 0) break;
        auto* e = new DcgAuthorisationAccessEntry;
        e->type = type == AUTH_WIRE_ARCHIVE ? AUTH_ARCHIVE : AUTH_BACKUP;
        e->ruleId = id;
        e->cgSetNode(node);
        e->cgSetUser(owner[0] ? owner : cgAnyUserText());
        std::string path = shownPath(table, spec);
        const char* ll = spec->ll ? spec->ll : "";
        std::string name = spec->fsID == 0 && path == "*" ? "" : ll[0] == '/' ? ll + 1 : ll;
        e->cgSetPath(path.c_str());
        e->cgSetFileName(name.c_str());
        e->onServer = 1;
        cgAddEntry(e, 0);
    }
    fmDeleteFileSpec(spec);
    // The end of the list, or none at all; anything else broke it off.
    return rc == RC_NO_MORE_DATA || rc == RC_ABORT_NO_MATCH ? 0 : rc;
}

int DcgAuthorisationAccess::CheckEntry(DcgAuthorisationAccessEntry* e)
{
    if (!e->node || !*e->node) {
        msgAlertBoxNLS(MB_WARNING, MSG_GUI_ACCESS_NO_NODE);
        return -1;
    }
    std::string operand = MakeFileString(e);
    fileSpec_t* spec = nullptr;
    int rc = buValidateAccess(session, wireType(e), &spec, 0, operand.c_str());
    if (spec) fmDeleteFileSpec(spec);
    bool archive = e->type == AUTH_ARCHIVE;
    switch (rc) {
    case BU_ACCESS_OK: return 0;
    case BU_ACCESS_NO_FS:
        msgAlertBoxNLS(MB_WARNING, archive ? MSG_GUI_ACCESS_ARCHIVE_NO_FS : MSG_GUI_ACCESS_BACKUP_NO_FS);
        break;
    case BU_ACCESS_NO_MATCH:
        msgAlertBoxNLS(MB_WARNING, archive ? MSG_GUI_ACCESS_ARCHIVE_NO_MATCH : MSG_GUI_ACCESS_BACKUP_NO_MATCH);
        break;
    case BU_ACCESS_QRY_ERROR: msgAlertBoxNLS(MB_WARNING, MSG_GUI_ACCESS_QUERY_FAILED); break;
    case BU_ACCESS_NO_SPEC: msgAlertBoxNLS(MB_WARNING, MSG_GUI_FS_UNKNOWN); break;
    default: break;
    }
    return -1;
}

int DcgAuthorisationAccess::cgWriteEntries()
{
    if (!session) return RC_INVALID_HANDLE;
    if (int rc = CheckSession(session, 0); rc != 0) return rc;
    if (table) table->ctGetTable(table);
    int result = 0;
    for (auto* e : rules) {
        if (e->onServer) continue;
        std::string operand = MakeFileString(e);
        fileSpec_t* spec = ruleSpec(session, table, operand);
        int rc = RC_FS_UNKNOWN;
        if (spec) {
            const char* owner = stringEqual(e->user, cgAnyUserText()) ? "" : text(e->user);
            rc = cuAuthDef(session, wireType(e), text(e->node), owner, spec);
            fmDeleteFileSpec(spec);
        }
        if (rc == 0) {
            e->onServer = 1;
            continue;
        }
        // Said so, and kept to be written again.
        if (spec) msgAlertBoxNLS(MB_WARNING, MSG_GUI_ACCESS_NOT_WRITTEN, text(e->node), operand.c_str(), rc);
        else msgAlertBoxNLS(MB_WARNING, MSG_GUI_ACCESS_NOT_RESOLVED, text(e->node), operand.c_str());
        if (result == 0) result = rc;
    }
    // Withdrawals follow the definitions, so that a changed rule is never
    // missing in between; a failed definition does not hold them back.
    int rc = cgDeleteList();
    return result != 0 ? result : rc;
}

int DcgAuthorisationAccess::cgDeleteList()
{
    if (!session) return RC_INVALID_HANDLE;
    if (int rc = CheckSession(session, 0); rc != 0) return rc;
    int result = 0;
    std::vector<DcgAuthorisationAccessEntry*> kept;
    for (auto* e : deleted) {
        int rc = cuAuthDel(session, e->ruleId);
        if (rc == 0) {
            delete e;
            continue;
        }
        std::string operand = MakeFileString(e);
        msgAlertBoxNLS(MB_WARNING, MSG_GUI_ACCESS_NOT_WITHDRAWN, text(e->node), operand.c_str(), rc);
        kept.push_back(e);
        if (result == 0) result = rc;
    }
    deleted = kept;
    return result;
}
