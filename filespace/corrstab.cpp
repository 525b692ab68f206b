// The server correlation table: the file spaces the server holds for a
// node, read with one file-space query, found by id or name.
#include "filespace/corrstab.h"
#include "filespace/fsreg.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps an in-memory list of a node's file spaces, filled from server replies and reached through
// the function pointers of corrSTable_t. new_CorrSTable wires the pointers and stores session and
// node; ctGetTable must then run before the server's full list can be searched. The list items
// point at entries whose memory and texts come from the shared pool, so emptying the table
// invalidates every entry pointer handed out before. ctCheckAddFileSpace adds or replaces a single
// entry without a new query.
struct corrSPriv {
    LinkedList_t* list;
    MemPool       pool;
    Sess_o*       sess;
    char*         nodeName;
};

namespace {

constexpr int CT_POOL_KB = 1;

void freeIf(void* p)
{
    if (p) zqvFree(p, __FILE_NAME__, __LINE__);
}

corrSPriv* privOf(corrSTable_t* t) { return t ? t->priv : nullptr; }

// The items go before the pool that holds their entries. A fresh pool is made at once so that the
// table can be refilled; should that fail, addEntry finds the invalid handle and stores nothing.
void emptyTable(corrSPriv* p)
{
    llDeleteAllItems(p->list);
    mpDestroy(p->pool);
    p->pool = mpCreate(CT_POOL_KB);
}

// Copies at most max characters and terminates the copy itself, so a longer text is cut. Null
// becomes an empty string, and a null result means the pool gave no memory.
char* poolCopy(MemPool pool, const char* text, size_t max)
{
    size_t n = strnlen(text ? text : "", max);
    char* c = static_cast<char*>(mpAlloc(pool, (long)n + 1));
    if (c) {
        memcpy(c, text ? text : "", n);
        c[n] = '\0';
    }
    return c;
}

// An entry from a query answer, appended to the list; none when it cannot be stored.
corrSEntry* addEntry(corrSPriv* p, const fsReply_t& r)
{
    if (p->pool == MEMPOOL_INVALID) return nullptr;
    corrSEntry* e = static_cast<corrSEntry*>(mpAlloc(p->pool, sizeof(corrSEntry)));
    if (!e) return nullptr;
    memset(e, 0, sizeof *e);
    e->fsID = r.fsID;
    e->fsName = poolCopy(p->pool, r.name, CT_NAME_MAX);
    e->fsAccess = poolCopy(p->pool, r.name, CT_NAME_MAX);
    e->typeName = poolCopy(p->pool, r.type, FS_REG_TYPE_LEN);
    // Nothing is in the list yet, so an incomplete entry is never found; its memory stays in the
    // pool until the table is emptied.
    if (!e->fsName || !e->fsAccess || !e->typeName) return nullptr;
    e->delimiter = r.delimiter;
    e->value16 = r.value16;
    e->startDate = r.start;
    e->endDate = r.end;
    memcpy(e->info, r.info, sizeof e->info);
    // The entry remembers its list item, which stGetNextItem needs to step on and
    // stCheckAddFileSpace needs to delete it.
    e->item = llInsertAtBottom(p->list, e);
    if (!e->item) return nullptr;
    if (Trace[TR_FS]) {
        char date[40];
        // The year is stored high byte first: bytes 7 and 232 give 7 * 256 + 232 = 2024.
        const uint8_t* d = r.start.b;
        snprintf(date, sizeof date, "%u-%02u-%02u %02u:%02u:%02u", (unsigned)(d[0] << 8 | d[1]), d[2], d[3], d[4],
                 d[5], d[6]);
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FS, MSG_FILE_SPACE_ID_LAST, e->fsName, (unsigned)e->fsID, date);
    }
    return e;
}

// Sends one query for all names and reads replies until the server has no more. The old content is
// dropped before sending, so a failed send also leaves the table empty.
int stGetTable(corrSTable_t* t)
{
    corrSPriv* p = privOf(t);
    if (!p || !p->sess) return RC_INTERNAL_ERROR;
    if (llGetNumItems(p->list)) emptyTable(p);
    const char* node = p->nodeName ? p->nodeName : "";
    int rc = fsQuerySend(p->sess, node, "*");
    if (rc != RC_OK) {
        TRNLSLOG(TR_FS, MSG_FILE_SPACE_QUERY_20617, rc);
        return rc;
    }
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FS, MSG_FILE_SPACE_QUERY_SENT, node);
    for (;;) {
        fsReply_t r;
        memset(&r, 0, sizeof r);
        rc = fsQueryReply(p->sess, &r);
        // A node without file spaces is no error: the caller gets RC_OK and an empty table.
        if (rc == RC_NO_MORE_DATA || rc == RC_ABORT_NO_MATCH) return RC_OK;
        if (rc != RC_OK) {
            // Entries read so far are discarded, so a failed load does not pass for a short but
            // complete list.
            emptyTable(p);
            TRNLSLOG(TR_FS, MSG_FILE_SPACE_QUERY_20623, rc);
            return rc;
        }
        // Unsupported types are left out silently, so the entry count can be lower than the number
        // of replies.
        if (!fsIsFSTypeSupported(r.delimiter, r.type)) continue;
        if (!addEntry(p, r)) {
            TRNLSLOG(TR_FS, MSG_FILE_SPACE_COULD_NOT_STORED, r.name);
            emptyTable(p);
            // The rest of the answers are read so that the session stays in step.
            while (fsQueryReply(p->sess, nullptr) == RC_OK) {
            }
            return RC_NO_MEMORY;
        }
    }
}

// Node name and session survive, so ctGetTable can fill the table again.
int stRemTable(corrSTable_t* t)
{
    corrSPriv* p = privOf(t);
    if (!p) return RC_INTERNAL_ERROR;
    emptyTable(p);
    return RC_OK;
}

int searchFsID(void* data, void* key)
{
    return static_cast<corrSEntry*>(data)->fsID == *static_cast<uint32_t*>(key) ? 0 : 1;
}

int searchName(void* data, void* key)
{
    int c = strcmp(static_cast<corrSEntry*>(data)->fsName, static_cast<const char*>(key));
    return c == 0 ? 0 : c > 0 ? 1 : 2;
}

// The key must suit cmp: a pointer to a uint32_t for searchFsID, a terminated string for
// searchName.
corrSEntry* findBy(corrSPriv* p, void* key, llSearch_t cmp)
{
    ListItem_t* i = llFindItem(p->list, key, cmp);
    return i ? static_cast<corrSEntry*>(i->data) : nullptr;
}

int stCheckAddFileSpace(corrSTable_t* t, const char* name, uint8_t drive, uint32_t* fsID, fileSpec_t* spec)
{
    corrSPriv* p = privOf(t);
    // Cleared first so that the early error return leaves 0 and not an old id.
    if (fsID) *fsID = 0;
    if (!p || !p->sess) return RC_INTERNAL_ERROR;
    fsRequest_t req;
    memset(&req, 0, sizeof req);
    req.name = name;
    req.drive = drive;
    req.delimiter = spec ? spec->dirDelimiter : '/';
    int rc = fsCheckAdd(p->sess, &req, spec);
    // Handed out before rc is examined, so the caller sees the id in the request even when the
    // call failed.
    if (fsID) *fsID = req.fsID;
    if (rc == RC_ABORT_NO_MATCH) return RC_FS_UNSUPPORTED;
    if (rc != RC_OK) return rc;
    // The request is recast as a query reply so that addEntry builds the entry the same way as in
    // stGetTable.
    fsReply_t r;
    memset(&r, 0, sizeof r);
    snprintf(r.name, sizeof r.name, "%s", name);
    r.fsID = req.fsID;
    snprintf(r.type, sizeof r.type, "%s", req.typeName);
    memcpy(r.info, req.info, sizeof r.info);
    r.delimiter = req.delimiter;
    r.value16 = req.value16;
    r.start = req.startDate;
    r.end = req.endDate;
    corrSEntry* old = findBy(p, &req.fsID, searchFsID);
    // A file space just created under an id already listed makes the listed entry stale, so it is
    // replaced. One that already existed on the server keeps its entry.
    if (req.added && old) llDeleteItem(p->list, old->item);
    if (req.added || !old) addEntry(p, r);   // an entry that cannot be stored leaves the result 0
    return RC_OK;
}

uint32_t stGetNumEntries(corrSTable_t* t) { return privOf(t) ? llGetNumItems(t->priv->list) : 0; }

// A null e starts at the head, and null comes back after the last entry. The entry passed in must
// still be in the list, since its item supplies the link.
corrSEntry* stGetNextItem(corrSTable_t* t, corrSEntry* e)
{
    corrSPriv* p = privOf(t);
    if (!p) return nullptr;
    ListItem_t* i = e ? e->item->next : p->list->head;
    return i ? static_cast<corrSEntry*>(i->data) : nullptr;
}

// An id of 0 means that none is given. With both id and name, the id decides and the name is
// ignored.
corrSEntry* stFindItem(corrSTable_t* t, uint32_t fsID, const char* name)
{
    corrSPriv* p = privOf(t);
    if (!p || !p->list) {
        TRLOG(TR_FS, "Corr Table Handle is NULL\n");
        return nullptr;
    }
    if (fsID == 0 && !name) {
        TRNLSLOG(TR_FS, MSG_NEITHER_ID_NOR_NAME);
        return nullptr;
    }
    if (llIsEmpty(p->list)) return nullptr;
    return fsID ? findBy(p, &fsID, searchFsID) : findBy(p, const_cast<char*>(name), searchName);
}

uint32_t stGetfsID(corrSTable_t*, corrSEntry* e) { return e ? e->fsID : 0; }
const char* stGetName(corrSTable_t*, corrSEntry* e) { return e ? e->fsName : nullptr; }
const char* stGetAccess(corrSTable_t*, corrSEntry* e) { return e ? e->fsAccess : nullptr; }
const char* stGetType(corrSTable_t*, corrSEntry* e) { return e ? e->typeName : nullptr; }

// Needs room for three characters. The drive number counts from 1 for A: 3 + 0x40 is 0x43, so the
// text is "C:".
int stGetDriveLetter(corrSTable_t*, corrSEntry* e, char* text)
{
    if (!e || !text) return RC_INVALID_KEYWORD;
    text[0] = (char)(e->info[sizeof e->info - 1] + 0x40);
    text[1] = ':';
    text[2] = '\0';
    return RC_OK;
}

int stGetStart(nfDate* d, corrSTable_t*, corrSEntry* e)
{
    if (!d || !e) return RC_INVALID_KEYWORD;
    *d = e->startDate;
    return RC_OK;
}

int stGetComplete(nfDate* d, corrSTable_t*, corrSEntry* e)
{
    if (!d || !e) return RC_INVALID_KEYWORD;
    *d = e->endDate;
    return RC_OK;
}

// qsort passes pointers to the array elements, which are themselves entry pointers, hence the
// double indirection.
int sortByName(const void* a, const void* b)
{
    return strcmp((*static_cast<corrSEntry* const*>(a))->fsName, (*static_cast<corrSEntry* const*>(b))->fsName);
}

// The array belongs to the caller, the entries still to the table, so it must not be used after
// the table is emptied. An empty table and a failed allocation both give null.
corrSEntry** stMakeIndexArray(corrSTable_t* t)
{
    uint32_t n = stGetNumEntries(t);
    if (n == 0) return nullptr;
    corrSEntry** a = static_cast<corrSEntry**>(zqvMalloc((long)(n * sizeof(corrSEntry*)), __FILE_NAME__, __LINE__));
    if (!a) return nullptr;
    uint32_t k = 0;
    for (corrSEntry* e = stGetNextItem(t, nullptr); e && k < n; e = stGetNextItem(t, e)) a[k++] = e;
    qsort(a, k, sizeof *a, sortByName);
    return a;
}

} // namespace

corrSTable_t* new_CorrSTable(Sess_o* sess, const char* nodeName)
{
    corrSTable_t* t = static_cast<corrSTable_t*>(zqvMalloc(sizeof(corrSTable_t), __FILE_NAME__, __LINE__));
    corrSPriv* p = static_cast<corrSPriv*>(zqvMalloc(sizeof(corrSPriv), __FILE_NAME__, __LINE__));
    // Either allocation may have succeeded alone, so both are released.
    if (!t || !p) {
        freeIf(t);
        freeIf(p);
        return nullptr;
    }
    memset(t, 0, sizeof *t);
    memset(p, 0, sizeof *p);
    p->list = new_LinkedList(nullptr);
    p->pool = mpCreate(CT_POOL_KB);
    p->sess = sess;
    p->nodeName = nodeName ? zqvStrdup(nodeName, __FILE_NAME__, __LINE__) : nullptr;
    // Set before the check below, because delete_CorrSTable reaches the partly built members
    // through it.
    t->priv = p;
    if (!p->list || p->pool == MEMPOOL_INVALID || (nodeName && !p->nodeName)) {
        delete_CorrSTable(t);
        return nullptr;
    }
    t->ctGetTable = stGetTable;
    t->ctRemTable = stRemTable;
    t->ctCheckAddFileSpace = stCheckAddFileSpace;
    t->ctGetNumEntries = stGetNumEntries;
    t->ctGetNextItem = stGetNextItem;
    t->ctFindItem = stFindItem;
    t->ctGetfsID = stGetfsID;
    t->ctGetFilespaceName = stGetName;
    t->ctGetFsAccess = stGetAccess;
    t->ctGetFilespaceType = stGetType;
    t->ctGetDriveLetter = stGetDriveLetter;
    t->ctGetBackStartDate = stGetStart;
    t->ctGetBackCompleteDate = stGetComplete;
    t->ctMakeIndexArray = stMakeIndexArray;
    return t;
}

// Also serves a table whose construction failed halfway, hence the tests on list and pool. The
// session is not closed here.
void delete_CorrSTable(corrSTable_t* t)
{
    if (!t) return;
    corrSPriv* p = t->priv;
    if (p) {
        if (p->list) llDeleteAllItems(p->list);
        delete_LinkedList(p->list);
        if (p->pool != MEMPOOL_INVALID) mpDestroy(p->pool);
        freeIf(p->nodeName);
        zqvFree(p, __FILE_NAME__, __LINE__);
    }
    zqvFree(t, __FILE_NAME__, __LINE__);
}

int ctTempSetFromNode(corrSTable_t* t, Sess_o* sess, const char* nodeName)
{
    corrSPriv* p = privOf(t);
    if (!p) return RC_INTERNAL_ERROR;
    // Copied before the old name is freed: on failure the table keeps its old node, and nodeName
    // may even be the stored string itself. Listed entries stay those of the former node until the
    // next ctGetTable.
    char* copy = nodeName ? zqvStrdup(nodeName, __FILE_NAME__, __LINE__) : nullptr;
    if (nodeName && !copy) return RC_NO_MEMORY;
    freeIf(p->nodeName);
    p->nodeName = copy;
    p->sess = sess;
    return RC_OK;
}

Sess_o* ctGetSession(corrSTable_t* t) { return privOf(t) ? t->priv->sess : nullptr; }

int SearchOnfsID(void* data, void* key) { return searchFsID(data, key); }
int SearchOnFsName(void* data, void* key) { return searchName(data, key); }
int SortOnFilespace(const void* a, const void* b) { return sortByName(a, b); }
