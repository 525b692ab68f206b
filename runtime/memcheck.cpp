// Checks of the segment heap: the pointer check that guards every free and
// resize, and the pool check that recounts and validates the whole heap
// (after every call under the MEMORY trace, and in zqvCheckMemory), with
// the dump of every segment and block under MEMDETAIL.
#ifndef ZQ_HEAP_MALLOC
#include "runtime/memseg.h"
#include "runtime/memtexts.h"
#include "runtime/trace.h"

// A block whose size cannot be right ends a walk: what follows is unknown.
static bool sizeFits(const CBlkHead* h, const char* end)
{
    long len = heapLen(h);
    return len >= HEAP_MIN_BLOCK && len % HEAP_ALIGN == 0 && (const char*)h + len <= end;
}

// While MEMORY or ERROR is on: the block walk of the segment that holds
// the pointer, then the direct blocks.
int ZqvCheckPtr(void* ptr)
{
    HeapState& H = ZqvHeap;
    if (!(Trace[TR_MEMORY] || Trace[TR_ERROR])) return ZqvHeadState(ptr);
    char* cp = (char*)ptr;
    if (HeapSeg* g = H.segList) {
        do {
            char* area = heapArea(g);
            char* end = area + HEAP_SEG_AREA;
            if (cp > area && cp < end) {
                for (CBlkHead* h = (CBlkHead*)area; (char*)h < end; h = heapAfter(h)) {
                    bool ok = h->bSize > 0 ? h->magic == FB_MAGVAL : h->magic == CB_MAGVAL;
                    if (!ok || !sizeFits(h, end)) {
                        trPrintf(__FILE_NAME__, __LINE__, MT_MAGIC "\n");
                        return 1;
                    }
                    char* payload = (char*)heapPayloadOf(h);
                    if (payload == cp) return h->bSize > 0 ? 2 : 0;
                    if (payload > cp) return 1;
                }
                return 1;
            }
            g = g->next;
        } while (g != H.segList);
    }
    for (DirHead* d = H.dirList.next; d != &H.dirList; d = d->next)
        if ((void*)(d + 1) == ptr) return 0;
    return 1;
}

static bool linkLooksValid(const FreeBlk* p)
{
    return p && ((uintptr_t)p & (alignof(FreeBlk) - 1)) == 0;
}

// ZqvSegDump: one segment block by block; the number of faults.
static long segDump(HeapSeg* g, bool detail, long* alloced, long* freeBytes)
{
    long faults = 0;
    char* area = heapArea(g);
    char* end = area + HEAP_SEG_AREA;
    if (detail) TRACE(TR_MEMDETAIL, "\tSegment at %p\n", (void*)g);
    for (CBlkHead* h = (CBlkHead*)area; (char*)h < end; h = heapAfter(h)) {
        if (!sizeFits(h, end)) {
            TRLOG(TR_MEMORY, MT_MAGIC);
            return faults + 1;
        }
        long len = heapLen(h);
        if (h->bSize < 0) {
            if (h->magic != CB_MAGVAL) { TRLOG(TR_MEMORY, MT_MAGIC); ++faults; }
            *alloced += len;
            if (detail)
                TRACE(TR_MEMDETAIL, "\t\tBusy block at %p(%p): size %6ld bytes.\n",
                      heapPayloadOf(h), (void*)h, len);
            continue;
        }
        FreeBlk* fb = (FreeBlk*)h;
        if (h->magic != FB_MAGVAL) { TRLOG(TR_MEMORY, MT_MAGIC); ++faults; }
        else if (!linkLooksValid(fb->next) || !linkLooksValid(fb->prev) ||
                 fb->next->prev != fb || fb->prev->next != fb) {
            TRLOG(TR_MEMORY, MT_BAD_LINKS);
            ++faults;
        }
        *freeBytes += len;
        if (detail)
            TRACE(TR_MEMDETAIL, "\t\tFree block at %p(%p): size %6ld bytes.%s\n",
                  (char*)h + HEAP_HDR + HEAP_LINKS, (void*)h, len, "");
    }
    return faults;
}

// ZqvPoolCheck: recounts the heap and checks every block and the bins.
int ZqvPoolCheck()
{
    HeapState& H = ZqvHeap;
    bool detail = Trace[TR_MEMDETAIL];
    long alloced = 0, freeBytes = 0, segs = 0, dirs = 0, faults = 0;
    if (detail) {
        TRACE(TR_MEMDETAIL, "ZQVEM(v) Pool validation started\n");
        TRACE(TR_MEMDETAIL, "****    Memory Dump    ****\n");
        TRACE(TR_MEMDETAIL, "\t\t---- Segments dump ----\n");
    }
    if (HeapSeg* g = H.segList) {
        do {
            ++segs;
            faults += segDump(g, detail, &alloced, &freeBytes);
            g = g->next;
        } while (g != H.segList);
    }
    if (detail) TRACE(TR_MEMDETAIL, "\t\t---- Direct allocated blocks dump ----\n");
    for (DirHead* d = H.dirList.next; d != &H.dirList; d = d->next) {
        ++dirs;
        alloced += d->total;
        if (detail)
            TRACE(TR_MEMDETAIL, "Direct block at %p(%p),prev %p,next %p,Size %ld\n",
                  (void*)(d + 1), (void*)d, (void*)d->prev, (void*)d->next, (long)d->total);
    }
    faults += fbCheckTable();

    H.totalAlloced = alloced;
    H.totalFree = freeBytes;
    H.segCount = segs;
    H.dirBlockCount = dirs;
    if (segs > H.maxSegments) H.maxSegments = segs;
    if (dirs > H.maxDirBlocks) H.maxDirBlocks = dirs;
    H.checkFaults = faults;

    if (detail) {
        TRACE(TR_MEMDETAIL, "****    End of memory dump    ****\n\n");
        TRACE(TR_MEMDETAIL, "ZQVEM(v) Pool validation finished. RC = %d\n", 0);
        TRACE(TR_MEMDETAIL, "ZQVEM(v) Memory statistics\n");
        TRACE(TR_MEMDETAIL, "  Total memory allocated: %ld\n", H.totalAlloced);
        TRACE(TR_MEMDETAIL, "  Total memory free     : %ld\n", H.totalFree);
        TRACE(TR_MEMDETAIL, "  Segments count        : %ld\n", H.segCount);
        TRACE(TR_MEMDETAIL, "  Direct blocks count   : %ld\n", H.dirBlockCount);
        TRACE(TR_MEMDETAIL, "Max of segments         : %ld\n", H.maxSegments);
        TRACE(TR_MEMDETAIL, "Max of direct blocks    : %ld\n", H.maxDirBlocks);
    }
    return 0;
}
#endif
