// Archive, backup and active-backup queries: the descriptor made into the
// query verb with the node and owner rules, and each reply read into the
// caller's record of version 1 or 2.
#include "api/apiobjquery.h"
#include "api/apianchor.h"
#include "api/apidate.h"
#include "api/apiname.h"
#include "api/apiquery.h"
#include "api/apisend.h"
#include "filespace/corrstab.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/cuobjname.h"
#include "session/cuqryresp.h"
#include "session/cutxn.h"
#include "session/policy.h"
#include "session/session.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// Turns a caller's query descriptor into a server verb, and later each server reply into the
// caller's record. beginQueryObjects checks the descriptor's version and hands it to one of three
// begin functions, which validate it, open a transaction and send the verb. getNextObject checks
// the caller's buffer, reads one reply and fills the layout that type and version select. This
// struct hangs from the session's query info and carries the file space and object type of an
// active-backup query from its begin to its replies. So a begin must have succeeded before
// getNextObject is called.
struct ApiObjQuery {
    char    fs[ZQV_FS_NAME_LEN];   // the active query's file space
    uint8_t objType;               // and object type
};

namespace {

constexpr uint8_t QRY_FLAG = 2;

// The begin functions refuse other types with RC_API_BAD_OBJ_TYPE before a transaction is opened.
bool typeKnown(uint8_t t) { return t == ZQV_OBJ_FILE || t == ZQV_OBJ_DIRECTORY || t == ZQV_OBJ_ANY; }

// Cuts the text to outSize - 1 characters and terminates it; a null text gives an empty string.
// Callers rely on that to clear fields in a reused buffer.
void copyText(char* out, size_t outSize, const char* text) { std::snprintf(out, outSize, "%s", text ? text : ""); }

// Looks up by name, with id 0; fillCommon does the reverse, with an id and a null name. A missing
// table and an unknown file space both give null, which the begin functions answer with
// RC_NO_DELIMITER.
corrSEntry* fsEntry(ApiSessionState* state, const char* fs)
{
    return state->fsTable ? state->fsTable->ctFindItem(state->fsTable, 0, fs) : nullptr;
}

// The node asked for: FROMNODE when set, else the session's.
const char* queryNode(Sess_o* s)
{
    clientOptions* o = s->sessGetOptions(s);
    return o->fromNode[0] ? o->fromNode : s->sessGetString(s, SI_NODE_NAME);
}

// The owner asked for: the descriptor's, else the session's; FROMOWNER
// replaces either, and "root" asks with the empty owner.
void queryOwner(Sess_o* s, const char* given, char* out, size_t outSize)
{
    clientOptions* o = s->sessGetOptions(s);
    const char* owner = given && given[0] ? given : s->sessGetString(s, SI_OWNER);
    // Runs last so that it wins over both other sources: with "anna" in the descriptor, a
    // FROMOWNER of "bob" asks for "bob" and one of "root" asks for "".
    if (o->fromOwner[0]) owner = std::strcmp(o->fromOwner, "root") == 0 ? "" : o->fromOwner;
    copyText(out, outSize, owner);
}

// What an archive or backup query asks for: the specification of the name
// with its file space's id, the owner and the node.
struct Target {
    // Owned by the begin function once commonSteps has returned 0; it frees the specification
    // after the verb call, whatever that call returned.
    fileSpec_t* spec;
    char        owner[ZQV_OWNER_LEN];
    // Borrowed from the options or the session, unlike owner, which is a copy. It must not be
    // freed here.
    const char* node;
};

// The delimiter check, the file space from the table, owner and node, then
// the transaction the query runs in: 0 (t->spec then the caller's), 124,
// 102, the check's code or the verb's.
int commonSteps(ApiSessionState* state, const ApiObjectName* name, const char* givenOwner, const char* who,
                Target* t)
{
    // The name check and the lookup come before the specification is allocated, so their early
    // returns have nothing to release.
    int rc = checkDirDel(name);
    if (rc != RC_OK) return rc;
    corrSEntry* entry = fsEntry(state, name->fs);
    if (!entry) return RC_NO_DELIMITER;
    // fsTable can't be null here, because fsEntry returns an entry only when there is a table.
    t->spec = apiNewFileSpec(name, state->fsTable->ctGetfsID(state->fsTable, entry));
    if (!t->spec) return RC_NO_MEMORY;
    Sess_o* s = state->session;
    queryOwner(s, givenOwner, t->owner, sizeof t->owner);
    t->node = queryNode(s);
    TRACE(TR_API, "%s: node name used = >%s< owner = >%s<\n", who, t->node, t->owner);
    rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        // The callers return at once on a nonzero code without looking at the target, so the
        // specification has to be released here.
        fmDeleteFileSpec(t->spec);
        t->spec = nullptr;
    }
    return rc;
}

int beginArchive(ApiSessionState* state, const ApiArchiveQueryDesc* d)
{
    if (!d->objName) return RC_API_NULL_OBJNAME;
    if (!typeKnown(d->objName->objType)) return RC_API_BAD_OBJ_TYPE;
    nfDate dates[4];
    // The order is lower, upper, lower, upper, so an even index is a lower bound. The bounds array
    // passed to cuArchQry keeps the same order.
    const ZqvDate* given[4] = {&d->insDateLowerBound, &d->insDateUpperBound, &d->expDateLowerBound,
                               &d->expDateUpperBound};
    for (int i = 0; i < 4; ++i) {
        const bool lower = i % 2 == 0;
        // Each open-end mark counts only on its own side: year 0 opens a lower bound and year
        // 65535 an upper one. Year 0 in an upper bound is converted like any other date.
        if (lower && given[i]->year == 0) dateSetMinusInfinite(&dates[i]);
        else if (!lower && given[i]->year == 65535) dateSetPlusInfinite(&dates[i]);
        else ZqvDate2Date(&dates[i], given[i]);
    }
    Target t;
    int rc = commonSteps(state, d->objName, d->owner, "BeginQueryArchive", &t);
    if (rc != RC_OK) return rc;
    const nfDate* bounds[4] = {&dates[0], &dates[1], &dates[2], &dates[3]};
    // A null or empty description is sent as "*", so that the verb always gets a pattern.
    rc = cuArchQry(state->session, t.node, t.spec, d->objName->objType, 0, 0, t.owner, QRY_FLAG, bounds,
                   d->descr && d->descr[0] ? d->descr : "*");
    fmDeleteFileSpec(t.spec);
    return rc;
}

int beginBackup(ApiSessionState* state, const ApiBackupQueryDesc* d)
{
    if (!d->objName) return RC_API_NULL_OBJNAME;
    if (d->objState != ZQV_STATE_ACTIVE && d->objState != ZQV_STATE_INACTIVE && d->objState != ZQV_STATE_ANY)
        return RC_API_BAD_OBJ_STATE;
    if (!typeKnown(d->objName->objType)) return RC_API_BAD_OBJ_TYPE;
    // A point in time of a later year than this one counts as none.
    nfDate pit;
    // Minus infinity stands for "no point in time" and remains unless the test below accepts the
    // caller's date.
    dateSetMinusInfinite(&pit);
    // The version is tested first so that pitDate is not read from a version 1 descriptor.
    if (d->version >= 2 && d->pitDate.year != 0) {
        time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        // tm_year counts from 1900, so 124 means 2024. In that year a date in 2025 is dropped,
        // while a later month of 2024 is still converted, since only years are compared.
        if (d->pitDate.year <= local.tm_year + 1900) ZqvDate2Date(&pit, &d->pitDate);
    }
    Target t;
    int rc = commonSteps(state, d->objName, d->owner, "BeginQueryBackup", &t);
    if (rc != RC_OK) return rc;
    rc = cuBackQry(state->session, t.node, t.spec, d->objName->objType, 0, 0, t.owner, d->objState, QRY_FLAG, &pit);
    fmDeleteFileSpec(t.spec);
    return rc;
}

// Goes without commonSteps, because this verb takes neither specification, node nor owner. It asks
// by file space id and object type alone: hl and ll are checked but not sent. A session that has
// an owner is refused before the descriptor is looked at.
int beginActive(ApiSessionState* state, ApiObjQuery* q, const ApiActiveBackupQueryDesc* d)
{
    Sess_o* s = state->session;
    const char* sessionOwner = s->sessGetString(s, SI_OWNER);
    if (sessionOwner && sessionOwner[0]) return RC_NO_PASSWORD_AUTHORITY;
    if (!d->objName) return RC_API_NULL_OBJNAME;
    if (!typeKnown(d->objName->objType)) return RC_API_BAD_OBJ_TYPE;
    int rc = checkDirDel(d->objName);
    if (rc != RC_OK) return rc;
    // Kept beyond this call because getNextObject writes both values into each active-backup
    // record. The lookup below uses this copy too.
    copyText(q->fs, sizeof q->fs, d->objName->fs);
    q->objType = d->objName->objType;
    corrSEntry* entry = fsEntry(state, q->fs);
    if (!entry) return RC_NO_DELIMITER;
    rc = cuBeginTxn(s);
    if (rc == RC_OK) rc = cuBackActiveQry(s, state->fsTable->ctGetfsID(state->fsTable, entry), q->objType);
    return rc;
}

// The fields every record shares, in the caller's record's own layout.
struct Common {
    ApiObjectName* name;
    uint32_t*      copyGroup;
    char*          mcName;
    char*          owner;
};

// Writes through the pointers in c straight into the caller's buffer. withFs is false for active
// backups, whose file space and object type getNextObject takes from the values saved at the
// begin.
void fillCommon(ApiSessionState* state, const Common& c, uint32_t fsID, const char* hl, const char* ll,
                const ServerAttrib& sa, const CuQryExtra& x, bool withFs)
{
    Sess_o* s = state->session;
    if (withFs) {
        // A file space or class the session does not know gives an empty
        // name, never the one a reused buffer held.
        const char* fs = nullptr;
        if (state->fsTable) {
            corrSEntry* e = state->fsTable->ctFindItem(state->fsTable, fsID, nullptr);
            if (e) fs = state->fsTable->ctGetFilespaceName(state->fsTable, e);
        }
        copyText(c.name->fs, sizeof c.name->fs, fs);
        c.name->objType = sa.objType;
    }
    copyText(c.name->hl, sizeof c.name->hl, hl);
    copyText(c.name->ll, sizeof c.name->ll, ll);
    *c.copyGroup = x.cgNum;
    PolicyObject* policy = s->sessGetPolicy(s);
    pmMgmtClass* mc = policy ? policy->psqGetMC_N(policy, x.mcNum, 1) : nullptr;
    // A pointer carries no array size, so the class name and the owner are bounded by the fixed
    // lengths. The fields of each record passed in must be at least that long.
    copyText(c.mcName, ZQV_MC_NAME_LEN, mc ? mc->name : nullptr);
    copyText(c.owner, ZQV_OWNER_LEN, x.owner);
}

template <typename Reply>
void fillOrder(Reply* r, uint16_t version, const ServerAttrib& sa, const ApiAttribRecord& a)
{
    // With n words in the server's order, version 1 gets word n-2 as hi and word n-1 as lo. The
    // return then keeps the version 2 fields unwritten, since getNextObject has only made sure of
    // the version 1 size.
    if (version == 1) {
        r->restoreOrder.hi = sa.restoreOrder[RESTORE_ORDER_WORDS - 2];
        r->restoreOrder.lo = sa.restoreOrder[RESTORE_ORDER_WORDS - 1];
        return;
    }
    for (int i = 0; i < RESTORE_ORDER_WORDS; ++i) r->restoreOrderExt[i] = sa.restoreOrder[i];
    r->sizeEstimate = a.size;
}

// Gives both the smallest buffer accepted and the size reported to the caller. The version must
// have been checked before, as any value but 1 counts as the newest layout.
uint32_t recordSize(int type, uint16_t version)
{
    switch (type) {
    case ZQV_QUERY_ARCHIVE: return uint32_t(version == 1 ? ZQV_ARCHREPLY_V1_SIZE : sizeof(ApiArchiveReply));
    case ZQV_QUERY_BACKUP: return uint32_t(version == 1 ? ZQV_BACKREPLY_V1_SIZE : sizeof(ApiBackupReply));
    default: return uint32_t(sizeof(ApiActiveBackupReply));
    }
}

} // namespace

int beginQueryObjects(ApiAnchor* anchor, int type, const void* desc)
{
    ApiSessionState* state = anchor->state;
    ApiQueryInfo* info = state->query;
    // Allocated by the first object query and reused by later ones until apiFreeObjQuery. The
    // memset below removes what an earlier query left.
    if (!info->obj) {
        info->obj = static_cast<ApiObjQuery*>(ZQ_MALLOC(sizeof(ApiObjQuery)));
        if (!info->obj) return RC_NO_MEMORY;
    }
    std::memset(info->obj, 0, sizeof *info->obj);
    uint16_t version = 0;
    // Each descriptor begins with its version, so these two bytes can be read before the layout is
    // known. desc must not be null; zqvBeginQuery has checked that.
    std::memcpy(&version, desc, sizeof version);
    const ApiObjectName* name = nullptr;
    switch (type) {
    case ZQV_QUERY_ARCHIVE:
        if (version != ZQV_ARCHQUERY_VERSION) return RC_BAD_RECORD_VERSION;
        name = static_cast<const ApiArchiveQueryDesc*>(desc)->objName;
        break;
    case ZQV_QUERY_BACKUP:
        if (version != 1 && version != ZQV_BACKQUERY_VERSION) return RC_BAD_RECORD_VERSION;
        name = static_cast<const ApiBackupQueryDesc*>(desc)->objName;
        break;
    default:
        if (version != ZQV_ABACKQUERY_VERSION) return RC_BAD_RECORD_VERSION;
        name = static_cast<const ApiActiveBackupQueryDesc*>(desc)->objName;
        break;
    }
    // A null name only skips the trace here; the begin functions refuse it with
    // RC_API_NULL_OBJNAME.
    if (name)
        TRACE(TR_API, "zqvBeginQuery: function started fs= >%.100s< hl= >%.100s< ll= >%.100s<\n", name->fs, name->hl,
              name->ll);
    switch (type) {
    case ZQV_QUERY_ARCHIVE: return beginArchive(state, static_cast<const ApiArchiveQueryDesc*>(desc));
    case ZQV_QUERY_BACKUP: return beginBackup(state, static_cast<const ApiBackupQueryDesc*>(desc));
    default: return beginActive(state, info->obj, static_cast<const ApiActiveBackupQueryDesc*>(desc));
    }
}

int getNextObject(ApiAnchor* anchor, int type, DataBlk* data, uint32_t* size, bool* ended)
{
    *ended = false;
    ApiSessionState* state = anchor->state;
    if (!state->fsTable) return RC_API_BAD_QUERY_TYPE;
    if (!data->bufferPtr || data->bufferLen < sizeof(uint16_t)) return RC_BUFFER_TOO_SMALL;
    uint16_t version = 0;
    // The caller puts the version it wants into the first two bytes of its own buffer. This check
    // and the size check come before the read, so a refusal leaves the server's reply unread.
    std::memcpy(&version, data->bufferPtr, sizeof version);
    const uint16_t newest = type == ZQV_QUERY_ACTIVE_BACKUP ? ZQV_ABACKREPLY_VERSION : 2;
    if (version < 1 || version > newest) return RC_BAD_RECORD_VERSION;
    const uint32_t need = recordSize(type, version);
    if (data->bufferLen < need) return RC_BUFFER_TOO_SMALL;

    Sess_o* s = state->session;
    uint32_t fsID = 0;
    char hl[CU_PATH_LEN], ll[CU_NAME_LEN], descr[CU_DESC_LEN];
    ServerAttrib sa{};
    CuAttrBlock block;
    CuQryExtra x;
    // The end mark is taken over before rc is examined, so the caller learns of the end even when
    // no record is returned.
    int rc = type == ZQV_QUERY_ARCHIVE ? cuGetArchQryRespEx(s, &fsID, hl, ll, &sa, descr, &block, &x)
                                       : cuGetBackQryRespEx(s, &fsID, hl, ll, &sa, &block, &x);
    *ended = x.ended;
    uint8_t objInfo[ZQV_OBJINFO_MAX];
    // The attribute record points at the local objInfo array, so unpacking puts the object
    // information there. objInfoLen then says how much of it to copy into the caller's record.
    ApiAttribRecord a = {0, objInfo, {0, 0}};
    if (rc == RC_OK) rc = ApiNetToAttrib(&a, block.bytes, block.length);
    if (rc == RC_BAD_ATTRIB)
        TRACE(TR_API, "%s: unknown objInfo header format:%lx,%s,%s\n",
              type == ZQV_QUERY_ARCHIVE ? "cuGetArchQryResp" : "cuGetBackQryResp", (unsigned long)fsID, hl, ll);
    // Leaves before the record is written: on an error the caller's buffer and *size stay as they
    // were.
    if (rc != RC_OK) {
        TRACE(TR_API, "%s: rc= %d\n", type == ZQV_QUERY_ARCHIVE ? "apicuGetArchQryResp" : "apicuGetBackQryResp", rc);
        return rc;
    }
    ZqvDate ins, exp;
    Date2ZqvDate(&ins, &x.insDate);
    // Becomes expDate in archive and backup records; the active-backup record is not given it.
    Date2ZqvDate(&exp, &sa.secondDate);
    if (type == ZQV_QUERY_ARCHIVE) {
        auto* r = reinterpret_cast<ApiArchiveReply*>(data->bufferPtr);
        fillCommon(state, {&r->objName, &r->copyGroup, r->mcName, r->owner}, fsID, hl, ll, sa, x, true);
        r->objId = {sa.objId.hi, sa.objId.lo};
        r->mediaClass = x.media;
        r->insDate = ins;
        r->expDate = exp;
        copyText(r->descr, sizeof r->descr, descr);
        r->objInfoLen = a.objInfoLen;
        std::memcpy(r->objInfo, objInfo, a.objInfoLen);
        fillOrder(r, version, sa, a);
    } else if (type == ZQV_QUERY_BACKUP) {
        auto* r = reinterpret_cast<ApiBackupReply*>(data->bufferPtr);
        fillCommon(state, {&r->objName, &r->copyGroup, r->mcName, r->owner}, fsID, hl, ll, sa, x, true);
        r->objId = {sa.objId.hi, sa.objId.lo};
        r->mediaClass = x.media;
        r->objState = sa.state;
        r->insDate = ins;
        r->expDate = exp;
        r->objInfoLen = a.objInfoLen;
        std::memcpy(r->objInfo, objInfo, a.objInfoLen);
        fillOrder(r, version, sa, a);
    } else {
        auto* r = reinterpret_cast<ApiActiveBackupReply*>(data->bufferPtr);
        fillCommon(state, {&r->objName, &r->copyGroup, r->mcName, r->owner}, fsID, hl, ll, sa, x, false);
        // These values come from beginActive, not from the reply, which is why fillCommon was told
        // to leave both fields alone.
        copyText(r->objName.fs, sizeof r->objName.fs, state->query->obj->fs);
        r->objName.objType = state->query->obj->objType;
        r->insDate = ins;
        r->objInfoLen = a.objInfoLen;
        std::memcpy(r->objInfo, objInfo, a.objInfoLen);
    }
    *size = need;
    return RC_OK;
}

// Accepts null because a session that ran only file space or management class queries never
// allocated one.
void apiFreeObjQuery(ApiObjQuery* q)
{
    if (q) ZQ_FREE(q);
}
