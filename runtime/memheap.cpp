// The segment heap: blocks up to ZQ_SEG_SIZE carved from segments of about
// 64 KB, larger ones taken one by one from the system allocator, free
// blocks merged with their neighbours and kept in size bins. These are the
// operations under the public calls (memfront.cpp), which name their
// caller; misuse is reported and changes nothing.
#ifndef ZQ_HEAP_MALLOC
#include "runtime/memheap.h"
#include "runtime/memassert.h"
#include "runtime/memcommon.h"
#include "runtime/memform.h"
#include "runtime/membins.h"
#include "runtime/memtexts.h"
#include "runtime/trace.h"

#include <cstdlib>
#include <cstring>

HeapState ZqvHeap;

// ---- the record of segments and direct blocks ----

static inline uintptr_t granuleKey(uintptr_t a) { return (a >> HEAP_SEG_SHIFT) + 1; }

HeapSeg* heapSegOf(const void* ptr)
{
    HeapState& H = ZqvHeap;
    HeapSeg*& recent = H.recentSegs[heapSegCacheSlot(ptr)];
    if (recent && heapSegHolds(recent, ptr)) return recent;
    HeapSeg* g = (HeapSeg*)miFind(H.segIndex, granuleKey((uintptr_t)ptr),
                                  [ptr](const void* seg) { return heapSegHolds((const HeapSeg*)seg, ptr); });
    if (g) recent = g;
    return g;
}

bool heapIsDirect(const void* ptr)
{
    return miFind(ZqvHeap.dirIndex, (uintptr_t)ptr, [](const void*) { return true; }) != nullptr;
}

static bool segEnlist(HeapSeg* g)
{
    uintptr_t first = granuleKey((uintptr_t)g);
    uintptr_t last = granuleKey((uintptr_t)g + HEAP_SEG_ALLOC - 1);
    if (!miAdd(ZqvHeap.segIndex, first, g)) return false;
    if (last != first && !miAdd(ZqvHeap.segIndex, last, g)) {
        miDel(ZqvHeap.segIndex, first, g);
        return false;
    }
    return true;
}

static void segDelist(HeapSeg* g)
{
    uintptr_t first = granuleKey((uintptr_t)g);
    uintptr_t last = granuleKey((uintptr_t)g + HEAP_SEG_ALLOC - 1);
    miDel(ZqvHeap.segIndex, first, g);
    if (last != first) miDel(ZqvHeap.segIndex, last, g);
}

// ---- segments and direct blocks ----

// A new segment holding one free block over its whole area.
static FreeBlk* segAlloc()
{
    HeapState& H = ZqvHeap;
    HeapSeg* g = (HeapSeg*)memSysAlloc(HEAP_SEG_ALLOC);
    if (!g) return nullptr;
    MEM_ASSERT(((uintptr_t)g & (HEAP_ALIGN - 1)) == 0);
    if (!segEnlist(g)) {
        free(g);
        return nullptr;
    }
    g->pad = 0;
    if (!H.segList) {
        g->prev = g->next = g;
        H.segList = g;
    } else {
        g->prev = H.segList->prev;
        g->next = H.segList;
        H.segList->prev->next = g;
        H.segList->prev = g;
    }
    if (++H.segCount > H.maxSegments) H.maxSegments = H.segCount;
    FreeBlk* fb = (FreeBlk*)heapArea(g);
    fb->h = {FB_MAGVAL, 0, (int32_t)HEAP_SEG_AREA};
    fbHashAdd(fb);
    *heapEndMark(g) = {CB_MAGVAL, (uint16_t)HEAP_SEG_AREA, EMark};
    return fb;
}

// Returns the newest segments to the system while they are wholly free
// and more than SegMinCount remain.
static void segFree()
{
    HeapState& H = ZqvHeap;
    while (H.segCount > H.segMinCount) {
        HeapSeg* g = H.segList->prev;
        FreeBlk* fb = (FreeBlk*)heapArea(g);
        if (fb->h.magic != FB_MAGVAL || fb->h.bSize != HEAP_SEG_AREA) return;
        CBlkHead* end = heapEndMark(g);
        MEM_ASSERT(end->magic == CB_MAGVAL && end->bSize == EMark);
        fbHashDel(fb);
        g->prev->next = g->next;
        g->next->prev = g->prev;
        --H.segCount;
        segDelist(g);
        HeapSeg*& first = H.recentSegs[heapSegCacheSlot(g)];
        HeapSeg*& last = H.recentSegs[heapSegCacheSlot((char*)g + HEAP_SEG_ALLOC - 1)];
        if (first == g) first = nullptr;
        if (last == g) last = nullptr;
        free(g);
    }
}

static void* dirAlloc(long p, bool clear)
{
    HeapState& H = ZqvHeap;
    if (!miReserve(H.dirIndex)) return nullptr;
    DirHead* d = (DirHead*)memSysAlloc(p + HEAP_DIR_HEAD);
    if (!d) return nullptr;
    miAdd(H.dirIndex, (uintptr_t)(d + 1), d);
    d->reserved = 0;
    d->total = (uint32_t)(p + HEAP_DIR_HEAD);
    d->prev = H.dirList.prev;
    d->next = &H.dirList;
    H.dirList.prev->next = d;
    H.dirList.prev = d;
    d->h = {CB_MAGVAL, 0, 0};
    if (++H.dirBlockCount > H.maxDirBlocks) H.maxDirBlocks = H.dirBlockCount;
    if (clear) memset(d + 1, 0, p);
    return d + 1;
}

static void dirFree(DirHead* d)
{
    miDel(ZqvHeap.dirIndex, (uintptr_t)(d + 1), d);
    d->prev->next = d->next;
    d->next->prev = d->prev;
    --ZqvHeap.dirBlockCount;
    free(d);
}

// New payload size p for a direct block; null (block unchanged) on failure.
static void* dirResize(DirHead* d, long p)
{
    DirHead* prev = d->prev;
    DirHead* next = d->next;
    if (!miReserve(ZqvHeap.dirIndex)) return nullptr;
    DirHead* n = (DirHead*)memSysRealloc(d, p + HEAP_DIR_HEAD);
    if (!n) return nullptr;
    miDel(ZqvHeap.dirIndex, (uintptr_t)(d + 1), d);
    miAdd(ZqvHeap.dirIndex, (uintptr_t)(n + 1), n);
    n->total = (uint32_t)(p + HEAP_DIR_HEAD);
    prev->next = n;
    next->prev = n;
    return n + 1;
}

static DirHead* dirOf(void* payload) { return (DirHead*)((char*)payload - HEAP_DIR_HEAD); }

// ---- blocks ----

// ZqvBlockAlloc and, with clear, ZqvBlock0Alloc: n is 1 to HEAP_MAX_REQUEST.
static void* blockAlloc(long n, bool clear)
{
    long s = heapBlockSize(n);
    long p = s - HEAP_HDR;
    FreeBlk* fb = fbHashScan(s);
    if (!fb) {
        if (p > ZQ_SEG_SIZE) return dirAlloc(p, clear);
        fb = segAlloc();
        if (!fb) return nullptr;
    }
    MEM_ASSERT(fb->h.magic == FB_MAGVAL && fb->h.bSize >= s);
    long rest = fb->h.bSize - s;
    CBlkHead* blk;
    if (rest <= HEAP_SPLIT_SLACK) {
        fbHashDel(fb);
        blk = &fb->h;
        blk->bSize = -blk->bSize;
        blk->magic = CB_MAGVAL;
    } else {
        // The end part is taken, so the free remainder stays where it was.
        fbHashReplace(fb, fb, rest);
        blk = (CBlkHead*)((char*)fb + rest);
        *blk = {CB_MAGVAL, (uint16_t)rest, (int32_t)-s};
    }
    heapAfter(blk)->prevFree = 0;
    void* payload = heapPayloadOf(blk);
    MEM_ASSERT(((uintptr_t)payload & (HEAP_ALIGN - 1)) == 0);
    if (clear) memset(payload, 0, heapLen(blk) - HEAP_HDR);
    return payload;
}

// Marks a free block and merges it with its free neighbours.
// A free block before it keeps its place in its bin where it can.
static CBlkHead* makeFree(CBlkHead* h)
{
    long size = h->bSize;
    CBlkHead* pv = nullptr;
    if (h->prevFree) {
        pv = (CBlkHead*)((char*)h - h->prevFree);
        MEM_ASSERT(pv->magic == FB_MAGVAL && pv->bSize == h->prevFree);
        size += pv->bSize;
        h = pv;
    }
    CBlkHead* nx = (CBlkHead*)((char*)h + size);
    bool nxFree = nx->bSize > 0;
    if (nxFree) {
        MEM_ASSERT(nx->magic == FB_MAGVAL);
        size += nx->bSize;
    }
    if (pv) {
        if (nxFree) fbHashDel((FreeBlk*)nx);
        fbHashReplace((FreeBlk*)pv, (FreeBlk*)pv, size);
    } else if (nxFree) {
        fbHashReplace((FreeBlk*)nx, (FreeBlk*)h, size);     // h takes the place of the block after it
    } else {
        h->bSize = (int32_t)size;
        fbHashAdd((FreeBlk*)h);
    }
    heapAfter(h)->prevFree = (uint16_t)size;
    return h;
}

// ZqvBlockFree: false (and reported) when the header is not one of a block
// in use.
static bool blockFree(void* ptr)
{
    if (ZqvHeadState(ptr) != 0) {
        TRLOG(TR_MEMORY, MT_FREE_UNKNOWN, ptr, ZqvHeap.srcFile, ZqvHeap.srcLine);
        return false;
    }
    CBlkHead* h = heapHeadOf(ptr);
    if (h->bSize == 0) {
        dirFree(dirOf(ptr));
        return true;
    }
    h->magic = FB_MAGVAL;
    h->bSize = -h->bSize;
    h = makeFree(h);
    if (h->bSize == HEAP_SEG_AREA) segFree();
    return true;
}

// ZqvBlockRealloc of a block in use to n bytes; null leaves it as it was.
static void* blockRealloc(void* ptr, long n)
{
    CBlkHead* h = heapHeadOf(ptr);
    long s = heapBlockSize(n);
    long p = s - HEAP_HDR;

    if (h->bSize == 0) {
        DirHead* d = dirOf(ptr);
        long c = (long)d->total - HEAP_DIR_HEAD;
        if (p > c) return dirResize(d, p);
        if (p > ZQ_SEG_SIZE) {
            if (c - p < HEAP_DIR_SHRINK) return ptr;
            void* q = dirResize(d, p);
            return q ? q : ptr;        // a failed shrink keeps the larger block
        }
        void* q = blockAlloc(n, false);
        if (!q) return ptr;
        memcpy(q, ptr, p);
        dirFree(d);
        return q;
    }

    long c = heapLen(h) - HEAP_HDR;
    if (p <= c) {
        if (c - p >= HEAP_MIN_BLOCK) {
            h->bSize = (int32_t)-s;
            CBlkHead* tail = heapAfter(h);
            *tail = {FB_MAGVAL, 0, (int32_t)(c - p)};
            makeFree(tail);
        }
        return ptr;
    }
    if (p > ZQ_SEG_SIZE) {
        void* q = dirAlloc(p, false);
        if (!q) return nullptr;
        memcpy(q, ptr, c);
        blockFree(ptr);
        return q;
    }
    CBlkHead* nx = heapAfter(h);
    if (nx->bSize > 0 && c + nx->bSize >= p) {
        MEM_ASSERT(nx->magic == FB_MAGVAL);
        long rest = c + nx->bSize - p;
        if (rest <= HEAP_SPLIT_SLACK) {
            fbHashDel((FreeBlk*)nx);
            h->bSize -= nx->bSize;
            heapAfter(h)->prevFree = 0;
        } else {
            // The rest of the free block starts further on, in its place in the bin where it can.
            FreeBlk* old = (FreeBlk*)nx;
            FreeBlk* tail = (FreeBlk*)((char*)h + s);
            FreeBlk links = *old;                       // the header and links may be overwritten
            h->bSize = (int32_t)-s;
            tail->h = {FB_MAGVAL, 0, links.h.bSize};
            tail->next = links.next;
            tail->prev = links.prev;
            tail->next->prev = tail;
            tail->prev->next = tail;
            fbIndexMoved(old, tail, links.h.bSize);
            fbHashReplace(tail, tail, rest);
            heapAfter(&tail->h)->prevFree = (uint16_t)rest;
        }
        return ptr;
    }
    void* q = blockAlloc(n, false);
    if (!q) return nullptr;
    memcpy(q, ptr, c);
    blockFree(ptr);
    return q;
}

// ---- the operations of this form (memform.h) ----

void* memFormAlloc(long size, bool clear) { return blockAlloc(size, clear); }
int   memFormState(void* ptr) { return ZqvCheckPtr(ptr); }
void* memFormResize(void* ptr, long size) { return blockRealloc(ptr, size); }
bool  memFormFree(void* ptr, const char*, int) { return blockFree(ptr); }

int zqvCheckMemory()
{
    if (!ZqvHeap.ready) zqvInitMemStatics();
    return ZqvPoolCheck();
}

void zqvInitMemStatics()
{
    HeapState& H = ZqvHeap;
    H.totalAlloced = H.totalFree = H.segCount = H.dirBlockCount = 0;
    H.maxSegments = H.maxDirBlocks = H.checkFaults = 0;
    fbHashReset();
    H.segList = nullptr;
    for (HeapSeg*& g : H.recentSegs) g = nullptr;
    miClear(H.segIndex);
    miClear(H.dirIndex);
    H.dirList.reserved = 0;
    H.dirList.total = 0;
    H.dirList.prev = H.dirList.next = &H.dirList;
    H.dirList.h = {CB_MAGVAL, 0, 0};
    H.srcFile = "";
    H.srcLine = 0;
    H.segMinCount = SegMinCount;
    H.ready = true;
}

// ZqvFreeAll.
void zqvFreeMemoryList()
{
    HeapState& H = ZqvHeap;
    if (!H.ready) { zqvInitMemStatics(); return; }
    while (H.segList) {
        HeapSeg* g = H.segList->prev;
        if (g == H.segList) H.segList = nullptr;
        else { g->prev->next = g->next; g->next->prev = g->prev; }
        free(g);
    }
    fbHashReset();
    while (H.dirList.next != &H.dirList) {
        DirHead* d = H.dirList.next;
        H.dirList.next = d->next;
        free(d);
    }
    zqvInitMemStatics();
}

void zqvGetMemStats(zqvMemStats* stats)
{
    const HeapState& H = ZqvHeap;
    *stats = {H.totalAlloced, H.totalFree, H.segCount, H.dirBlockCount,
              H.maxSegments, H.maxDirBlocks, H.checkFaults};
}
#endif
