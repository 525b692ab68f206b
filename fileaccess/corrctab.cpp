// The client correlation table: the local file spaces with their
// capacity and kind, filled from the file-space list or one file space at
// a time. An entry's identifier is its own address.
#include "fileaccess/corrtab.h"
#include "fileaccess/opparse.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_cmp.h"
#include "runtime/trace.h"

#include <cstring>

// The list gives the order of the entries, while the pool holds the entries and their texts. A
// single entry is therefore never freed by itself; its memory goes with the whole pool.
struct corrCPriv {
    LinkedList_t* list;
    MemPool       pool;
};

namespace {

constexpr int CT_POOL_KB = 1;

corrCPriv* privOf(CorrCTable* t) { return t ? t->priv : nullptr; }

// Null comes back both for a null text and for lack of memory; callers with optional texts test
// the source first.
char* poolText(MemPool pool, const char* text)
{
    return text ? mpStrDup(pool, text) : nullptr;
}

bool clusterNode()
{
    const clientOptions* o = optGetThreadOptionP();
    return o && o->bClusterNode;
}

corrCEntry* findBy(corrCPriv* p, const char* key, llSearch_t cmp);
int searchName(void* data, void* key);

// Appends the file spaces that the list delivers for mask, without clearing the table first.
// RC_NO_MORE_DATA is the normal end and becomes RC_OK. Any other code is returned as it is, and
// the entries added until then stay.
int ccGetTable(CorrCTable* t, int mask)
{
    if (!privOf(t)) return RC_INTERNAL_ERROR;
    FileSpaceList* list = new_FileSpaceList(mask);
    if (!list) return RC_NO_MEMORY;
    fileSpec_t* spec = fmNewFileSpec("", "", "");
    if (!spec) {
        delete_FileSpaceList(list);
        return RC_NO_MEMORY;
    }
    int rc;
    for (;;) {
        fsInfo_t info;
        // Cleared each round so that no field carries over from the file space before.
        memset(&info, 0, sizeof info);
        rc = list->fsGetNextFileSpace(list, &info, spec);
        if (rc != RC_OK) break;
        // A file system mounted twice on one point is one file space.
        corrCEntry* same = findBy(t->priv, info.fsName, searchName);
        // Only the same name with the same access path is skipped. The same name under another
        // path gets its own entry, which AddCorrItem may mark as duplicate.
        if (same && spec->fs && strcmp(same->fsAccess, spec->fs) == 0) continue;
        corrCID_t id;
        if ((rc = AddCorrItem(t, spec, &info, &id)) != RC_OK) break;
    }
    fmDeleteFileSpec(spec);
    delete_FileSpaceList(list);
    return rc == RC_NO_MORE_DATA ? RC_OK : rc;
}

// Empties the table but keeps it usable. Entry pointers and identifiers handed out earlier are
// invalid afterwards, as are those stored in file specifications, because the entries lived in the
// pool.
int ccRemTable(CorrCTable* t)
{
    corrCPriv* p = privOf(t);
    if (!p) return RC_INTERNAL_ERROR;
    llDeleteAllItems(p->list);
    if (p->pool != MEMPOOL_INVALID) mpDestroy(p->pool);
    p->pool = MEMPOOL_INVALID;   // made again by the next entry
    return RC_OK;
}

int searchName(void* data, void* key)
{
    int c = strcmp(static_cast<corrCEntry*>(data)->fsName, static_cast<const char*>(key));
    return c == 0 ? 0 : c > 0 ? 1 : 2;
}

// An entry without an access path compares as an empty string.
int searchAccess(void* data, void* key)
{
    const char* a = static_cast<corrCEntry*>(data)->fsAccess;
    int c = strcmp(a ? a : "", static_cast<const char*>(key));
    return c == 0 ? 0 : c > 0 ? 1 : 2;
}

corrCEntry* findBy(corrCPriv* p, const char* key, llSearch_t cmp)
{
    ListItem_t* i = llFindItem(p->list, const_cast<char*>(key), cmp);
    return i ? static_cast<corrCEntry*>(i->data) : nullptr;
}

// Attaches the entry whose listed name equals spec->fs, or queries the file system and adds one.
// On the second path AddCorrItem attaches the entry to spec. If the add fails, *corrID becomes 0.
int ccCheckAddFileSpace(CorrCTable* t, fileSpec_t* spec, corrCID_t* corrID)
{
    corrCPriv* p = privOf(t);
    if (!p || !spec || !spec->fs) return RC_INTERNAL_ERROR;
    if (corrCEntry* e = findBy(p, spec->fs, searchName)) {
        if (corrID) *corrID = e->corrCID;
        fmSetCorrEntry(spec, e);
        return RC_OK;
    }
    fsInfo_t info;
    memset(&info, 0, sizeof info);
    // Any failure of the query is reported by this one code, whatever fioStatFS returned.
    if (fioStatFS(spec, &info) != RC_OK) return RC_NO_DELIMITER;   // 124
    corrCID_t id = 0;
    int rc = AddCorrItem(t, spec, &info, &id);
    if (corrID) *corrID = id;
    return rc;
}

uint32_t ccGetNumEntries(CorrCTable* t) { return privOf(t) ? llGetNumItems(t->priv->list) : 0; }

// The kinds are bits that can be combined: 3 takes local and remote entries. On a cluster node
// only CT_KIND_LOCAL selects anything, and it then means cluster disks; elsewhere a cluster disk
// does not count as local.
bool kindMatches(const corrCEntry* e, int kinds)
{
    bool local = !e->Remote && !e->Removable && !e->clusterDisk;
    if (clusterNode()) return (kinds & CT_KIND_LOCAL) && !e->Remote && !e->Removable && e->clusterDisk;
    return ((kinds & CT_KIND_LOCAL) && local) || ((kinds & CT_KIND_REMOTE) && e->Remote) ||
           ((kinds & CT_KIND_REMOVABLE) && e->Removable);
}

// Starts at the head for a null e, otherwise after e by its own list item, so e must still be in
// the table. To walk all matches, pass each result back in until null is returned.
corrCEntry* ccGetNextItem(CorrCTable* t, corrCEntry* e, int kinds)
{
    corrCPriv* p = privOf(t);
    if (!p) return nullptr;
    for (ListItem_t* i = e ? e->item->next : p->list->head; i; i = i->next) {
        corrCEntry* c = static_cast<corrCEntry*>(i->data);
        if (kindMatches(c, kinds)) return c;
    }
    return nullptr;
}

// The first key given decides: id, then name, then access. There is no fallback, so an unknown id
// returns null even if name would match.
corrCEntry* ccFindItem(CorrCTable* t, corrCID_t id, const char* name, const char* access)
{
    corrCPriv* p = privOf(t);
    if (!p || !p->list) {
        TRLOG(TR_FS, "Corr Table Handle is NULL\n");
        return nullptr;
    }
    if (llIsEmpty(p->list)) return nullptr;
    if (id) {
        // Only an identifier of this table is taken as its entry.
        for (ListItem_t* i = p->list->head; i; i = i->next)
            if ((corrCID_t)i->data == id) return static_cast<corrCEntry*>(i->data);
        return nullptr;
    }
    if (name) return findBy(p, name, searchName);
    if (access) return findBy(p, access, searchAccess);
    TRNLSLOG(TR_FS, MSG_NEITHER_ID_NOR_NAME);
    return nullptr;
}

corrCID_t ccGetcorrCID(CorrCTable*, corrCEntry* e) { return e ? e->corrCID : 0; }
const char* ccGetName(CorrCTable*, corrCEntry* e) { return e ? e->fsName : nullptr; }
const char* ccGetAccess(CorrCTable*, corrCEntry* e) { return e ? e->fsAccess : nullptr; }
const char* ccGetType(CorrCTable*, corrCEntry* e) { return e ? e->typeName : nullptr; }

int ccGetDriveLetter(CorrCTable*, corrCEntry* e, char* text)
{
    if (!e || !text) return RC_INVALID_KEYWORD;
    // text needs room for three characters. With a drive letter of 0 it reads as an empty string,
    // since the terminator then comes first.
    text[0] = e->driveLetter;
    text[1] = ':';
    text[2] = '\0';
    return RC_OK;
}

uint32_t ccGetAssoc(CorrCTable*, corrCEntry* e) { return e ? e->assocFsID : 0; }

int ccSetAssoc(CorrCTable*, corrCEntry* e, uint32_t fsID)
{
    if (!e) return RC_INVALID_KEYWORD;
    e->assocFsID = fsID;
    return RC_OK;
}

int ccIsClusterDisk(CorrCTable*, corrCEntry* e) { return e ? e->clusterDisk : 0; }

// The name an entry is listed under.
char* entryName(MemPool pool, const fsInfo_t* info)
{
    // The real name is used only when both flags are set. Without namingFlag2 the name is a
    // message built from the drive letter, with namingFlag3 choosing which; with namingFlag2 alone
    // it is the no-name message.
    if (info->namingFlag1 && info->namingFlag2) return poolText(pool, info->fsName);
    char text[NL_MSGBUF_LEN];
    if (!info->namingFlag2) nlsprintf(text, info->namingFlag3 ? MSG_11310 : MSG_11309, info->driveLetter);
    else nlsprintf(text, MSG_NO_NAME);
    return poolText(pool, text);
}

} // namespace

// Builds an entry in the pool and puts it in the list only when it is filled, so a failure on the
// way leaves unused pool memory but never a half-made entry to be found. spec may be null; the
// access path is then info->fsName.
int AddCorrItem(CorrCTable* t, fileSpec_t* spec, const fsInfo_t* info, corrCID_t* corrID)
{
    corrCPriv* p = privOf(t);
    if (!p || !info) return RC_INTERNAL_ERROR;
    // The pool is missing after ccRemTable and is made again here.
    if (p->pool == MEMPOOL_INVALID && (p->pool = mpCreate(CT_POOL_KB)) == MEMPOOL_INVALID) return RC_NO_MEMORY;
    corrCEntry* e = static_cast<corrCEntry*>(mpAlloc(p->pool, sizeof(corrCEntry)));
    if (!e) return RC_NO_MEMORY;
    // Optional texts, assocFsID, clusterDisk and duplicate rely on this zeroing, as not every
    // entry gets them set below.
    memset(e, 0, sizeof *e);
    e->corrCID = (corrCID_t)e;
    e->fsName = entryName(p->pool, info);
    e->typeName = poolText(p->pool, info->typeName);
    e->fsAccess = poolText(p->pool, spec && spec->fs ? spec->fs : info->fsName);
    if (!e->fsName || !e->typeName || !e->fsAccess) return RC_NO_MEMORY;
    if (spec && spec->serverName && !(e->serverName = poolText(p->pool, spec->serverName))) return RC_NO_MEMORY;
    if (spec && spec->targetService && !(e->targetService = poolText(p->pool, spec->targetService)))
        return RC_NO_MEMORY;
    if (info->namingFlag1 && info->extraText && !(e->extraText = poolText(p->pool, info->extraText)))
        return RC_NO_MEMORY;
    e->delimiter = info->dirDelimiter;
    e->value16 = info->value16;
    e->driveLetter = info->driveLetter;
    e->fsCapacity = info->fsCapacity;
    e->fsOccupancy = info->fsOccupancy;
    e->fsGUICapacity = info->fsGUICapacity;
    e->blockSize = info->blockSize;
    e->fsPercntUsed = info->fsPercntUsed;
    e->Remote = info->Remote;
    e->Removable = info->Removable;
    e->namingFlag1 = info->namingFlag1;
    e->namingFlag2 = info->namingFlag2;
    e->namingFlag3 = info->namingFlag3;
    e->virtualFlag = info->virtualFlag;
    e->rootInode = info->rootInode;
    e->driveType = info->driveType;
    // The entry remembers its list item so that ccGetNextItem can go on from it without a search.
    e->item = llInsertAtBottom(p->list, e);
    if (!e->item) return RC_NO_MEMORY;
    if (corrID) *corrID = e->corrCID;
    if (spec) fmSetCorrEntry(spec, e);
    // Marks entries that share a name but not an access path. If "data" is listed under "/mnt/a"
    // and then added under "/mnt/b", both get duplicate = 1, so the mark can also change an older
    // entry.
    if (info->namingFlag1) {
        for (ListItem_t* i = p->list->head; i; i = i->next) {
            corrCEntry* o = static_cast<corrCEntry*>(i->data);
            // The file system compares names case-sensitively here.
            if (o != e && strcmp(o->fsName, e->fsName) == 0 && strcmp(o->fsAccess, e->fsAccess) != 0)
                o->duplicate = e->duplicate = 1;
        }
    }
    return RC_OK;
}

CorrCTable* new_CorrCTable()
{
    CorrCTable* t = static_cast<CorrCTable*>(zqvMalloc(sizeof(CorrCTable), __FILE_NAME__, __LINE__));
    if (!t) return nullptr;
    memset(t, 0, sizeof *t);
    corrCPriv* p = static_cast<corrCPriv*>(zqvMalloc(sizeof(corrCPriv), __FILE_NAME__, __LINE__));
    if (!p) {
        zqvFree(t, __FILE_NAME__, __LINE__);
        return nullptr;
    }
    p->list = new_LinkedList(nullptr);
    p->pool = mpCreate(CT_POOL_KB);
    // Set before the check below, so that delete_CorrCTable can release whichever of list and pool
    // was made.
    t->priv = p;
    if (!p->list || p->pool == MEMPOOL_INVALID) {
        delete_CorrCTable(t);
        return nullptr;
    }
    t->ctGetTable = ccGetTable;
    t->ctRemTable = ccRemTable;
    t->ctCheckAddFileSpace = ccCheckAddFileSpace;
    t->ctGetNumEntries = ccGetNumEntries;
    t->ctGetNextItem = ccGetNextItem;
    t->ctFindItem = ccFindItem;
    t->ctGetcorrCID = ccGetcorrCID;
    t->ctGetFilespaceName = ccGetName;
    t->ctGetFilespaceAccess = ccGetAccess;
    t->ctGetFilespaceType = ccGetType;
    t->ctGetDriveLetter = ccGetDriveLetter;
    t->ctGetAssociatedFsID = ccGetAssoc;
    t->ctSetAssociatedFsID = ccSetAssoc;
    t->ctIsClusterDisk = ccIsClusterDisk;
    return t;
}

// Also takes a table that new_CorrCTable could only partly build. The list items point into the
// pool, so they go before it, and priv goes before the table that holds it.
void delete_CorrCTable(CorrCTable* t)
{
    if (!t) return;
    if (corrCPriv* p = t->priv) {
        if (p->list) llDeleteAllItems(p->list);
        delete_LinkedList(p->list);
        if (p->pool != MEMPOOL_INVALID) mpDestroy(p->pool);
        zqvFree(p, __FILE_NAME__, __LINE__);
    }
    zqvFree(t, __FILE_NAME__, __LINE__);
}

int SearchOnfsAccess(void* data, void* key) { return searchAccess(data, key); }

// Case-insensitive only for file-system types the platform reports so
// (none here) and a client type other than removable.
int SearchOnFilespace(void* data, void* key)
{
    const corrCEntry* e = static_cast<corrCEntry*>(data);
    int c = (psIsFSCaseInsensitive(e->typeName) && e->driveType != FS_DRIVE_REMOVABLE)
                ? stricmp(e->fsName, static_cast<const char*>(key))
                : strcmp(e->fsName, static_cast<const char*>(key));
    // Folds the comparison into the list search's codes: entry "b" against key "a" gives 1, the
    // reverse gives 2.
    return c == 0 ? 0 : c > 0 ? 1 : 2;
}
