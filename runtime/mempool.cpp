// Memory pools: a table of 511 pools, each a list of chunks sorted by
// free space (largest first) from which pieces are laid one after the
// other. Pools are freed whole; a shared pool is one System V segment.
#include "runtime/mempool.h"
#include "messages/msgnames.h"
#include "runtime/memassert.h"
#include "runtime/memheap.h"
#include "jur/psshmem.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// Chunk header, in front of the pieces. used + freeBytes stays equal to the payload from newChunk
// on; used is also the offset, counted from the end of this header, at which the next piece goes.
struct MpChunk {
    uint32_t used;
    uint32_t freeBytes;
    MpChunk* next;
};
static_assert(sizeof(MpChunk) == MP_CHUNK_HEAD);

struct MpEntry {
    // Doubles as the in-use mark: entryOf takes an entry with 0 here as no pool, whatever the
    // other fields hold.
    uint32_t incSize;       // chunk size; 0 while the entry is free
    uint32_t minPayload;
    MpChunk* chunks;        // ends with ListSentry
    MpEntry* nextFree;
    int      shared;
    int      shmId;
    int      full;
    int      handle;
    void*    shmAddr;       // attach address of the shared segment
};

MpEntry* PoolTable      = nullptr;
int      PoolEntryCount = 0;
MpEntry* FreeEntryList  = nullptr;
// Set when a pool has been marked full, so that mpDestroy walks the table to clear the marks only
// when there is one to clear.
int      MemFull        = 0;
bool     Override       = false;
// Shared end of the chunk lists. Its 0 free bytes stop both walks in poolGet without a null test:
// a piece takes at least 8 bytes, and 0 is greater than no chunk's free space. It also makes an
// empty pool look like one whose first chunk has no room.
MpChunk  ListSentry     = {0, 0, nullptr};
char     EmptyString[1] = {0};

char* dataOf(MpChunk* c) { return (char*)c + MP_CHUNK_HEAD; }

// An entry in use, or null.
MpEntry* entryOf(MemPool pool)
{
    // Before the first mpCreate the count is 0, so every handle is refused here and the null table
    // is not read.
    if (pool < 1 || pool >= PoolEntryCount) return nullptr;
    MpEntry* e = &PoolTable[pool];
    return e->incSize ? e : nullptr;
}

// A handle the caller must have got from mpCreate.
MpEntry* tableEntry(MemPool pool)
{
    MEM_ASSERT(pool >= 1 && pool < PoolEntryCount);
    return &PoolTable[pool];
}

void setFull(MpEntry* e)
{
    e->full = 1;
    MemFull = 1;
}

// A new chunk for a piece of n bytes. A shared pool has exactly one: its
// segment, made at the first piece; offsets count from there.
MpChunk* newChunk(MpEntry* e, uint32_t n)
{
    MpChunk* c;
    uint32_t payload;
    if (e->shared) {
        payload = e->incSize - MP_CHUNK_HEAD;
        // An id other than -1 means the segment exists already. A second one is refused because
        // stored offsets have a single base, so a shared pool that runs out of room becomes full.
        if (e->shmId != -1 || n > payload) return nullptr;
        int id;
        c = (MpChunk*)pkShmMalloc(e->incSize, &id);
        if (!c) return nullptr;
        e->shmId = id;
        e->shmAddr = c;
    } else {
        // With 4 KB chunks the ordinary payload is 4096 - 16 - 16 = 4064 bytes. A piece of 5000
        // gets a chunk of exactly 5000, and under Override a chunk is just as large as its piece.
        payload = (Override || n >= e->minPayload) ? n : e->minPayload;
        c = (MpChunk*)ZQ_MALLOC((long)payload + MP_CHUNK_HEAD);
        if (!c) return nullptr;
    }
    c->used = 0;
    c->freeBytes = payload;
    return c;
}

// PoolGet: a piece of the pool, or null (and the pool full).
void* poolGet(MpEntry* e, long size)
{
    if (e->full) return nullptr;
    // Keeps the cast below and the sum with the chunk header within 32 bits even after rounding
    // up; a larger size would wrap to a small piece.
    if (size > (long)UINT32_MAX - MP_CHUNK_HEAD - MP_PIECE_ALIGN) { setFull(e); return nullptr; }
    uint32_t n = (uint32_t)mpPieceSize(size);

    MpChunk* c = e->chunks;
    // The list is sorted, so when the first chunk has no room for n, no other has. Override forces
    // a new chunk for ordinary pools but leaves a shared pool in its one segment.
    if (c->freeBytes < n || (Override && !e->shared)) {
        c = newChunk(e, n);
        if (!c) { setFull(e); return nullptr; }
        c->next = e->chunks;
        e->chunks = c;
    } else {
        while (c->next->freeBytes >= n) c = c->next;    // the tightest chunk that holds n
    }
    void* piece = dataOf(c) + c->used;
    c->used += n;
    c->freeBytes -= n;

    // Keep the list sorted by free space, largest first.
    if (c->next->freeBytes > c->freeBytes) {
        // Example: chunks with 500, 300 and 100 bytes free, and a piece of 250. The walk above
        // picks 300, which drops to 50; the chunk is unlinked and put back behind 100, just before
        // the sentry. Without this the test of the first chunk in poolGet would no longer speak
        // for the whole list.
        MpChunk** link = &e->chunks;
        while (*link != c) link = &(*link)->next;
        *link = c->next;
        while ((*link)->freeBytes > c->freeBytes) link = &(*link)->next;
        c->next = *link;
        *link = c;
    }
    return piece;
}

void resetEntry(MpEntry* e)
{
    // Leaves handle and nextFree alone: the handle is fixed when the table is made, and the
    // callers manage the free list.
    e->incSize = 0;
    e->minPayload = 0;
    e->chunks = &ListSentry;
    e->shared = 0;
    e->shmId = -1;
    e->shmAddr = nullptr;
    e->full = 0;
}

// Pool statistics under MEMORY: the handle, the chunk size, each chunk's
// number, and the pool's total.
void traceStats(MpEntry* e)
{
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_STATISTICS_MEMORY_POOL, e->handle);
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_CHUNK_SIZE_BYTES, e->incSize);
    unsigned long total = 0;
    int number = 0;
    for (MpChunk* c = e->chunks; c != &ListSentry; c = c->next) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_CHUNK, ++number);
        total += MP_CHUNK_HEAD + c->used + c->freeBytes;
    }
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_POOL_TOTAL_BYTES, total);
}

} // namespace

void mpPoolInit()
{
    // Forgets the state and frees nothing, so pools still in use must go through mpDestroyAll
    // first. Override is switched off only here.
    PoolTable = nullptr;
    PoolEntryCount = 0;
    FreeEntryList = nullptr;
    MemFull = 0;
    Override = false;
}

MemPool mpCreate(int kb)
{
    if (kb > MP_MAX_KB) {
        TRLOG(TR_MEMORY, "mpCreate: chunk size of %d KB refused, the largest is %ld KB", kb, MP_MAX_KB);
        return MEMPOOL_INVALID;
    }
    if (!FreeEntryList) {
        // A table with an empty free list means that handles 1 to 511 are all in use; the table
        // does not grow.
        if (PoolTable) {
            trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_NO_MEMORY_POOL_FREE);
            return MEMPOOL_INVALID;
        }
        PoolTable = (MpEntry*)ZQ_CALLOC(MP_TABLE_SIZE, sizeof(MpEntry));
        if (!PoolTable) {
            TRNLSLOG(TR_MEMORY, MSG_UNABLE_ALLOCATE_MEMORY_POOL);
            return MEMPOOL_INVALID;
        }
        PoolEntryCount = MP_TABLE_SIZE;
        for (int i = 1; i < MP_TABLE_SIZE; ++i) {
            resetEntry(&PoolTable[i]);
            PoolTable[i].handle = i;
            PoolTable[i].nextFree = i + 1 < MP_TABLE_SIZE ? &PoolTable[i + 1] : nullptr;
        }
        FreeEntryList = &PoolTable[1];
    }
    MpEntry* e = FreeEntryList;
    FreeEntryList = e->nextFree;
    e->nextFree = nullptr;
    resetEntry(e);
    // No chunk is obtained yet; the first piece does that. This leaves time for mpSetShmPoolBit,
    // which has to come before the first piece to put the pool in shared memory.
    e->incSize = (uint32_t)mpChunkSize(kb);
    e->minPayload = (uint32_t)mpMinChunkPayload(kb);
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_MEMORY_POOL_CREATED_CHUNKS, e->handle, e->incSize);
    return e->handle;
}

void* mpAlloc(MemPool pool, long size)
{
    MpEntry* e = entryOf(pool);
    if (!e) {
        TRNLSLOG(TR_MEMORY, MSG_MEMORY_POOL_NOT_USE, pool);
        return nullptr;
    }
    if (size < 1) {
        TRNLSLOG(TR_MEMORY, MSG_MEMORY_POOL_ASKED_PIECE, pool);
        return nullptr;
    }
    void* piece = poolGet(e, size);
    if (!piece) {
        if (Trace[TR_MEMORY] || Trace[TR_GENERAL]) trNlsPrintf(__FILE_NAME__, __LINE__, MSG_MEMORY_POOL_NO_MEMORY, pool);
        return nullptr;
    }
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_MEMORY_POOL_PIECE_BYTES, (unsigned long)mpPieceSize(size));
    return piece;
}

char* mpStrDup(MemPool pool, const char* text)
{
    MpEntry* e = entryOf(pool);
    if (!e) {
        TRNLSLOG(TR_MEMORY, MSG_MEMORY_POOL_NOT_USE, pool);
        return nullptr;
    }
    if (!text) return nullptr;
    // An empty text takes nothing from the pool. The one static byte is shared by all pools and
    // outlives them, so callers must not write to it.
    if (!*text) return EmptyString;
    // Counts the terminator: a text of 8 characters needs 9 bytes and takes 16 from the chunk.
    size_t len = strlen(text) + 1;
    char* piece = (char*)poolGet(e, (long)len);
    if (!piece) {
        if (Trace[TR_MEMORY] || Trace[TR_GENERAL]) trNlsPrintf(__FILE_NAME__, __LINE__, MSG_NO_MEMORY_LEFT_MEMORY, text);
        return nullptr;
    }
    memcpy(piece, text, len);
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_MEMORY, MSG_MEMORY_POOL_PIECE_BYTES, (unsigned long)mpPieceSize((long)len));
    return piece;
}

void mpDestroy(MemPool pool)
{
    MpEntry* e = entryOf(pool);
    if (!e) {
        TRNLSLOG(TR_MEMORY, MSG_MEMORY_POOL_CANNOT_DESTROYED, pool);
        return;
    }
    if (Trace[TR_MEMORY]) traceStats(e);
    for (MpChunk* c = e->chunks; c != &ListSentry;) {
        // Read before the chunk goes back, since the link lies inside it.
        MpChunk* next = c->next;
        if (e->shared && c == e->shmAddr) pkReleaseShrMem(e->shmId, c);
        else ZQ_FREE(c);
        c = next;
    }
    resetEntry(e);
    // The entry goes to the front of the list, so the next mpCreate hands out this same handle
    // again.
    e->nextFree = FreeEntryList;
    FreeEntryList = e;
    // Memory came back, so every pool may try again, not just this one; without this a full pool
    // would refuse pieces until its own end.
    if (MemFull) {
        for (int i = 1; i < PoolEntryCount; ++i) PoolTable[i].full = 0;
        MemFull = 0;
    }
}

void mpDestroyAll()
{
    if (!PoolTable) return;
    for (int i = 1; i < PoolEntryCount; ++i)
        if (PoolTable[i].incSize) mpDestroy(i);
    ZQ_FREE(PoolTable);
    PoolTable = nullptr;
    PoolEntryCount = 0;
    FreeEntryList = nullptr;
    MemFull = 0;
}

int mpStatus(MemPool pool)
{
    // Looks at the range only: a handle whose entry is free reads as 0, not as -1.
    if (pool < 1 || pool >= PoolEntryCount) return -1;
    return PoolTable[pool].full;
}

void mpPoolOverride() { Override = true; }

void mpSetShmPoolBit(MemPool pool) { tableEntry(pool)->shared = 1; }

// Stays -1 until the first piece has made the segment.
int mpGetShmPoolID(MemPool pool) { return tableEntry(pool)->shmId; }

void* mpGetShmPoolAddr(MemPool pool)
{
    MpEntry* e = tableEntry(pool);
    if (e->shared) return e->shmAddr;
    // An ordinary pool answers with the chunk now first in its list, which later pieces can
    // change. The address is that of the chunk header, so data starts 16 bytes on.
    return e->chunks == &ListSentry ? nullptr : e->chunks;
}
