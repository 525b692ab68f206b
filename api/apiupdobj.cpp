// zqvUpdateObj: the stored attributes of a backed-up or archived object
// changed without sending its data: a query finds the object, then a
// transaction of its own binds the name and sends the update verb.
#include "api/apianchor.h"
#include "api/apibind.h"
#include "api/apiframe.h"
#include "api/apiname.h"
#include "api/apisend.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "filedesc/filespec.h"
#include "filespace/corrstab.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/session.h"

#include <cstring>

namespace {

// Changes stored attributes by chaining the interface's own calls: a query, a transaction, a bind,
// the update verb and a commit. The query runs to its end first, because the state table has no
// row for a query inside a transaction. It supplies the archived copy's id and, if the caller gave
// none, the size estimate. Once the transaction is open, a failing step goes through abortWith so
// that the session is not left inside it.
constexpr uint16_t BACKUP_ACTIONS = ZQV_UPDATE_OWNER | ZQV_UPDATE_OBJINFO;
// Only archived objects take a new description. An update of a backup that asks for nothing but
// ZQV_UPDATE_DESCR is therefore refused as having no action.
constexpr uint16_t ARCHIVE_ACTIONS = BACKUP_ACTIONS | ZQV_UPDATE_DESCR;

// What the query found: the size estimate into the caller's attributes
// while they have none, and the id of the last archived copy.
struct Found {
    bool      any = false;
    zqvUint64 id = {0, 0};
};

int findObject(zqvHandle handle, bool archive, const ApiObjectName* name, ApiObjectAttributes* attr, Found* found)
{
    ApiObjectName copy = *name;
    int rc;
    if (archive) {
        ApiArchiveQueryDesc d;
        std::memset(&d, 0, sizeof d);
        d.version = ZQV_ARCHQUERY_VERSION;
        d.objName = &copy;
        d.owner = "";
        // The lower bounds stay zero from the memset and the upper years are at the top of their
        // 16-bit range, so dates do not narrow the search.
        d.insDateUpperBound.year = 65535;
        d.expDateUpperBound.year = 65535;
        d.descr = "*";
        rc = zqvBeginQuery(handle, ZQV_QUERY_ARCHIVE, &d);
    } else {
        ApiBackupQueryDesc d;
        std::memset(&d, 0, sizeof d);
        d.version = 2;
        d.objName = &copy;
        d.owner = "";
        // Only the active backup copy is looked for; inactive ones are not considered.
        d.objState = ZQV_STATE_ACTIVE;
        rc = zqvBeginQuery(handle, ZQV_QUERY_BACKUP, &d);
    }
    if (rc != RC_OK) return rc;
    union {
        ApiArchiveReply archive;
        ApiBackupReply  backup;
    } reply;
    for (;;) {
        // The reply is cleared in each round, which also wipes the version, so that is set again
        // before the next call.
        std::memset(&reply, 0, sizeof reply);
        reply.archive.version = 2;
        reply.backup.version = 2;
        DataBlk d = {ZQV_DATABLK_VERSION, archive ? uint32_t(sizeof reply.archive) : uint32_t(sizeof reply.backup), 0,
                     reinterpret_cast<char*>(&reply)};
        rc = zqvGetNextQObj(handle, &d);
        if (rc != RC_MORE_DATA) break;
        const zqvUint64& size = archive ? reply.archive.sizeEstimate : reply.backup.sizeEstimate;
        // The first size that is not zero stays, while the id below is replaced in each round.
        // With archived copies of sizes 10 and 20, the caller's estimate becomes 10 and the id is
        // that of the second copy.
        if (attr->sizeEst.hi == 0 && attr->sizeEst.lo == 0) attr->sizeEst = size;
        found->any = true;
        if (archive) found->id = reply.archive.objId;
    }
    if (rc != RC_NO_MORE_DATA) {
        // The query is closed so that the session leaves the query state, but the caller gets the
        // error that stopped the loop.
        zqvEndQuery(handle);
        return rc;
    }
    return zqvEndQuery(handle);
}

// The attribute block of the caller's object information and size.
uint8_t* attribBlock(const ApiObjectAttributes* attr, uint16_t* length)
{
    auto* block = static_cast<uint8_t*>(ZQ_MALLOC(20u + attr->objInfoLen));
    if (!block) return nullptr;
    // Writes the fixed part and returns its size in length, which is where the object information
    // is then appended. The caller frees the block with ZQ_FREE.
    ApiAttribToNet(block, attr->objInfoLen, attr->sizeEst.hi, attr->sizeEst.lo, length);
    if (attr->objInfoLen) std::memcpy(block + *length, attr->objInfo, attr->objInfoLen);
    *length = uint16_t(*length + attr->objInfoLen);
    return block;
}

int sendUpdate(ApiSessionState* state, bool archive, const char* descr, const ApiObjectName* name,
               const ApiObjectAttributes* attr, uint16_t actions, const zqvUint64& id)
{
    Sess_o* s = state->session;
    uint16_t length = 0;
    // Only what the actions select goes out; the rest stays as stored.
    uint8_t* block = nullptr;
    // The size estimate travels in the same block, so it is sent only when object information is
    // selected.
    if (actions & ZQV_UPDATE_OBJINFO) {
        block = attribBlock(attr, &length);
        if (!block) return RC_NO_MEMORY;
    }
    int rc;
    if (archive) {
        // An archived copy is addressed by the id from the query, and a null description is passed
        // when that action is not selected.
        rc = cuArchUpd(s, id.hi, id.lo, (actions & ZQV_UPDATE_DESCR) ? descr : nullptr, block, length, nullptr,
                       actions);
    } else {
        corrSEntry* fs = state->fsTable ? state->fsTable->ctFindItem(state->fsTable, 0, name->fs) : nullptr;
        fileSpec_t* spec = fs ? apiNewFileSpec(name, state->fsTable->ctGetfsID(state->fsTable, fs)) : nullptr;
        // A backup is addressed by file space and name instead of by id, so the file space must be
        // in the session's table. No entry gives RC_API_FS_NOT_REGISTERED; an entry without a file
        // specification means memory ran out.
        rc = !fs ? int(RC_API_FS_NOT_REGISTERED) : !spec ? int(RC_NO_MEMORY) : RC_OK;
        if (rc == RC_OK) rc = cuBackUpd(s, spec, name->objType, state->binding->cgNumber, nullptr, block, length, actions);
        if (spec) fmDeleteFileSpec(spec);
    }
    if (block) ZQ_FREE(block);
    if (rc == RC_OK) {
        TRACE(TR_API, "zqvUpdateObj: object = %s %s %s. type = %s\n", name->fs, name->hl, name->ll,
              archive ? "Archive" : "Backup");
        TRACE(TR_API, "zqvUpdateObj: owner =%s, objInfoLen =%u sizeEst = %u %u\n", attr->owner,
              unsigned(attr->objInfoLen), attr->sizeEst.hi, attr->sizeEst.lo);
    }
    return rc;
}

// Returns the code it was given and ignores that of zqvEndTxn, which reports RC_TXN_ABORTED for an
// abort that worked and would hide the real cause.
int abortWith(zqvHandle handle, int rc)
{
    uint16_t reason = 0;
    zqvEndTxn(handle, ZQV_VOTE_ABORT, &reason);
    return rc;
}

} // namespace

extern "C" int16_t zqvUpdateObj(zqvHandle handle, int sendType, const void* sendBuff, const ApiObjectName* objName,
                                ApiObjectAttributes* objAttr, uint16_t objUpdAct)
{
    const char* call = "zqvUpdateObj";
    const bool archive = apiIsArchiveSend(sendType);
    const char* descr = archive ? static_cast<const char*>(sendBuff) : nullptr;
    int rc = apiTraceEntry("zqvUpdateObj ENTRY:zqvHandle=%d, objUpdAct: 0x%x,sendType: '%d' object: '%.100s%.100s%.100s'"
                           " type: '%s' descr:'%.100s'\n",
                           int(handle), unsigned(objUpdAct), sendType, objName ? objName->fs : "",
                           objName ? objName->hl : "", objName ? objName->ll : "", archive ? "Archive" : "Backup",
                           descr ? descr : "");
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    if ((rc = anFindAnchor(handle, &anchor)) != RC_OK) return apiExit(call, rc);
    // The name must be exact: a pattern could find another object's copy.
    if ((rc = ParmSyntaxCheck(objName, objAttr, nullptr, sendType, nullptr)) != RC_OK) return apiExit(call, rc);
    // Looks at no more than one character past the limit, so a description of exactly
    // ZQV_DESCR_MAX characters is accepted and an endless one is not read through.
    if (descr && strnlen(descr, ZQV_DESCR_MAX + 1) > ZQV_DESCR_MAX) return apiExit(call, RC_API_DESCR_TOO_LONG);
    // One permitted action is enough; others given with it do not cause a refusal.
    if (!(objUpdAct & (archive ? ARCHIVE_ACTIONS : BACKUP_ACTIONS))) return apiExit(call, RC_API_NO_UPDATE_ACTION);
    ApiSessionState* state = anchor->state;
    if (!state->session) return apiExit(call, RC_API_NO_SESSION);

    Found found;
    // May write the size estimate into the caller's objAttr, which keeps it after the call.
    if ((rc = findObject(handle, archive, objName, objAttr, &found)) != RC_OK) return apiExit(call, rc);
    // No archived copy: there is no id to update.
    if (archive && !found.any) return apiExit(call, RC_ABORT_NO_MATCH);
    if ((rc = zqvBeginTxn(handle)) != RC_OK) return apiExit(call, rc);
    ApiMCBindKey key;
    std::memset(&key, 0, sizeof key);
    key.version = ZQV_MCBINDKEY_VERSION;
    // Must come before the update event: from state 11 the bind leads to 12, the only state with a
    // row for EV_UPDATE_OBJ. It also provides the binding whose cgNumber the backup update sends.
    rc = zqvBindMC(handle, objName, archive ? ZQV_SEND_ARCHIVE : ZQV_SEND_BACKUP, &key);
    if (rc != RC_OK) return apiExit(call, abortWith(handle, rc));
    if ((rc = anRunStateMachine(anchor, EV_UPDATE_OBJ)) != RC_OK) return apiExit(call, abortWith(handle, rc));
    rc = sendUpdate(state, archive, descr, objName, objAttr, objUpdAct, found.id);
    // Commits the state only after the verb succeeded. It leads from 12 back to 12, where
    // zqvEndTxn accepts either vote.
    if (rc == RC_OK) rc = anFinishStateMachine(anchor);
    if (rc != RC_OK) return apiExit(call, abortWith(handle, rc));
    uint16_t reason = 0;
    // The update counts only once this commit succeeds; if the server votes against it, the caller
    // gets RC_TXN_ABORTED.
    return apiExit(call, zqvEndTxn(handle, ZQV_VOTE_COMMIT, &reason));
}
