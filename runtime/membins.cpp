// The free-block bins of the segment heap: 128 lists sorted by size, a
// bitmap of the non-empty ones, and the victim (the largest block added
// since the last removal).
#ifndef ZQ_HEAP_MALLOC
#include "runtime/membins.h"
#include "runtime/memtexts.h"
#include "runtime/trace.h"

#include <cstring>

void fbHashReset()
{
    HeapState& H = ZqvHeap;
    for (int b = 0; b < HEAP_BINS; ++b) {
        FreeBlk* head = &H.fbTable[b];
        head->h = {0, (uint16_t)b, INT32_MAX};
        head->next = head->prev = head;
    }
    for (int w = 0; w < HEAP_MASK_WORDS - 1; ++w) H.fbMask[w] = 0;
    H.fbMask[HEAP_MASK_WORDS - 1] = ~0u;    // stops the upward scan
    memset(H.fbSizes.bits, 0, sizeof H.fbSizes.bits);
    memset(H.fbSizes.count, 0, sizeof H.fbSizes.count);
    memset(H.fbSizes.kept, 0, sizeof H.fbSizes.kept);
    H.noVictim = {{0, 0, 0}, nullptr, nullptr};
    H.victim = &H.noVictim;
}

void fbIndexBuild(int r)
{
    FbSizeIndex& x = ZqvHeap.fbSizes;
    FreeBlk* head = &ZqvHeap.fbTable[r + HEAP_EXACT_BINS];
    x.bits[r][0] = x.bits[r][1] = 0;
    for (FreeBlk* f = head->next; f != head; f = f->next)
        if (f->prev->h.bSize != f->h.bSize) fbIndexFirst(r, f);
    x.kept[r] = true;
}

// Bitmap against the lists; the number of disagreements.
long fbCheckTable()
{
    long faults = 0;
    for (int b = 0; b < HEAP_BINS; ++b) {
        FreeBlk* head = &ZqvHeap.fbTable[b];
        bool empty = head->next == head;
        if (!empty && !fbHasBit(b)) { TRLOG(TR_MEMORY, MT_BIT_NOT_MARKED, b); ++faults; }
        if (empty && fbHasBit(b))   { TRLOG(TR_MEMORY, MT_BIT_MARKED, b); ++faults; }
    }
    return faults;
}
#endif
