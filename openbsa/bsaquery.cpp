// BSAQueryObject and BSAGetNextQueryObject: an archive or backup query of
// the interface read one reply ahead, so that each object returned tells
// whether another follows.
#include "api/include/zqvapi.h"
#include "openbsa/bsaglobal.h"
#include "openbsa/bsaname.h"
#include "openbsa/bsapath.h"
#include "openbsa/bsarc.h"
#include "openbsa/bsareply.h"
#include "openbsa/include/zqvbsa.h"
#include "runtime/trace.h"

#include <cstdlib>
#include <cstring>

namespace {

// One reply of either kind, as the query's copy type says.
union Reply {
    ApiArchiveReply archive;
    ApiBackupReply  backup;
};

// Only the size of the kind in use is offered to the interface, not that of the whole union; it
// depends on queryCopyType being set first.
size_t replySize() { return xopenGbl.queryCopyType == BSA_COPY_ARCHIVE ? sizeof(ApiArchiveReply) : sizeof(ApiBackupReply); }

// The next reply into r; the interface's code, *got whether a record came.
int16_t nextReply(BSAHandle handle, Reply* r, bool* got)
{
    // Clearing removes the previous record, since callers use one Reply for successive reads; the
    // version must then be set again before the call.
    std::memset(r, 0, sizeof *r);
    if (xopenGbl.queryCopyType == BSA_COPY_ARCHIVE) r->archive.version = ZQV_ARCHREPLY_VERSION;
    else r->backup.version = ZQV_BACKREPLY_VERSION;
    DataBlk block = {ZQV_DATABLK_VERSION, uint32_t(replySize()), 0, reinterpret_cast<char*>(r)};
    // A good code alone is not enough: a record counts as received only when numBytes is also
    // non-zero, so a call that returns 0 with no bytes ends the query too.
    int16_t rc = zqvGetNextQObj(handle, &block);
    *got = (rc == 0 || rc == ZQV_RC_MORE_DATA) && block.numBytes != 0;
    return rc;
}

void fill(const Reply& r, ObjectDescriptor* result)
{
    if (xopenGbl.queryCopyType == BSA_COPY_ARCHIVE) fillArchiveResp(r.archive, result);
    else fillBackupResp(r.backup, result);
}

// Closes the query on both sides. With the look-ahead gone, the next BSAGetNextQueryObject answers
// BSA_RC_NO_MATCH without calling the interface. The result of zqvEndQuery is not used, so the
// caller's own code is what gets reported.
void endQuery(BSAHandle handle)
{
    zqvEndQuery(handle);
    bsaDropLookAhead();
    xopenGbl.flags &= uint16_t(~BSA_FL_QUERY);
}

// The query descriptor of the interface for query; 0 or the layer's refusal.
struct ApiQuery {
    // The archive and backup descriptors point at name, owner and descr in this same struct, so it
    // must not be copied or moved once built and has to live until zqvBeginQuery has been called.
    ApiObjectName       name;
    ApiArchiveQueryDesc archive;
    ApiBackupQueryDesc  backup;
    char                owner[ZQV_OWNER_LEN];
    char                descr[BSA_KEPT_DESC + 1];
};

// Fills only the descriptor that the copy type selects; the other stays zero. A refusal may leave
// out partly filled, and the caller then drops it before any interface call is made.
int16_t buildQuery(BSAHandle handle, const QueryDescriptor* q, uint8_t objType, ApiQuery* out)
{
    std::memset(out, 0, sizeof *out);
    if (std::strcmp(q->pathName, "/*") == 0) {
        std::snprintf(out->name.fs, sizeof out->name.fs, "%s", q->objectSpaceName);
        std::strcpy(out->name.hl, "*");
        std::strcpy(out->name.ll, "/*");
        out->name.objType = objType;
    } else {
        int split = bsaObjectName(handle, q->objectSpaceName, q->pathName, objType, &out->name);
        if (split != 0) return int16_t(split);
    }
    std::memcpy(out->owner, q->owner.appObjectOwner, sizeof out->owner);
    // The copy takes the whole field, which may lack a closing zero.
    out->owner[sizeof out->owner - 1] = '\0';
    if (q->copyType == BSA_COPY_ARCHIVE) {
        // bsaLen stops at BSA_KEPT_DESC + 1, which is enough to tell a description that is too
        // long without reading on. One of exactly BSA_KEPT_DESC characters passes, and the last
        // byte of descr is still zero from the memset.
        size_t n = bsaLen(q->desc, BSA_KEPT_DESC);
        if (n > BSA_KEPT_DESC) {
            TRACE(TR_API, "BSAQueryObject - description longer than Oryx max (%d). \n", BSA_KEPT_DESC);
            return BSA_RC_DESC_TOO_LONG;
        }
        std::memcpy(out->descr, q->desc, n);
        ApiArchiveQueryDesc& a = out->archive;
        a.version = ZQV_ARCHQUERY_VERSION;
        a.objName = &out->name;
        a.owner = out->owner;
        // The flag tells bsaQueryDate which end of the range it converts, because the value that
        // means "open" differs between lower and upper bounds.
        a.insDateLowerBound = bsaQueryDate(q->createTimeLowerBound, false);
        a.insDateUpperBound = bsaQueryDate(q->createTimeUpperBound, true);
        a.expDateLowerBound = bsaQueryDate(q->expireTimeLowerBound, false);
        a.expDateUpperBound = bsaQueryDate(q->expireTimeUpperBound, true);
        a.descr = out->descr;
        return BSA_RC_OK;
    }
    if (q->copyType == BSA_COPY_BACKUP) {
        // The date bounds and the description of the query are not looked at for backups; the
        // status is, which in turn archive queries ignore.
        ApiBackupQueryDesc& b = out->backup;
        switch (q->status) {
        case BSA_STATUS_ANY: b.objState = ZQV_STATE_ANY; break;
        case BSA_STATUS_ACTIVE: b.objState = ZQV_STATE_ACTIVE; break;
        case BSA_STATUS_INACTIVE: b.objState = ZQV_STATE_INACTIVE; break;
        default:
            TRLOG(TR_API, "BSAQueryObject invalid status (%d)\n", int(q->status));
            return BSA_RC_BAD_STATUS;
        }
        b.version = ZQV_BACKQUERY_VERSION;
        b.objName = &out->name;
        b.owner = out->owner;
        return BSA_RC_OK;
    }
    TRLOG(TR_API, "BSAQueryObject invalid copyType (%d)\n", int(q->copyType));
    return BSA_RC_BAD_COPY_TYPE;
}

} // namespace

// Checks the arguments, opens the query and reads two replies: the first goes to result, the
// second is kept as the look-ahead. The return code comes from the second read, so it tells
// whether the object in result is the last.
extern "C" int16_t BSAQueryObject(BSAHandle handle, const QueryDescriptor* query, ObjectDescriptor* result)
{
    TRACE(TR_API, "Call to BSAQueryObject\n");
    if (!query || !result) return BSA_RC_NULL_ARGUMENT;
    std::memset(result, 0, sizeof *result);
    // Happens before the checks, so even a refused call discards the rest of an earlier query's
    // results.
    bsaDropLookAhead();
    if (!bsaOwnerMatches(query->owner.bsaObjectOwner)) {
        TRLOG(TR_API, "BSAQueryObject - BSAObjectOwner(%.64s) doesn't match value for session(%s). \n",
              query->owner.bsaObjectOwner, xopenGbl.sessInfo.node);
        return BSA_RC_OWNER_MISMATCH;
    }
    // The length reported for a name that is too long is capped at BSA_MAX_OSNAME, as bsaLen reads
    // no further.
    size_t n = bsaLen(query->objectSpaceName, BSA_MAX_OSNAME - 1);
    if (n > BSA_MAX_OSNAME - 1) {
        TRACE(TR_API, "BSAQueryObject objectSpaceName too long (%d).\n", int(n));
        return BSA_RC_NAME_TOO_LONG;
    }
    n = bsaLen(query->pathName, BSA_MAX_PATHNAME - 1);
    if (n > BSA_MAX_PATHNAME - 1) {
        TRACE(TR_API, "BSAQueryObject pathName too long (%d)\n", int(n));
        return BSA_RC_NAME_TOO_LONG;
    }
    uint8_t objType;
    switch (query->objectType) {
    case BSA_OBJ_FILE: case BSA_OBJ_OTHER: objType = ZQV_OBJ_FILE; break;
    case BSA_OBJ_DIRECTORY: objType = ZQV_OBJ_DIRECTORY; break;
    // Unlike bsaStoreType, which stores this type as a file, a query keeps it as a wildcard.
    case BSA_OBJ_ANY: objType = ZQV_OBJ_ANY; break;
    default:
        TRLOG(TR_API, "BSAQueryObject invalid objectType (%d)\n", int(query->objectType));
        return BSA_RC_BAD_OBJECT_TYPE;
    }
    if (!(xopenGbl.flags & BSA_FL_TXN)) {
        TRACE(TR_API, "BSAQueryObject issued without BSABeginTxn\n");
        return BSA_RC_BAD_CALL_SEQUENCE;
    }
    // Stays on the stack until the return, which keeps the pointers inside it good for
    // zqvBeginQuery.
    ApiQuery q;
    int16_t rc = buildQuery(handle, query, objType, &q);
    if (rc != BSA_RC_OK) return rc;
    // Comes after all checks, so a refused query leaves the interface's earlier one open and its
    // flag set; the next accepted query ends it here.
    if (xopenGbl.flags & BSA_FL_QUERY) zqvEndQuery(handle);   // an earlier query left open
    // Must be set before the first nextReply, since the reply's version, its size and the choice
    // of fill function follow from it.
    xopenGbl.queryCopyType = query->copyType;
    xopenGbl.flags |= BSA_FL_QUERY;
    const bool archive = query->copyType == BSA_COPY_ARCHIVE;
    rc = zqvBeginQuery(handle, archive ? ZQV_QUERY_ARCHIVE : ZQV_QUERY_BACKUP,
                       archive ? static_cast<const void*>(&q.archive) : static_cast<const void*>(&q.backup));
    if (rc != 0) {
        TRACE(TR_API, "Call to zqvBeginQuery error rc = %d\n", int(rc));
        // The query never opened, so only the flag is taken back and zqvEndQuery is not called.
        xopenGbl.flags &= uint16_t(~BSA_FL_QUERY);
        return bsaRC(handle, rc);
    }
    Reply r;
    bool got = false;
    rc = nextReply(handle, &r, &got);
    // Nothing came at all, and result stays cleared.
    if (!got) {
        TRACE(TR_API, "Call to zqvGetNextQObj rc = %d\n", int(rc));
        endQuery(handle);
        return bsaRC(handle, rc);
    }
    // Has to come before the next read, which overwrites r.
    fill(r, result);
    rc = nextReply(handle, &r, &got);
    // The first object is already in result and stays valid here. When the interface answers 121,
    // the caller gets 18 together with that last object.
    if (!got) {
        TRACE(TR_API, "Call to look ahead zqvGetNextQObj rc = %d\n", int(rc));
        endQuery(handle);
        return bsaRC(handle, rc);
    }
    // The whole union is allocated, so the same buffer can take every later look-ahead of the
    // query.
    xopenGbl.lookAhead = std::malloc(sizeof r);
    if (!xopenGbl.lookAhead) {
        TRACE(TR_API, "BSAQueryObject no memory for look ahead buffer\n");
        endQuery(handle);
        return BSA_RC_NO_RESOURCES;
    }
    std::memcpy(xopenGbl.lookAhead, &r, sizeof r);
    return bsaRC(handle, rc);
}

// Hands out the stored look-ahead and then reads its successor, staying one record ahead of the
// caller. For objects A, B and C, BSAQueryObject returns A and keeps B; the first call here
// returns B and keeps C; the second returns C with the end code.
extern "C" int16_t BSAGetNextQueryObject(BSAHandle handle, ObjectDescriptor* result)
{
    TRACE(TR_API, "Call to BSAGetNextQueryObject\n");
    if (!result) return BSA_RC_NULL_ARGUMENT;
    std::memset(result, 0, sizeof *result);
    // Null before any query and after endQuery, so calls past the last object end here.
    if (!xopenGbl.lookAhead) return BSA_RC_NO_MATCH;
    // Must precede the read below: on its failure endQuery frees this record.
    fill(*static_cast<const Reply*>(xopenGbl.lookAhead), result);
    Reply r;
    bool got = false;
    int16_t rc = nextReply(handle, &r, &got);
    if (!got) {
        TRACE(TR_API, "Call to zqvGetNextQObj rc = %d\n", int(rc));
        endQuery(handle);
        return bsaRC(handle, rc);
    }
    std::memcpy(xopenGbl.lookAhead, &r, sizeof r);
    return bsaRC(handle, rc);
}
