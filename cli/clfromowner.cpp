// The check of FROMOWNER for a caller other than root, against the
// access rules of its own node.
#include "cli/clfromowner.h"
#include "cli/clerror.h"
#include "filedesc/filespec.h"
#include "runtime/retcodes.h"
#include "session/cufsauth.h"
#include "session/curestverbs.h"

#include <strings.h>
#include <cstring>

namespace {

// A rule's name field against a name: "*" or the name itself (owners
// exactly, node names without case); an empty owner field is everyone.
bool fits(const char* field, const char* name, bool caseless)
{
    if (!field[0] || strcmp(field, "*") == 0) return true;
    return caseless ? strcasecmp(field, name) == 0 : strcmp(field, name) == 0;
}

// Whether one of the node's rules names this node and owner.
bool ruleGrants(Sess_o* s, const char* node, const char* owner)
{
    if (cuAuthQry(s) != 0) return false;
    fileSpec_t* spec = fmNewFileSpec("", "", "");
    if (!spec) {
        cuFlushServerStream(s);
        return false;
    }
    bool granted = false;
    for (;;) {
        uint32_t id = 0;
        uint8_t type = 0;
        char ruleNode[CU_AUTH_NAME_LEN] = "", ruleOwner[CU_AUTH_NAME_LEN] = "";
        if (cuGetAuthQryResp(s, &id, &type, ruleNode, ruleOwner, spec) != 0) break;
        if (fits(ruleNode, node, true) && fits(ruleOwner, owner, false)) granted = true;
    }
    fmDeleteFileSpec(spec);
    return granted;
}

}   // namespace

int clFromOwnerCheck(Sess_o* s, const char* fromNode, const char* fromOwner)
{
    const char* own = s->sessGetString(s, SI_OWNER);
    const char* node = s->sessGetString(s, SI_NODE_NAME);
    if (!own || !own[0] || !fromOwner || !fromOwner[0] || strcmp(fromOwner, own) == 0) return RC_OK;
    // Another node's objects: that node's rules decide, at the server.
    if (fromNode && fromNode[0] && node && strcasecmp(fromNode, node) != 0) return RC_OK;
    if (ruleGrants(s, node ? node : "", own)) return RC_OK;
    ProcessError2(RC_ACCESS_DENIED, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
    return RC_ACCESS_DENIED;
}
