// BSADeleteObject, archived copies deleted by id or by name; and
// BSAMarkObjectInactive, the active backups of a name deactivated in a
// transaction of their own.
#include "api/include/zqvapi.h"
#include "openbsa/bsaglobal.h"
#include "openbsa/bsaname.h"
#include "openbsa/bsarc.h"
#include "openbsa/include/zqvbsa.h"
#include "runtime/trace.h"

#include <cstdlib>
#include <cstring>

namespace {

// The ids of the archived copies of one name.
struct IdList {
    // Owned by the list: grown by append, released by freeList, null while the list is empty.
    zqvUint64* ids = nullptr;
    size_t     count = 0;
    // Places allocated in ids; count never exceeds it.
    size_t     room = 0;
};

// Appends id; false when memory runs out.
bool append(IdList* list, zqvUint64 id)
{
    if (list->count == list->room) {
        // Room goes 16, 32, 64 and so on, so the 17th id makes it 32.
        size_t room = list->room ? list->room * 2 : 16;
        // Kept apart from list->ids until it is known to be good: when realloc fails the old block
        // still exists, and the list must still point to it for freeList.
        void* grown = std::realloc(list->ids, room * sizeof *list->ids);
        if (!grown) return false;
        list->ids = static_cast<zqvUint64*>(grown);
        list->room = room;
    }
    list->ids[list->count++] = id;
    return true;
}

bool hasWildcard(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

// The name's two parts checked for length and wildcards; 0 or the refusal.
int16_t checkName(const BsaObjectName* name, const char* call)
{
    size_t n = bsaLen(name->objectSpaceName, BSA_MAX_OSNAME - 1);
    if (n > BSA_MAX_OSNAME - 1) {
        TRACE(TR_API, "%s objectSpaceName too long (%d)\n", call, int(n));
        return BSA_RC_NAME_TOO_LONG;
    }
    n = bsaLen(name->pathName, BSA_MAX_PATHNAME - 1);
    if (n > BSA_MAX_PATHNAME - 1) {
        TRACE(TR_API, "%s pathName too long (%d)\n", call, int(n));
        return BSA_RC_NAME_TOO_LONG;
    }
    // Both functions act on a single name, and a pattern in either part could make the queries
    // that follow match other objects.
    if (hasWildcard(name->objectSpaceName) || hasWildcard(name->pathName)) {
        TRACE(TR_API, "%s objName contains a wildcard.\n", call);
        return BSA_RC_NAME_NOT_USABLE;
    }
    return BSA_RC_OK;
}

// Joins the interface's transaction when BSACreateObject or an earlier delete has opened one.
// Unlike the start in BSACreateObject it registers no file space.
int16_t beginApiTxn(BSAHandle handle)
{
    if (xopenGbl.flags & BSA_FL_API_TXN) return 0;
    int16_t rc = zqvBeginTxn(handle);
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvBeginTxn error rc = %d\n", int(rc));
        return rc;
    }
    xopenGbl.flags |= BSA_FL_API_TXN;
    return 0;
}

// The ids of every archived copy of name owned by the session's owner
// into *list; the interface's code (0 when the list is complete).
int16_t buildList(BSAHandle handle, const ApiObjectName* name, IdList* list)
{
    ApiArchiveQueryDesc q;
    std::memset(&q, 0, sizeof q);
    q.version = ZQV_ARCHQUERY_VERSION;
    q.objName = name;
    q.owner = xopenGbl.sessInfo.owner;
    // With the other bounds left zero and the upper years at the top of 16 bits, no copy is left
    // out for its insertion or expiry date; the description below matches any text.
    q.insDateUpperBound.year = 65535;
    q.expDateUpperBound.year = 65535;
    q.descr = "*";
    int16_t rc = zqvBeginQuery(handle, ZQV_QUERY_ARCHIVE, &q);
    if (rc != 0) {
        TRACE(TR_API, "DeleteObject, zqvBeginQuery rc = %d\n", int(rc));
        return rc;
    }
    ApiArchiveReply reply;
    for (;;) {
        // Cleared and given its version for each call, so nothing of the previous copy stays in
        // the reply.
        std::memset(&reply, 0, sizeof reply);
        reply.version = ZQV_ARCHREPLY_VERSION;
        DataBlk block = {ZQV_DATABLK_VERSION, sizeof reply, 0, reinterpret_cast<char*>(&reply)};
        rc = zqvGetNextQObj(handle, &block);
        if (rc != ZQV_RC_MORE_DATA) break;
        if (!append(list, reply.objId)) {
            // Written as an interface code, so that it takes the failure path below like any other
            // and the query is still ended.
            rc = ZQV_RC_NO_MEMORY;
            break;
        }
    }
    // This code is the regular end of the answers, and the result is then that of zqvEndQuery.
    // After any other code the query is ended as well, but the first code is kept.
    if (rc == ZQV_RC_NO_MORE_DATA) {
        rc = zqvEndQuery(handle);
        if (rc != 0) TRACE(TR_API, "DeleteObject, zqvEndQuery rc = %d\n", int(rc));
        return rc;
    }
    TRACE(TR_API, "DeleteObject, zqvGetNextQObj rc = %d\n", int(rc));
    zqvEndQuery(handle);
    return rc;
}

void freeList(IdList* list)
{
    // free takes null, and the reset makes a second call harmless.
    std::free(list->ids);
    *list = IdList();
}

} // namespace

extern "C" int16_t BSADeleteObject(BSAHandle handle, uint32_t copyType, const BsaObjectName* name,
                                   const BSAUInt64* copyId)
{
    TRACE(TR_API, "Call to BSADeleteObject\n");
    // Backups are refused here; BSAMarkObjectInactive deals with those.
    if (copyType != BSA_COPY_ARCHIVE) {
        TRLOG(TR_API, "BSADeleteObject invalid copyType %d\n", int(copyType));
        return BSA_RC_BAD_COPY_TYPE;
    }
    if (!(xopenGbl.flags & BSA_FL_TXN)) {
        TRACE(TR_API, "BSADeleteObject issued without BSABeginTxn\n");
        return BSA_RC_BAD_CALL_SEQUENCE;
    }
    IdList list;
    if (copyId) {
        // Given an id, the function never looks at name, and the list holds that one id. If append
        // fails nothing was allocated, so there is nothing to free.
        if (!append(&list, {copyId->hi, copyId->lo})) return BSA_RC_NO_RESOURCES;
    } else {
        if (!name) return BSA_RC_NULL_ARGUMENT;
        // Deleting by name asks the server first, which cannot be done in a
        // transaction: objects created in this one would be committed
        // whatever the caller votes later.
        if (xopenGbl.flags & BSA_FL_API_TXN) {
            TRACE(TR_API, "BSADeleteObject by name inside an open transaction\n");
            return BSA_RC_BAD_CALL_SEQUENCE;
        }
        int16_t refused = checkName(name, "BSADeleteObject");
        if (refused != BSA_RC_OK) return refused;
        ApiObjectName apiName;
        // The search by name covers objects of the file type only.
        int split = bsaObjectName(handle, name->objectSpaceName, name->pathName, ZQV_OBJ_FILE, &apiName);
        if (split != 0) return int16_t(split);
        // Nothing is deleted from an incomplete list: ids gathered before the failure are freed,
        // and the caller gets one code whatever the interface said.
        if (buildList(handle, &apiName, &list) != 0) {
            freeList(&list);
            return BSA_RC_DELETE_LIST_FAILED;
        }
    }
    // Comes after the query has ended. The transaction stays open on return, so the deletes depend
    // on how it is ended later.
    int16_t rc = beginApiTxn(handle);
    if (rc != 0) {
        freeList(&list);
        return bsaRC(handle, rc);
    }
    // Every copy is tried; the first failure is the result.
    int16_t result = 0;
    for (size_t i = 0; i < list.count; ++i) {
        ApiDeleteInfo info;
        std::memset(&info, 0, sizeof info);
        info.archive.version = ZQV_DELINFO_VERSION;
        info.archive.objId = list.ids[i];
        rc = zqvDeleteObj(handle, ZQV_DELETE_ARCHIVE, info);
        if (rc != 0) {
            TRACE(TR_API, "Call to zqvDeleteObj error rc = %d\n", int(rc));
            // With codes 0, 7 and 9 from three copies the result is 7.
            if (result == 0) result = rc;
        }
    }
    freeList(&list);
    return bsaRC(handle, result);
}

namespace {

// The active versions of a name: at most one per object type.
constexpr int MAX_ACTIVE = 2;
// What a delete needs besides the name to pick out one active backup.
struct Active {
    uint8_t  objType;
    uint32_t copyGroup;
};

} // namespace

extern "C" int16_t BSAMarkObjectInactive(BSAHandle handle, const BsaObjectName* name)
{
    TRACE(TR_API, "Call to BSAMarkObjectInactive\n");
    if (!(xopenGbl.flags & BSA_FL_TXN)) {
        TRACE(TR_API, "BSAMarkObjectInactive issued without BSABeginTxn\n");
        return BSA_RC_BAD_CALL_SEQUENCE;
    }
    if (!name) return BSA_RC_NULL_ARGUMENT;
    int16_t refused = checkName(name, "BSAMarkObjectInactive");
    if (refused != BSA_RC_OK) return refused;
    ApiObjectName apiName;
    // Any type, so that one query finds the active version of each type the name has.
    int split = bsaObjectName(handle, name->objectSpaceName, name->pathName, ZQV_OBJ_ANY, &apiName);
    if (split != 0) return int16_t(split);

    ApiBackupQueryDesc q;
    std::memset(&q, 0, sizeof q);
    q.version = ZQV_BACKQUERY_VERSION;
    q.objName = &apiName;
    q.owner = xopenGbl.sessInfo.owner;
    q.objState = ZQV_STATE_ACTIVE;
    int16_t rc = zqvBeginQuery(handle, ZQV_QUERY_BACKUP, &q);
    Active active[MAX_ACTIVE];
    int found = 0;
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvBeginQuery for Backup error rc = %d\n", int(rc));
    } else {
        ApiBackupReply reply;
        do {
            std::memset(&reply, 0, sizeof reply);
            reply.version = ZQV_BACKREPLY_VERSION;
            DataBlk block = {ZQV_DATABLK_VERSION, sizeof reply, 0, reinterpret_cast<char*>(&reply)};
            rc = zqvGetNextQObj(handle, &block);
            // The last reply may come together with the no-more-data code, so that code is
            // accepted too, and numBytes tells whether a record is there. The bound on found keeps
            // the array from overflowing.
            if ((rc == ZQV_RC_MORE_DATA || rc == ZQV_RC_NO_MORE_DATA) && block.numBytes && found < MAX_ACTIVE)
                active[found++] = {reply.objName.objType, reply.copyGroup};
        } while (rc == ZQV_RC_MORE_DATA);
    }
    // A query that failed to begin arrives here as well, its code not being the regular end. No
    // match and an unknown file space both tell the caller that the name is not usable.
    if (rc != ZQV_RC_NO_MORE_DATA) {
        TRACE(TR_API, "Call to zqvGetNextQObj for Backup error rc = %d\n", int(rc));
        int16_t out = rc == ZQV_RC_NO_MATCH || rc == ZQV_RC_FS_UNKNOWN ? int16_t(BSA_RC_NAME_NOT_USABLE) : bsaRC(handle, rc);
        zqvEndQuery(handle);
        return out;
    }
    // The query has to be closed before the transaction begins, as the server cannot be asked
    // inside one.
    zqvEndQuery(handle);
    rc = beginApiTxn(handle);
    if (rc != 0) return bsaRC(handle, rc);
    int16_t failed = 0;
    for (int i = 0; i < found; ++i) {
        // Takes the concrete type found, as the any type served only for the search. info points
        // to this copy, which must live until zqvDeleteObj returns.
        ApiObjectName version = apiName;
        version.objType = active[i].objType;
        ApiDeleteInfo info;
        std::memset(&info, 0, sizeof info);
        info.backup.version = ZQV_DELINFO_VERSION;
        info.backup.objName = &version;
        info.backup.copyGroup = active[i].copyGroup;
        rc = zqvDeleteObj(handle, ZQV_DELETE_BACKUP, info);
        if (rc != 0) {
            TRACE(TR_API, "Call to zqvDeleteObj error rc = %d\n", int(rc));
            // The loop goes on after a failure; the first code is kept and returned if the commit
            // succeeds.
            if (failed == 0) failed = rc;
        }
    }
    // The commit decides: a server that aborts has deactivated nothing.
    uint16_t reason = 0;
    rc = zqvEndTxn(handle, ZQV_VOTE_COMMIT, &reason);
    // Cleared whatever the outcome, so the next create or delete begins a new transaction.
    // BSA_FL_TXN stays set, the caller's own transaction being still open.
    xopenGbl.flags &= uint16_t(~BSA_FL_API_TXN);
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvEndTxn error rc = %d\n", int(rc));
        // For an abort the server's reason is passed on, as it says more than the bare aborted
        // code.
        return bsaRC(handle, rc == ZQV_RC_TXN_ABORTED ? int16_t(reason) : rc);
    }
    return bsaRC(handle, failed);
}
