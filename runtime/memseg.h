// Inside the segment heap: its state and the operations its source files
// share (bins, pointer check, pool check). Not for use outside the heap.
#pragma once
#include "runtime/memindex.h"
#include "runtime/memlayout.h"

constexpr int HEAP_RANGE_BINS  = HEAP_BINS - HEAP_EXACT_BINS;
constexpr int HEAP_RANGE_SIZES = (1 << HEAP_RANGE_SHIFT) / HEAP_ALIGN;   // block sizes one range bin spans
static_assert(HEAP_RANGE_SIZES == 128, "two words of bits per range bin");
static_assert((HEAP_SEG_AREA - HEAP_ALIGN) >> HEAP_RANGE_SHIFT == HEAP_RANGE_BINS - 1,
              "the last range bin spans no more sizes than the others");

// Beside each range bin's list, once it holds a few blocks: which block
// sizes it holds and the first block of each size in the list, so that the
// place of a size is found without walking the list. A short list is
// walked instead, which costs less than keeping the index. The lists
// themselves are as they would be without it.
struct FbSizeIndex {
    uint64_t bits[HEAP_RANGE_BINS][2];
    uint32_t count[HEAP_RANGE_BINS];                     // blocks in the list
    bool     kept[HEAP_RANGE_BINS];                      // bits and first are kept up to date
    FreeBlk* first[HEAP_RANGE_BINS][HEAP_RANGE_SIZES];   // valid where the bit is set
};

constexpr int HEAP_SEG_SHIFT = 16;                 // a segment touches at most two such granules
constexpr int HEAP_SEG_CACHE = 256;
static_assert(HEAP_SEG_ALLOC <= (1L << HEAP_SEG_SHIFT));
inline int heapSegCacheSlot(const void* ptr) { return (int)((uintptr_t)ptr >> HEAP_SEG_SHIFT) & (HEAP_SEG_CACHE - 1); }

struct HeapState {
    bool        ready;                  // zqvInitMemStatics has run
    FreeBlk     fbTable[HEAP_BINS];     // bin heads: magic 0, prevFree the bin, bSize INT32_MAX
    uint32_t    fbMask[HEAP_MASK_WORDS];
    FbSizeIndex fbSizes;
    FreeBlk     noVictim;               // size 0
    FreeBlk*    victim;                 // largest block added since the last removal
    HeapSeg*    segList;                // oldest segment; the newest is segList->prev
    DirHead     dirList;                // head of the circular list of direct blocks
    MemIndex    segIndex;               // segments by the 64 KB granules they touch
    MemIndex    dirIndex;               // direct blocks by payload address
    HeapSeg*    recentSegs[HEAP_SEG_CACHE];  // by 64 KB granule: the segment a pointer check found there last
    long        totalAlloced, totalFree, segCount, dirBlockCount;
    long        maxSegments, maxDirBlocks, checkFaults;
    const char* srcFile;                // caller of the call in progress
    int         srcLine;
    int         segMinCount;
};
extern HeapState ZqvHeap;

inline CBlkHead* heapHeadOf(void* payload) { return (CBlkHead*)((char*)payload - HEAP_HDR); }
inline void*     heapPayloadOf(CBlkHead* h) { return (char*)h + HEAP_HDR; }
inline long      heapLen(const CBlkHead* h) { return h->bSize > 0 ? h->bSize : -(long)h->bSize; }
inline CBlkHead* heapAfter(CBlkHead* h) { return (CBlkHead*)((char*)h + heapLen(h)); }
inline char*     heapArea(HeapSeg* g) { return (char*)g + HEAP_SEG_LINKS; }
inline CBlkHead* heapEndMark(HeapSeg* g) { return (CBlkHead*)(heapArea(g) + HEAP_SEG_AREA); }

// Record of segments and direct blocks (memheap.cpp): the segment whose
// block area holds a payload at ptr, null when none; whether ptr is the
// payload of a direct block in use.
HeapSeg* heapSegOf(const void* ptr);
bool     heapIsDirect(const void* ptr);

// Whether ptr is a payload place inside the block area of segment g.
inline bool heapSegHolds(const HeapSeg* g, const void* ptr)
{
    const char* area = (const char*)g + HEAP_SEG_LINKS;
    const char* p = (const char*)ptr;
    return p >= area + HEAP_HDR && p < area + HEAP_SEG_AREA;
}
// The cheap first test of heapSegOf: the segment last found in ptr's granule.
inline bool heapInRecentSeg(const void* ptr)
{
    const HeapSeg* g = ZqvHeap.recentSegs[heapSegCacheSlot(ptr)];
    return g && heapSegHolds(g, ptr);
}

// Bins (membins.cpp).
// (and fbHashAdd, fbHashDel, fbHashReplace, fbHashScan inline in membins.h)
void     fbHashReset();
long     fbCheckTable();

// Checks (memcheck.cpp). ZqvCheckPtr: 0 block in use, 1 unknown, 2 free block.
int  ZqvCheckPtr(void* ptr);

// A header that reads as a segment block in use: the right magic and a
// size a block can have. Anything else is not a block of ours.
inline bool heapInUseHead(const CBlkHead* h)
{
    if (h->magic != CB_MAGVAL) return false;
    return h->bSize < 0 && h->bSize >= -HEAP_SEG_AREA && h->bSize % HEAP_ALIGN == 0;
}

// The cheap check while MEMORY and ERROR are off: the record of direct
// blocks and segments first, then the header, which is read only when it
// lies in one of our segments (a freed direct block's memory may be gone).
inline int ZqvHeadState(void* ptr)
{
    if ((uintptr_t)ptr & (HEAP_ALIGN - 1)) return 1;                  // never a payload
    if (!heapInRecentSeg(ptr) && !heapSegOf(ptr))       // a direct block never lies inside a segment
        return ZqvHeap.dirIndex.used && heapIsDirect(ptr) ? 0 : 1;
    const CBlkHead* h = heapHeadOf(ptr);
    if (heapInUseHead(h)) return 0;
    if (h->magic == FB_MAGVAL && h->bSize > 0) return 2;
    return 1;
}
int  ZqvPoolCheck();
