// zqvBindMC: the include-exclude rules and the policy set choose an
// object's management class and copy group; the binding record keeps them.
#include "api/apibind.h"
#include "api/apianchor.h"
#include "api/apiframe.h"
#include "api/apiname.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "filedesc/fioattrib.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "session/mcbind.h"
#include "session/policy.h"
#include "session/session.h"

#include <cstring>

namespace {

// Chooses an object's management class and remembers the choice for the session. zqvBindMC checks
// its arguments, lets the policy's rules pick a class, has apiBindCopyGroup take the group that
// fits the send type, and then fills both the session's record and the caller's key. The record is
// allocated at the first binding and reused until apiFreeBinding; its bound flag turns true only
// after the class and group are in place.
void copyName(char* dst, size_t room, const char* src)
{
    // At most room - 1 characters are taken, so the zero fits; a null source gives an empty name.
    size_t n = src ? strnlen(src, room - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

} // namespace

int apiBindCopyGroup(ApiBindRecord* rec, const pmMgmtClass* c, bool archive)
{
    const char* name = nullptr;
    const char* dest = nullptr;
    uint32_t number = 0;
    // A group counts only when it has a name, and a null class is treated as one without groups.
    if (archive && c && c->archCG && c->archCG->name) {
        name = c->archCG->name, dest = c->archCG->destination, number = c->archCG->number;
    } else if (!archive && c && c->backCG && c->backCG->name) {
        name = c->backCG->name, dest = c->backCG->destination, number = c->backCG->number;
    } else {
        return archive ? RC_NO_ARCHIVE_GROUP : RC_NO_BACKUP_GROUP;
    }
    rec->hasCopyGroup = true;
    rec->cgNumber = number;
    copyName(rec->cgName, sizeof rec->cgName, name);
    copyName(rec->destination, sizeof rec->destination, dest);
    return RC_OK;
}

void apiFreeBinding(ApiSessionState* state)
{
    if (!state->binding) return;
    ZQ_FREE(state->binding);
    // Makes a second call harmless and lets the next zqvBindMC allocate a new record.
    state->binding = nullptr;
}

extern "C" int16_t zqvBindMC(zqvHandle handle, const ApiObjectName* objName, uint32_t sendType, ApiMCBindKey* key)
{
    const char* call = "zqvBindMC";
    int rc = apiTraceEntry("zqvBindMC ENTRY: zqvHandle=%d, sendType: >%x< objectName: >%.100s%.100s%.100s<\n",
                           int(handle), unsigned(sendType), objName ? objName->fs : "", objName ? objName->hl : "",
                           objName ? objName->ll : "");
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    rc = apiEnter(handle, EV_BIND_MC, &anchor);
    if (rc != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    Sess_o* s = state->session;
    if (!s) return apiExit(call, RC_API_NO_SESSION);
    PolicyObject* policy = s->sessGetPolicy(s);
    if (!policy) return apiExit(call, RC_API_NO_POLICY);
    if (!objName) return apiExit(call, RC_API_NULL_OBJNAME);
    if (!key) return apiExit(call, RC_NULL_POINTER);
    if (key->version != ZQV_MCBINDKEY_VERSION) return apiExit(call, RC_BAD_RECORD_VERSION);
    rc = checkDirDel(objName);
    if (rc != RC_OK) return apiExit(call, rc);
    // Sized from the full widths of the three name fields together.
    char path[ZQV_FS_NAME_LEN + ZQV_HL_LEN + ZQV_LL_LEN];
    rc = getFullPath(path, sizeof path, objName);
    if (rc != RC_OK) return apiExit(call, rc);
    if (sendType > 3) return apiExit(call, RC_API_BAD_SEND_TYPE);
    // With the range checked above, 0 and 2 mean backup, 1 and 3 archive.
    const bool archive = apiIsArchiveSend(int(sendType));
    const int mode = archive ? BIND_OP_ARCHIVE : 0;
    if (objName->objType != ZQV_OBJ_FILE && objName->objType != ZQV_OBJ_DIRECTORY)
        return apiExit(call, RC_API_BAD_OBJ_TYPE);

    // Zeroed so that a class or flag the binding does not set reads as none. Files are matched by
    // their path; directories are bound without one.
    Attrib entry;
    std::memset(&entry, 0, sizeof entry);
    if (objName->objType == ZQV_OBJ_FILE) pbFileBind(policy, path, &entry, mode);
    else pbDirBind(policy, &entry, mode);
    const pmMgmtClass* c = entry.mcP;

    if (!state->binding) {
        state->binding = static_cast<ApiBindRecord*>(ZQ_MALLOC(sizeof(ApiBindRecord)));
        if (!state->binding) return apiExit(call, RC_NO_MEMORY);
    }
    // Whatever this binding gives, the previous one is over: a refused
    // binding leaves nothing that zqvSendObj could take for bound.
    ApiBindRecord* rec = state->binding;
    std::memset(rec, 0, sizeof *rec);
    // Exclusion refuses backups only: the same excluded file bound with send type 1 goes on to its
    // archive copy group.
    if (!archive && (entry.flags & BIND_STATE_MASK) == BIND_EXCLUDED) {
        TRACE(TR_API, "zqvBindMC: object is excluded.\n");
        return apiExit(call, RC_OBJECT_EXCLUDED);
    }
    rc = apiBindCopyGroup(rec, c, archive);
    // Past this point c is not null, since apiBindCopyGroup refuses a missing class; the lines
    // below depend on it.
    if (rc != RC_OK) return apiExit(call, rc);
    std::memcpy(&rec->name, objName, sizeof rec->name);
    rec->mcNumber = c->number;
    copyName(rec->mcName, sizeof rec->mcName, c->name);
    rec->includeFlags = entry.flags & BIND_STATE_MASK;
    rec->bound = true;

    // The key reports both groups whatever the send type: a backup binding to a class without an
    // archive group succeeds with archiveCgExists 0 and an empty name.
    copyName(key->mcName, sizeof key->mcName, c->name);
    key->backupCgExists = c->backCG && c->backCG->name ? 1 : 0;
    copyName(key->backupCgName, sizeof key->backupCgName, key->backupCgExists ? c->backCG->name : "");
    key->archiveCgExists = c->archCG && c->archCG->name ? 1 : 0;
    copyName(key->archiveCgName, sizeof key->archiveCgName, key->archiveCgExists ? c->archCG->name : "");
    rc = anFinishStateMachine(anchor);
    TRACE(TR_API, "zqvBindMC: ended successfully.mcName = %s\n", rec->mcName);
    return apiExit(call, rc);
}
