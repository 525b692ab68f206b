// Inside the segment heap: its state and the operations its source files
// share (bins, pointer check, pool check). Not for use outside the heap.
#pragma once
#include "runtime/memindex.h"
#include "runtime/memlayout.h"

struct HeapState {
    bool        ready;                  // zqvInitMemStatics has run
    FreeBlk     fbTable[HEAP_BINS];     // bin heads: magic 0, prevFree the bin, bSize INT32_MAX
    uint32_t    fbMask[HEAP_MASK_WORDS];
    FreeBlk     noVictim;               // size 0
    FreeBlk*    victim;                 // largest block added since the last removal
    HeapSeg*    segList;                // oldest segment; the newest is segList->prev
    DirHead     dirList;                // head of the circular list of direct blocks
    MemIndex    segIndex;               // segments by the 64 KB granules they touch
    MemIndex    dirIndex;               // direct blocks by payload address
    HeapSeg*    recentSeg;              // the segment the last pointer check found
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
bool     heapInRecentSeg(const void* ptr);    // the cheap first test of heapSegOf
bool     heapIsDirect(const void* ptr);

// Bins (membins.cpp).
void     fbHashReset();
void     fbHashAdd(FreeBlk* fb);
void     fbHashDel(FreeBlk* fb);
void     fbHashReplace(FreeBlk* old, FreeBlk* now, long s);   // as Del(old), then Add(now) of size s
FreeBlk* fbHashScan(long s);
long     fbCheckTable();

// Checks (memcheck.cpp). ZqvCheckPtr: 0 block in use, 1 unknown, 2 free block.
int  ZqvCheckPtr(void* ptr);
int  ZqvHeadState(void* ptr);
int  ZqvPoolCheck();
