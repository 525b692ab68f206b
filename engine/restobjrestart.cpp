// The restart list: the node's restartable restores as the server keeps
// them, read through VB_RestoreQry, and the rebuilding of a restore
// specification from one of them.
#include "engine/restobj.h"

#include "filespace/corrtabop.h"
#include "runtime/bigendian.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cutxn.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// State behind RestartList_t.priv. The entries are allocated from the pool and the table holds
// only pointers to them, so both must live equally long.
struct RestartPriv {
    uint32_t      magic;
    LinkedList_t* table;
    MemPool       pool;
};
constexpr uint32_t kRestartMagic = 0x52535452;

// The handle check used by the list's methods: null for a null list, missing private data, a wrong
// magic or no table. Callers then report nothing stored instead of following the pointer.
RestartPriv* privOf(RestartList_t* list)
{
    if (!list || !list->priv) return nullptr;
    RestartPriv* p = static_cast<RestartPriv*>(list->priv);
    return p->magic == kRestartMagic && p->table ? p : nullptr;
}

uint32_t getNumEntries(RestartList_t* list)
{
    RestartPriv* p = privOf(list);
    return p ? llGetNumItems(p->table) : 0;
}

RestartEntry_t* getItemAt(RestartList_t* list, uint32_t index)
{
    RestartPriv* p = privOf(list);
    if (!p) return nullptr;
    ListItem_t* item = llGetItemAt(p->table, index);
    return item ? static_cast<RestartEntry_t*>(llGetData(p->table, item)) : nullptr;
}

// One length-prefixed, NUL-terminated text of the restart block; false when
// its length leaves the block, exceeds the field or the text holds a NUL
// before its end.
bool takeText(const uint8_t* block, uint16_t length, uint32_t* at, char* out, size_t size)
{
    if (*at + 2 > length) return false;
    uint16_t n = GetTwo(block + *at);
    *at += 2;
    // Length 0 stands for an empty text without even a NUL; a length of 1 holding just the NUL
    // gives the same result.
    if (n == 0) {
        out[0] = 0;
        return true;
    }
    // As n includes the NUL, n equal to size still fits exactly. The bounds test must stay before
    // the read of the last byte.
    if (*at + n > length || n > size || block[*at + n - 1] != 0) return false;
    if (memchr(block + *at, 0, n) != block + *at + n - 1) return false;
    memcpy(out, block + *at, n);
    *at += n;
    return true;
}

// Builds one entry from the response's fixed fields and its block: three option bytes, the source
// text, the destination text, then one byte for ifNewer. With both texts empty the shortest
// accepted block has 8 bytes: the texts take offsets 3 to 6 and ifNewer is block[7]. Null means
// nothing was added to the table.
RestartEntry_t* addRestartItem(RestartList_t* list, const CuRestartInfo* info, const uint8_t* block,
                               uint16_t length, const char* node, const char* owner)
{
    RestartPriv* p = privOf(list);
    if (!p || !info || !block) return nullptr;
    RestartEntry_t* e = static_cast<RestartEntry_t*>(mpAlloc(p->pool, sizeof(RestartEntry_t)));
    if (!e) return nullptr;
    memset(e, 0, sizeof(*e));
    // snprintf cuts a name that is too long for its field and still ends it with a NUL.
    snprintf(e->node, sizeof(e->node), "%s", node ? node : "");
    snprintf(e->owner, sizeof(e->owner), "%s", owner ? owner : "");
    e->pitDate = info->pitDate;
    e->restoreDate = info->restoreDate;
    e->objTypeFilter = info->objTypeFilter;
    e->waitNotice = info->waitNotice;
    memcpy(e->optBytes, info->display, sizeof(e->optBytes));
    e->optValues[0] = info->displayValue[0];
    e->optValues[1] = info->displayValue[1];
    e->restoreKey = info->restoreKey;
    uint32_t at = 3;
    // From here on a failing return leaves the entry unlinked in the pool; its memory comes back
    // when delete_RestartList destroys the pool.
    if (length < 3) return nullptr;
    e->preservePath = block[0];
    e->replaceSetting = block[1];
    e->subdir = block[2];
    if (!takeText(block, length, &at, e->source, sizeof(e->source))) return nullptr;
    if (!takeText(block, length, &at, e->dest, sizeof(e->dest))) return nullptr;
    if (at + 1 > length) return nullptr;
    e->ifNewer = block[at];
    // Linked in last, so that the table holds only fully read entries.
    e->item = llInsertAtBottom(p->table, e);
    return e->item ? e : nullptr;
}

} // namespace

RestartList_t* new_RestartList()
{
    RestartList_t* list = static_cast<RestartList_t*>(zqvCalloc(1, sizeof(RestartList_t), __FILE_NAME__, __LINE__));
    if (!list) return nullptr;
    RestartPriv* p = static_cast<RestartPriv*>(zqvCalloc(1, sizeof(RestartPriv), __FILE_NAME__, __LINE__));
    list->priv = p;
    if (p) {
        p->magic = kRestartMagic;
        p->pool = mpCreate(1);
        p->table = new_LinkedList(nullptr);
    }
    // Covers every partial failure at once; delete_RestartList tests each part before releasing
    // it.
    if (!p || p->pool == MEMPOOL_INVALID || !p->table) {
        delete_RestartList(list);
        return nullptr;
    }
    list->GetNumEntries = getNumEntries;
    list->GetItemAt = getItemAt;
    list->AddRestartItem = addRestartItem;
    return list;
}

void delete_RestartList(RestartList_t* list)
{
    if (!list) return;
    // Reads priv directly and not through privOf, which returns null for a list without a table; a
    // half-built list would then keep its pool and private record.
    RestartPriv* p = static_cast<RestartPriv*>(list->priv);
    if (p) {
        if (p->table) delete_LinkedList(p->table);
        if (p->pool != MEMPOOL_INVALID) mpDestroy(p->pool);
        zqvFree(p, __FILE_NAME__, __LINE__);
    }
    zqvFree(list, __FILE_NAME__, __LINE__);
}

int rmGetRestartList(Sess_o* session, const char* node, const char* owner, RestartList_t* list)
{
    RestartPriv* p = privOf(list);
    if (!p) return RC_INVALID_HANDLE;
    int rc = cuBeginTxn(session);
    // A null or empty owner is sent as *, which asks for all owners.
    if (rc == RC_OK) rc = cuRestQry(session, node ? node : "", owner && owner[0] ? owner : "*");
    if (rc != RC_OK) return rc;
    int read = 0;
    for (;;) {
        // Every response brings its own node and owner, and these are stored with the entry, not
        // the arguments of the query.
        char n[CU_RESTART_NAME_LEN], o[CU_RESTART_NAME_LEN];
        CuRestartInfo info{};
        const uint8_t* block = nullptr;
        uint16_t blockLength = 0;
        rc = cuGetRestQryResp(session, n, o, &info, &block, &blockLength);
        if (rc != RC_OK) break;
        if (!list->AddRestartItem(list, &info, block, blockLength, n, o)) {
            TRACE(TR_GENERAL, "rmGetRestartList: a restartable restore could not be stored\n");
            // The remaining responses are flushed before the return, as the loop stops in the
            // middle of the server's answer.
            cuFlushServerStream(session);
            // Empties the whole table, including entries that were there before this call. Their
            // memory stays in the pool until the list is deleted.
            llDeleteAllItems(p->table);
            return -1;
        }
        ++read;
    }
    // RC_NO_MORE_DATA is the normal end of the answer. On any other code the entries read so far
    // stay in the list.
    if (rc == RC_NO_MORE_DATA) return read ? RC_OK : RC_ABORT_NO_MATCH;
    return rc;
}

// The reverse of the copying in addRestartItem: the values go back unchanged, so that they match
// what the server sent for this restore.
CuRestartInfo rmRestartInfo(const RestartEntry_t* e)
{
    CuRestartInfo info{};
    info.objTypeFilter = e->objTypeFilter;
    info.waitNotice = e->waitNotice;
    for (int i = 0; i < 4; i++) info.display[i] = e->optBytes[i];
    info.displayValue[0] = e->optValues[0];
    info.displayValue[1] = e->optValues[1];
    info.restoreKey = e->restoreKey;
    info.restoreDate = e->restoreDate;
    info.pitDate = e->pitDate;
    return info;
}

// The spec must already be initialised, because its old source and destination are released when
// they are not null.
int rmInitRestartObjs(RestoreObj* obj, RestoreSpec* spec, const RestartEntry_t* e, void* correlationTable)
{
    snprintf(spec->node, sizeof(spec->node), "%s", e->node);
    snprintf(spec->owner, sizeof(spec->owner), "%s", e->owner);
    char fsName[OP_TEXT_LEN] = "";
    fileSpec_t* source = parseRestOperand(e->source, e->node, fsName, static_cast<opServerTable*>(correlationTable),
                                          obj->session);
    if (!source || !source->fs || !source->fs[0]) {
        if (source) fmDeleteFileSpec(source);
        return RC_FS_UNKNOWN;
    }
    // The old source is released only after the new one has parsed, so a bad operand leaves the
    // spec's file specifications as they were.
    if (spec->source) fmDeleteFileSpec(spec->source);
    spec->source = source;
    // An empty destination text leaves spec->dest alone. If parsing fails, the spec already owns
    // the new source, and rmDestroyRestSpec releases it.
    if (e->dest[0]) {
        fileSpec_t* dest = parseDestOperand(source, e->dest);
        if (!dest) return RC_FS_UNKNOWN;
        if (spec->dest) fmDeleteFileSpec(spec->dest);
        spec->dest = dest;
    }
    snprintf(spec->operand, sizeof(spec->operand), "%s", e->source);
    // The minus-infinite date marks an entry without a point in time; pitDateSet is then left as
    // it was.
    nfDate never;
    dateSetMinusInfinite(&never);
    if (memcmp(e->pitDate.b, never.b, NFDATE_LEN) != 0) {
        spec->pitDate = e->pitDate;
        spec->pitDateSet = 1;
    }
    spec->preservePath = e->preservePath;
    spec->subdir = e->subdir;
    spec->ifNewer = e->ifNewer;
    spec->waitNotice = e->waitNotice;
    obj->objTypeFilter = e->objTypeFilter;
    spec->replaceSetting = e->replaceSetting;
    // Setting 2 gives state 1 and setting 4 gives state 2; every other setting starts with state
    // 0.
    spec->replaceState = e->replaceSetting == RM_REPL_ALL          ? RM_STATE_REPLACE
                         : e->replaceSetting == RM_REPL_ALL_DENIED ? RM_STATE_REPLACE_DENIED
                                                                   : RM_STATE_ASK;
    // With preservePath 0 only files are restored, and the filter computed below becomes
    // RM_OBJ_FILES.
    if (spec->preservePath == RM_PP_NONE) {
        spec->filesOnly = 1;
        spec->dirsOnly = 0;
    }
    obj->objTypeFilter = spec->dirsOnly ? RM_OBJ_DIRS : spec->filesOnly ? RM_OBJ_FILES : RM_OBJ_BOTH;
    spec->restart = 1;
    spec->startedAt = 0;
    // A date whose first two bytes are both zero counts as not given, and startedAt stays 0,
    // meaning unknown.
    if (e->restoreDate.b[0] | e->restoreDate.b[1]) {
        struct tm tm{};
        dateNFDate2Tm(&tm, &e->restoreDate);
        // -1 lets mktime work out whether daylight saving time applies; the 0 from the zero fill
        // would declare standard time and could shift a summer date by an hour.
        tm.tm_isdst = -1;
        time_t t = mktime(&tm);
        if (t != (time_t)-1) spec->startedAt = (int64_t)t;
    }
    // Only the value 1 turns notices on: the session flag becomes 1 and the mode 908. Any other
    // value gives 0 and 909.
    const bool notice = e->waitNotice == 1;
    if (obj->session) obj->session->sessSetBool(obj->session, SI_MEDIA_MOUNT, notice ? 1 : 0);
    obj->mediaWaitMode = notice ? RC_MEDIA_WAIT_ASK_AGAIN : RC_MEDIA_WAIT_ASK_NO_MORE;
    return RC_OK;
}
