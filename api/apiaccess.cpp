// zqvSetAccess, zqvQueryAccess and zqvDeleteAccess: the rules with which
// the node lets other nodes and owners see its stored objects.
#include "api/apiframe.h"
#include "api/apiname.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "engine/buaccess.h"
#include "filespace/corrstab.h"
#include "runtime/memheap.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "session/cufsauth.h"
#include "session/curestverbs.h"
#include "session/session.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Sets, lists and deletes the access rules of a signed-on session. Each exported call traces its
// entry, passes apiEnterSignedOn, does its work and leaves through apiExit; anFinishStateMachine
// is reached only when the work succeeded. Setting a rule turns the object name into a file
// specification, has buValidateAccess check it and only then defines it. A query reads the replies
// one by one into an array that the session state owns, so the caller's pointer holds until the
// next query or the end of the session.
constexpr uint8_t  WIRE_BACKUP = 11;
constexpr uint8_t  WIRE_ARCHIVE = 10;
// Room in entries: a query starts with 10 and adds 5 whenever the array is full, so the eleventh
// reply raises it to 15.
constexpr uint16_t RULES_FIRST = 10;
constexpr uint16_t RULES_STEP = 5;

// The rule for every object as the server keeps it.
const char* const ALL_HL = "*";
const char* const ALL_LL = "/*";

// Null text becomes an empty string, which fillRule relies on for an unknown file space; longer
// text is cut to leave room for the zero.
void copyText(char* out, size_t outSize, const char* text)
{
    std::snprintf(out, outSize, "%s", text ? text : "");
}

// The result of the pattern check as the call's code.
int validationCode(int result, uint8_t wireType)
{
    // Only BU_ACCESS_OK lets zqvSetAccess go on to define the rule; a result not listed here
    // counts as a bad rule.
    switch (result) {
    case BU_ACCESS_OK: return RC_OK;
    case BU_ACCESS_NO_FS: return RC_NO_DELIMITER;   // 124: the server has no such file space
    case BU_ACCESS_NO_MATCH: return wireType == WIRE_BACKUP ? RC_API_ACCESS_NO_BACKUP : RC_API_ACCESS_NO_ARCHIVE;
    case BU_ACCESS_QRY_ERROR: return RC_API_ACCESS_CHECK_FAILED;
    default: return RC_API_ACCESS_BAD_RULE;
    }
}

// The file specification of the rule and the text the check compares;
// 124 when the file space is not in the server's table.
int ruleSpec(ApiSessionState* state, const ApiObjectName* name, fileSpec_t** spec, std::string* pattern)
{
    if (std::strcmp(name->fs, "*") == 0) {
        *pattern = gStrOSAnyMatch;
        *spec = fmNewFileSpec("", ALL_HL, ALL_LL);
        return *spec ? RC_OK : RC_NO_MEMORY;
    }
    // An empty file space is looked up as "/", but the pattern below keeps it empty: "" with
    // "/home" and "/a" gives "/home/a", not "//home/a".
    const char* fs = name->fs[0] ? name->fs : "/";
    corrSEntry* entry = state->fsTable ? state->fsTable->ctFindItem(state->fsTable, 0, fs) : nullptr;
    if (!entry) return RC_NO_DELIMITER;
    // Each part is limited to the size of its array, so a field filled to the end without a zero
    // is not read past here.
    pattern->assign(name->fs, strnlen(name->fs, sizeof name->fs));
    pattern->append(name->hl, strnlen(name->hl, sizeof name->hl));
    pattern->append(name->ll, strnlen(name->ll, sizeof name->ll));
    *spec = apiNewFileSpec(name, state->fsTable->ctGetfsID(state->fsTable, entry));
    return *spec ? RC_OK : RC_NO_MEMORY;
}

// One reply as the caller sees it: the rule for everything with an empty
// file space, "*" and an empty file name; a file space the table does not
// hold (any more) as an empty name.
void fillRule(ApiSessionState* state, ApiAccessRule* rule, uint32_t id, uint8_t wireType, const char* node,
              const char* owner, const fileSpec_t* spec)
{
    const char* hl = spec->hl ? spec->hl : "";
    const char* ll = spec->ll ? spec->ll : "";
    // The entry comes from reallocated memory, and the branch for the rule for everything sets
    // only the high-level name; the other name fields must already be empty.
    std::memset(rule, 0, sizeof *rule);
    copyText(rule->node, sizeof rule->node, node);
    // The reverse of zqvSetAccess: a rule set for "root" is kept with an empty owner and comes
    // back as "root".
    copyText(rule->owner, sizeof rule->owner, owner[0] ? owner : "root");
    ApiObjectName* n = &rule->objName;
    if (spec->fsID == 0 && std::strcmp(hl, ALL_HL) == 0 && std::strcmp(ll, ALL_LL) == 0) {
        copyText(n->hl, sizeof n->hl, ALL_HL);
    } else {
        const char* fs = nullptr;
        if (spec->fsID && state->fsTable) {
            corrSEntry* e = state->fsTable->ctFindItem(state->fsTable, spec->fsID, nullptr);
            if (e) fs = state->fsTable->ctGetFilespaceName(state->fsTable, e);
        }
        if (!spec->fsID) hl = ALL_HL;
        // A bare "*" or "/" is reported as no high-level name: with a file space id, "/" and "/a"
        // come back as "" and "/a".
        if (std::strcmp(hl, "*") == 0 || std::strcmp(hl, "/") == 0) hl = "";
        copyText(n->fs, sizeof n->fs, fs);
        copyText(n->hl, sizeof n->hl, hl);
        copyText(n->ll, sizeof n->ll, ll);
    }
    rule->accessType = wireType == WIRE_BACKUP ? ZQV_ACCESS_BACKUP : ZQV_ACCESS_ARCHIVE;
    rule->ruleNumber = id;
}

// Pointer and capacity are reset together, so that growRules can start again from a null pointer
// and no capacity is left without an array behind it.
void freeRules(ApiSessionState* state)
{
    if (state->rules) ZQ_FREE(state->rules);
    state->rules = nullptr;
    state->rulesRoom = 0;
}

// The state changes only once the memory is there. After a failure it still holds the earlier
// array and capacity, and the caller decides whether to free them.
bool growRules(ApiSessionState* state, uint16_t room)
{
    void* grown = ZQ_REALLOC(state->rules, size_t(room) * sizeof(ApiAccessRule));
    if (!grown) return false;
    state->rules = static_cast<ApiAccessRule*>(grown);
    state->rulesRoom = room;
    return true;
}

} // namespace

extern "C" int16_t zqvSetAccess(zqvHandle handle, uint32_t accessType, const ApiObjectName* objName,
                                const char* node, const char* owner)
{
    const char* call = "zqvSetAccess";
    int rc = apiTraceEntry("zqvSetAccess ENTRY: zqvHandle=%d accessType=%d objNameP: '%.100s%.100s%.100s', "
                           "node: '%s' owner: '%s'\n",
                           int(handle), int(accessType), objName ? objName->fs : "", objName ? objName->hl : "",
                           objName ? objName->ll : "", node ? node : "", owner ? owner : "");
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    Sess_o* s = nullptr;
    rc = apiEnterSignedOn(handle, EV_SET_ACCESS, &anchor, &s);
    if (rc != RC_OK) return apiExit(call, rc);
    if (!objName) return apiExit(call, RC_API_NULL_OBJNAME);
    // "*" stands for every file space and is not a path, so the check of the name's parts is left
    // out for it.
    if (std::strcmp(objName->fs, "*") != 0) {
        rc = checkDirDel(objName);
        if (rc != RC_OK) return apiExit(call, rc);
    }
    if (accessType != ZQV_ACCESS_BACKUP && accessType != ZQV_ACCESS_ARCHIVE)
        return apiExit(call, RC_API_ACCESS_BAD_RULE);
    const uint8_t wireType = accessType == ZQV_ACCESS_BACKUP ? WIRE_BACKUP : WIRE_ARCHIVE;
    // A rule for "root" is kept with the empty owner; the caller's text stays as it is.
    char ruleOwner[ZQV_OWNER_LEN];
    copyText(ruleOwner, sizeof ruleOwner, owner && std::strcmp(owner, "root") != 0 ? owner : "");
    if (!node || !node[0]) return apiExit(call, RC_API_ACCESS_BAD_RULE);

    ApiSessionState* state = anchor->state;
    fileSpec_t* spec = nullptr;
    std::string pattern;
    rc = ruleSpec(state, objName, &spec, &pattern);
    if (rc != RC_OK) return apiExit(call, rc);
    // The specification goes in by address, so the check may replace it; the code below uses and
    // frees whatever spec then points to. The pattern serves this check alone, while the rule
    // itself is defined from spec.
    int result = buValidateAccess(s, wireType, &spec, 0, pattern.c_str());
    TRACE(TR_API, "zqvSetAccess: buValidateAccess rc = %d\n", result);
    rc = validationCode(result, wireType);
    if (rc == RC_OK) {
        rc = cuAuthDef(s, wireType, node, ruleOwner, spec);
        if (rc != RC_OK) {
            TRACE(TR_API, "zqvSetAccess: cuAuthDef rc = %d\n", rc);
            TRACE(TR_API, "fs ='%s' hl='%s' ll='%s'\n", spec->fs, spec->hl, spec->ll);
            TRACE(TR_API, "node='%s' owner='%s'\n", node, ruleOwner);
        }
    }
    // Freed once for both outcomes, and only after the failure traces, which still read its
    // fields.
    fmDeleteFileSpec(spec);
    if (rc != RC_OK) return apiExit(call, rc);
    TRACE(TR_API, "zqvSetAccess: completed. \n");
    return apiExit(call, anFinishStateMachine(anchor));
}

extern "C" int16_t zqvQueryAccess(zqvHandle handle, ApiAccessRule** rulesOut, uint16_t* countOut)
{
    const char* call = "zqvQueryAccess";
    // Cleared before the first check that can fail, so an early error leaves the caller with no
    // rules instead of old values. The null test with its own code comes later, after the session
    // is known.
    if (countOut) *countOut = 0;
    if (rulesOut) *rulesOut = nullptr;
    int rc = apiTraceEntry("zqvQueryAccess ENTRY: zqvHandle=%d\n", int(handle));
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    Sess_o* s = nullptr;
    rc = apiEnterSignedOn(handle, EV_QUERY_ACCESS, &anchor, &s);
    if (rc != RC_OK) return apiExit(call, rc);
    if (!rulesOut || !countOut) return apiExit(call, RC_NULL_POINTER);
    ApiSessionState* state = anchor->state;
    // The array of the previous query is given up before anything is asked.
    freeRules(state);
    rc = cuAuthQry(s);
    if (rc != RC_OK) {
        TRACE(TR_API, "zqvQueryAccess: cuAuthQry rc = %d\n", rc);
        return apiExit(call, rc);
    }
    // One specification serves all replies: each reply fills it again, and fillRule copies the
    // texts out before the next one is read.
    fileSpec_t* spec = fmNewFileSpec("", "", "");
    // The server's answer is already on its way. Leaving without a flush would let the next call
    // read these rules as its own answer.
    if (!spec || !growRules(state, RULES_FIRST)) {
        if (spec) fmDeleteFileSpec(spec);
        cuFlushServerStream(s);
        return apiExit(call, RC_NO_MEMORY);
    }
    uint16_t count = 0;
    for (;;) {
        uint32_t id = 0;
        uint8_t wireType = 0;
        char node[CU_AUTH_NAME_LEN] = "", owner[CU_AUTH_NAME_LEN] = "";
        rc = cuGetAuthQryResp(s, &id, &wireType, node, owner, spec);
        if (rc != RC_OK) break;
        // The capacity is a 16-bit number, so growth stops before it could wrap: 65530 still grows
        // to 65535, but a full array of 65535 entries ends the query with RC_NO_MEMORY.
        if (count == state->rulesRoom &&
            (state->rulesRoom > UINT16_MAX - RULES_STEP || !growRules(state, uint16_t(state->rulesRoom + RULES_STEP)))) {
            freeRules(state);
            cuFlushServerStream(s);
            rc = RC_NO_MEMORY;
            break;
        }
        fillRule(state, &state->rules[count++], id, wireType, node, owner, spec);
    }
    fmDeleteFileSpec(spec);
    // RC_NO_MORE_DATA is the normal end, also for an answer without rules, which gives a count of
    // 0 and a non-null array. After another error the entries read so far stay with the session
    // and are not handed out.
    if (rc != RC_NO_MORE_DATA) {
        TRACE(TR_API, "zqvQueryAccess: cuAuthQryResp rc = %d\n", rc);
        // A verb that was not the end leaves the rest of the answer unread.
        if (rc == RC_INVALID_VERB) cuFlushServerStream(s);
        return apiExit(call, rc);
    }
    *rulesOut = state->rules;
    *countOut = count;
    return apiExit(call, anFinishStateMachine(anchor));
}

// Takes the ruleNumber that a query reported and leaves its validity to cuAuthDel. An array from
// an earlier query is not updated and still lists the deleted rule.
extern "C" int16_t zqvDeleteAccess(zqvHandle handle, uint32_t ruleNumber)
{
    const char* call = "zqvDeleteAccess";
    int rc = apiTraceEntry("zqvDeleteAccess ENTRY: zqvHandle=%d ruleNum=%d \n", int(handle), int(ruleNumber));
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    Sess_o* s = nullptr;
    rc = apiEnterSignedOn(handle, EV_DELETE_ACCESS, &anchor, &s);
    if (rc != RC_OK) return apiExit(call, rc);
    rc = cuAuthDel(s, ruleNumber);
    if (rc != RC_OK) {
        TRACE(TR_API, "zqvDeleteAccess: cuAuthDel rc = %d\n", rc);
        return apiExit(call, rc);
    }
    return apiExit(call, anFinishStateMachine(anchor));
}
