// Adding entries to the restore list: the pool, the name table, the slot
// array, the hard-link groups found through a hash on inode and file
// space, and the release of all of them.
#include "engine/restlist.h"
#include "messages/msgnames.h"

#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The count is a power of two, so the modulo in linkKey keeps just the low 12 bits of the hash.
constexpr uint32_t kLinkBuckets = 4096;
constexpr uint32_t kPlaceBuckets = 4096;
// Returned by rpAbort alone; add answers a busy list with RC_SYSTEM_ERROR instead.
constexpr int      kBusy = 113;

// Allocated from the pool and zeroed by prepare, so it lives as long as the entries and places its
// chains point to. The place heads are part of the struct because each entry needs a place; the
// link heads are a separate block, so a restore without hard links does not pay for them.
struct LinkHash {
    rpLinkGroup** bucket;   // kLinkBuckets chains, made at the first linked entry
    rpLinkGroup* tail;   // last group of the obj->linkGroups list
    RestorePlace* places[kPlaceBuckets];
    RestorePlace* lastPlace;   // the place of the entry added last
};

// The products wrap at 32 bits. Inode 1 in file space 0 gives bucket 2481, in file space 1 bucket
// 1926. Inodes 1 and 4097 of one file space share a chain, so a hit in a bucket proves nothing
// until sameLink has compared the entries.
uint32_t linkKey(uint32_t inode, uint32_t fsID) { return (inode * 2654435761u ^ fsID * 40503u) % kLinkBuckets; }

// Whether two entries name the same file. Inode numbers get reused, so an equal inode and file
// space are not enough: owner, mode, times and size must agree too. Half of these values sit in
// the entry's packed attributes, the other half in the shape shared through its place.
bool sameLink(const RestoreEntry* e, const RestoreEntry* n)
{
    const RlAttrib& a = e->attrib;
    const RlAttrib& b = n->attrib;
    const Attrib* as = e->place->shape;
    const Attrib* bs = n->place->shape;
    return a.inode == b.inode && as->mode == bs->mode && as->uid == bs->uid && as->gid == bs->gid &&
           a.mtime == b.mtime && a.ctime == b.ctime && as->platformWords[0] == bs->platformWords[0] &&
           rpObjectSize(e) == rpObjectSize(n) && e->place->fsID == n->place->fsID;
}

// Drops the whole list, not just the entry that failed: entries added earlier lie in the same
// pool, so pointers to them are dead after this.
void failAll(RestoreObj* obj)
{
    rpDestroyRestList(obj);
    rmDestroyMemPool(obj);
}

// Builds whatever is still missing, so the first add sets everything up and later ones mostly just
// check for room. The pool must come first, as the link hash is allocated from it. A failure part
// way needs no undoing here, since add then calls failAll.
int prepare(RestoreObj* obj)
{
    if (obj->pool == MEMPOOL_INVALID) {
        obj->pool = mpCreate(RP_POOL_SIZE);
        if (obj->pool == MEMPOOL_INVALID) return RC_NO_MEMORY;
    }
    if (!obj->names) {
        obj->names = hsCreateHashTable(0);
        if (!obj->names) return RC_NO_MEMORY;
    }
    if (!obj->linkHash) {
        void* h = mpAlloc(obj->pool, sizeof(LinkHash));
        if (!h) return RC_NO_MEMORY;
        memset(h, 0, sizeof(LinkHash));
        obj->linkHash = h;
    }
    if (!obj->list) {
        obj->list = static_cast<RestoreEntry**>(zqvCalloc(RM_LIST_STEP, sizeof(RestoreEntry*), __FILE_NAME__, __LINE__));
        if (!obj->list) return RC_NO_MEMORY;
        obj->capacity = RM_LIST_STEP;
        obj->count = 0;
        obj->linkedNames = 0;
    }
    // Linked names count towards the capacity although place gives them no slot of their own.
    // After this check at least one slot is free at obj->count, which place relies on when it
    // stores without testing.
    if (obj->count + obj->linkedNames >= obj->capacity) {
        // By half its size: the copy a growth leaves behind is then filled
        // by the entries that follow; steps of a fixed size left a hole as
        // large as the whole list, and copied it once per step.
        uint32_t more = obj->capacity + std::max(RM_LIST_STEP, obj->capacity / 2);
        // The result goes to p first: obj->list keeps the old pointer on failure, and failAll can
        // still free it.
        void* p = zqvRealloc(obj->list, long(more) * long(sizeof(RestoreEntry*)), __FILE_NAME__, __LINE__);
        if (!p) {
            TRNLSLOG(TR_GENERAL, MSG_RESTORE_LIST_COULD_NOT_GROW, obj->capacity);
            return RC_NO_MEMORY;
        }
        obj->list = static_cast<RestoreEntry**>(p);
        obj->capacity = more;
    }
    return RC_OK;
}

// The stored copy of text; near is the same name of the place added last,
// which most entries share.
const char* intern(RestoreObj* obj, const char* text, const char* near)
{
    return hsHashNameNear(obj->names, obj->pool, text ? text : "", near);
}

bool samePlace(const RestorePlace* p, const RestorePlace& q)
{
    // Names and shape are compared by address. A field added to RestorePlace that tells places
    // apart must be compared here as well, or entries that differ in it would silently share one
    // place.
    return p->hl == q.hl && p->destFs == q.destFs && p->destHl == q.destHl && p->shape == q.shape && p->fsID == q.fsID &&
           p->connection == q.connection && p->tsaType == q.tsaType && p->nameSpace == q.nameSpace &&
           p->delimiter == q.delimiter && p->newDest == q.newDest;
}

// The place q, found or added; its names are interned already, so equal
// names are equal pointers.
const RestorePlace* placeOf(RestoreObj* obj, const RestorePlace& q)
{
    LinkHash* h = static_cast<LinkHash*>(obj->linkHash);
    // Entries of one directory tend to arrive together, so this usually saves the hash and the
    // chain walk.
    if (h->lastPlace && samePlace(h->lastPlace, q)) return h->lastPlace;
    const uintptr_t mix = reinterpret_cast<uintptr_t>(q.hl) ^ (reinterpret_cast<uintptr_t>(q.destHl) >> 4) ^
                          (reinterpret_cast<uintptr_t>(q.destFs) >> 8) ^ (reinterpret_cast<uintptr_t>(q.shape) >> 3) ^
                          q.fsID;
    // The shift drops the lowest bits of the product, which vary least because the mixed values
    // are mostly aligned addresses.
    RestorePlace** head = &h->places[(mix * 2654435761u >> 7) % kPlaceBuckets];
    RestorePlace* p = *head;
    while (p && !samePlace(p, q)) p = p->next;
    if (!p) {
        p = static_cast<RestorePlace*>(mpAlloc(obj->pool, sizeof(RestorePlace)));
        if (!p) return nullptr;
        *p = q;
        // Must follow the copy of q, which would otherwise overwrite the chain pointer with q's
        // null.
        p->next = *head;
        *head = p;
    }
    h->lastPlace = p;
    return p;
}

// Builds an entry in the pool without adding it to the list; null on any failure, which add
// reports as RC_NO_MEMORY. prepare must have run, since the link hash is read at once. What
// neighbouring entries have in common goes into a shared place, which therefore must not be
// changed for the sake of one entry.
RestoreEntry* makeEntry(RestoreObj* obj, RestoreSpec* spec, uint32_t fsID, const char* hl, const char* ll,
                        int32_t connection, uint8_t tsaType, uint8_t nameSpace, const char* destFs,
                        const char* destHl, const char* destLl, const Attrib* attrib, const ServerAttrib* sa)
{
    RestorePlace q{};
    const RestorePlace* last = static_cast<LinkHash*>(obj->linkHash)->lastPlace;
    q.hl = intern(obj, hl, last ? last->hl : nullptr);
    q.destFs = intern(obj, destFs, last ? last->destFs : nullptr);
    // Without a destination path of its own the object keeps its source path.
    q.destHl = intern(obj, destHl ? destHl : hl, last ? last->destHl : nullptr);
    if (!q.hl || !q.destFs || !q.destHl) return nullptr;
    q.fsID = fsID;
    q.connection = connection;
    q.tsaType = tsaType;
    q.nameSpace = nameSpace;
    q.delimiter = spec && spec->source && spec->source->dirDelimiter ? spec->source->dirDelimiter : '/';
    q.newDest = spec && spec->dest ? 1 : 0;

    const Attrib none{};
    const Attrib* a = attrib ? attrib : &none;
    RlAttrib packed{};
    // Has to precede placeOf: the shape it sets is part of what identifies a place.
    if (rlPackAttrib(obj, a, &packed, &q.shape) != RC_OK) return nullptr;
    const RestorePlace* where = placeOf(obj, q);
    if (!where) return nullptr;

    if (!ll) ll = "";
    const bool linked = a->objType & ATTR_MARK_LINKED;
    // Room and layout must be given the same names and the same linked flag, or rpLayEntry writes
    // past the block.
    void* mem = mpAlloc(obj->pool, rpEntryRoom(ll, destLl, linked));
    if (!mem) return nullptr;
    RestoreEntry* e = rpLayEntry(mem, ll, destLl, linked);
    e->place = where;
    e->attrib = packed;
    // Without a server record these fields stay zero, as rpLayEntry left them, so the entry is not
    // marked active.
    if (sa) {
        e->versionId = sa->objId;
        memcpy(e->restoreOrder, sa->restoreOrder, sizeof(e->restoreOrder));
        e->insDate = sa->insDate;
        e->active = sa->state == 1 ? 1 : 0;
    }
    e->mountWait = spec && spec->waitNotice == 2 ? 1 : 0;
    return e;
}

// Adds e; *firstOfLink gets the first entry of its hard link, or null.
int place(RestoreObj* obj, RestoreEntry* e, RestoreEntry** firstOfLink)
{
    *firstOfLink = nullptr;
    // An unlinked entry, or the first name of a hard link, takes a list slot. Each further name is
    // only chained to the first one and is found through it, never through obj->list.
    LinkHash* h = static_cast<LinkHash*>(obj->linkHash);
    if (e->attrib.objType & ATTR_MARK_LINKED) {
        if (!h->bucket) {
            h->bucket = static_cast<rpLinkGroup**>(mpAlloc(obj->pool, kLinkBuckets * sizeof(rpLinkGroup*)));
            if (!h->bucket) return RC_NO_MEMORY;
            memset(h->bucket, 0, kLinkBuckets * sizeof(rpLinkGroup*));
        }
        uint32_t k = linkKey(e->attrib.inode, e->place->fsID);
        for (rpLinkGroup* g = h->bucket[k]; g; g = g->hashNext) {
            if (!sameLink(g->first, e)) continue;
            // The new name goes directly behind the first: adding A, B and C of one file gives A,
            // C, B. The first entry's old successor has to be read before it is overwritten on the
            // next line.
            rpSetNextLink(e, rpNextLink(g->first));
            rpSetNextLink(g->first, e);
            ++obj->linkedNames;
            *firstOfLink = g->first;
            return RC_OK;
        }
        rpLinkGroup* g = static_cast<rpLinkGroup*>(mpAlloc(obj->pool, sizeof(rpLinkGroup)));
        if (!g) return RC_NO_MEMORY;
        g->next = nullptr;
        // The slot that e takes at the end of this function, so count must not be raised before
        // this.
        g->index = obj->count;
        g->first = e;
        g->hashNext = h->bucket[k];
        h->bucket[k] = g;
        // Appending at the tail keeps the groups in the order their first names were added, while
        // the hash chains run newest first.
        if (h->tail) h->tail->next = g;
        else obj->linkGroups = g;
        h->tail = g;
    }
    obj->list[obj->count++] = e;
    return RC_OK;
}

int add(RestoreObj* obj, RestoreSpec* spec, uint32_t fsID, const char* hl, const char* ll, int32_t connection,
        uint8_t tsaType, uint8_t nameSpace, const char* destFs, const char* destHl, const char* destLl,
        const Attrib* attrib, const ServerAttrib* sa, RestoreEntry** firstOfLink)
{
    // Tested before anything else, so that a refused add does not reach failAll and destroy the
    // list in use.
    if (obj->busy) {
        TRNLSLOG(TR_GENERAL, MSG_RESTORE_LIST_RESTORED_NO_OBJECT);
        return RC_SYSTEM_ERROR;
    }
    int rc = prepare(obj);
    RestoreEntry* e = nullptr;
    if (rc == RC_OK) {
        e = makeEntry(obj, spec, fsID, hl, ll, connection, tsaType, nameSpace, destFs, destHl, destLl, attrib, sa);
        rc = e ? place(obj, e, firstOfLink) : RC_NO_MEMORY;
    }
    if (rc != RC_OK) failAll(obj);
    return rc;
}

} // namespace

// Bytes for one entry: an optional link pointer, the fixed fields up to ll, the name, and the
// destination name where it differs. For a linked "a.txt" restored as "b.txt" that is the pointer,
// the fixed part and 6 + 6 bytes; with the name unchanged the last 6 fall away.
long rpEntryRoom(const char* ll, const char* destLl, bool linked)
{
    const bool renamed = destLl && strcmp(destLl, ll) != 0;
    return long(linked ? sizeof(RestoreEntry*) : 0) + long(offsetof(RestoreEntry, ll)) + long(strlen(ll)) + 1 +
           (renamed ? long(strlen(destLl)) + 1 : 0);
}

// Fills a block of at least rpEntryRoom bytes. For a linked entry the returned pointer is not the
// start of the block: the link pointer lies just in front of it, and linkSlot records that it is
// there.
RestoreEntry* rpLayEntry(void* mem, const char* ll, const char* destLl, bool linked)
{
    char* at = static_cast<char*>(mem);
    if (linked) {
        *reinterpret_cast<RestoreEntry**>(at) = nullptr;
        at += sizeof(RestoreEntry*);
    }
    RestoreEntry* e = reinterpret_cast<RestoreEntry*>(at);
    memset(e, 0, offsetof(RestoreEntry, ll));
    e->linkSlot = linked ? 1 : 0;
    const size_t n = strlen(ll) + 1;
    memcpy(e->ll, ll, n);
    if (destLl && strcmp(destLl, ll) != 0) {
        e->renamed = 1;
        memcpy(e->ll + n, destLl, strlen(destLl) + 1);
    }
    return e;
}

// Adds an entry without telling the caller whether it joined an existing hard link.
int rpAdd(RestoreObj* obj, RestoreSpec* spec, uint32_t fsID, const char* hl, const char* ll, int32_t connection,
          uint8_t tsaType, uint8_t nameSpace, const char* destFs, const char* destHl, const char* destLl,
          const Attrib* attrib, const ServerAttrib* serverRecord)
{
    RestoreEntry* first = nullptr;
    return add(obj, spec, fsID, hl, ll, connection, tsaType, nameSpace, destFs, destHl, destLl, attrib, serverRecord,
               &first);
}

// As rpAdd, but *found becomes 1 when the entry is a further name of a file already listed, and
// *firstDest gets a new file spec, the caller's to delete, for where the first name goes.
int rpAddHL(RestoreObj* obj, RestoreSpec* spec, uint32_t fsID, const char* hl, const char* ll, int32_t connection,
            uint8_t tsaType, uint8_t nameSpace, const char* destFs, const char* destHl, const char* destLl,
            const Attrib* attrib, const ServerAttrib* serverRecord, int* found, fileSpec_t** firstDest)
{
    if (found) *found = 0;
    if (firstDest) *firstDest = nullptr;
    RestoreEntry* first = nullptr;
    int rc = add(obj, spec, fsID, hl, ll, connection, tsaType, nameSpace, destFs, destHl, destLl, attrib,
                 serverRecord, &first);
    if (rc != RC_OK || !first) return rc;
    if (found) *found = 1;
    if (firstDest) {
        *firstDest = GetDestName(first);
        // Unlike a failure inside add, this one leaves the list standing with the new entry in it.
        if (!*firstDest) return RC_NO_MEMORY;
    }
    return RC_OK;
}

// Frees just the two arrays; entries, places and link groups are pool memory and go with
// rmDestroyMemPool. The cleared pointers make a second call free nothing and let prepare start a
// new array.
void rpDestroyRestList(RestoreObj* obj)
{
    if (obj->list) zqvFree(obj->list, __FILE_NAME__, __LINE__);
    obj->list = nullptr;
    // The pick array points into the list's pool.
    if (obj->pick) zqvFree(obj->pick, __FILE_NAME__, __LINE__);
    obj->pick = nullptr;
    obj->pickCount = 0;
    obj->count = 0;
    obj->capacity = 0;
    obj->linkedNames = 0;
}

// Gives up the list and its pool, unless the list is busy: then nothing is touched.
int rpAbort(RestoreObj* obj)
{
    if (obj->busy) return kBusy;
    rpDestroyRestList(obj);
    rmDestroyMemPool(obj);
    return RC_OK;
}

// A new file spec for the entry's destination, owned by the caller, or null.
fileSpec_t* GetDestName(const RestoreEntry* e)
{
    fileSpec_t* f = fmNewFileSpec(e->place->destFs, e->place->destHl, rpDestLl(e));
    if (!f) return nullptr;
    fmSetDirDelimiter(f, e->place->delimiter);
    fmSetfsID(f, e->place->fsID);
    return f;
}

fileSpec_t* getDestFileSpec(const RestoreSpec* spec, const RestoreEntry* e)
{
    fileSpec_t* f = GetDestName(e);
    if (!f) return nullptr;
    // Connection and name space settings come from the destination the user gave, else from the
    // source; with neither, the spec stays as GetDestName made it.
    const fileSpec_t* from = spec && spec->dest ? spec->dest : spec ? spec->source : nullptr;
    if (from) {
        fmSetConnection(f, from->connection);
        fmSetTsaType(f, from->tsaType);
        fmSetNameSpace(f, from->nameSpace);
        fmSetServerNameSpace(f, from->serverNameSpace);
        fmSetDriveLetter(f, from->driveLetter);
        if (from->volume) fmSetVolume(f, from->volume);
        fmSetFsIsLocal(f, from->fsIsLocal);
    }
    fmSetfsID(f, e->place->fsID);
    return f;
}

void DebugRestEntry(const RestoreEntry* e)
{
    TRACE(TR_GENERAL, "entry %u.%u fs %u '%s' '%s' as '%s' '%s' '%s' order %u %u %u %u %u done %u\n",
          e->versionId.hi, e->versionId.lo, e->place->fsID, e->place->hl, e->ll, e->place->destFs, e->place->destHl,
          rpDestLl(e),
          e->restoreOrder[0], e->restoreOrder[1], e->restoreOrder[2], e->restoreOrder[3], e->restoreOrder[4],
          e->done);
}

// The logged count covers list slots only. With A and C as names of one file and B another, it
// says 2, yet three entries are traced: A, C, B.
void TestRestList(const RestoreObj* obj)
{
    TRNLSLOG(TR_GENERAL, MSG_RESTORE_LIST_SERVER_ORDER, obj->count);
    for (uint32_t i = 0; i < obj->count; ++i) {
        DebugRestEntry(obj->list[i]);
        for (const RestoreEntry* l = rpNextLink(obj->list[i]); l; l = rpNextLink(l)) DebugRestEntry(l);
    }
    TRNLSLOG(TR_GENERAL, MSG_END_RESTORE_LIST);
}
