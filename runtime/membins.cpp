// The free-block bins of the segment heap: 128 lists sorted by size, a
// bitmap of the non-empty ones, and the victim (the largest block added
// since the last removal).
#ifndef ZQ_HEAP_MALLOC
#include "runtime/memseg.h"
#include "runtime/memtexts.h"
#include "runtime/trace.h"

static inline void setBit(int b)   { ZqvHeap.fbMask[b >> 5] |= 1u << (b & 31); }
static inline void clearBit(int b) { ZqvHeap.fbMask[b >> 5] &= ~(1u << (b & 31)); }
static inline bool hasBit(int b)   { return ZqvHeap.fbMask[b >> 5] & (1u << (b & 31)); }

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
    H.noVictim = {{0, 0, 0}, nullptr, nullptr};
    H.victim = &H.noVictim;
}

// Inserted before the first block of equal or larger size.
void fbHashAdd(FreeBlk* fb)
{
    HeapState& H = ZqvHeap;
    int b = heapBin(fb->h.bSize);
    FreeBlk* q = H.fbTable[b].next;
    while (q->h.bSize < fb->h.bSize) q = q->next;      // the head's size ends the walk
    fb->next = q;
    fb->prev = q->prev;
    q->prev->next = fb;
    q->prev = fb;
    setBit(b);
    if (fb->h.bSize > H.victim->h.bSize) H.victim = fb;
}

void fbHashDel(FreeBlk* fb)
{
    if (fb->next == fb->prev) clearBit(fb->next->h.prevFree);   // the only block: its neighbour is the head
    fb->prev->next = fb->next;
    fb->next->prev = fb->prev;
    ZqvHeap.victim = &ZqvHeap.noVictim;
}

// fbHashDel of old and then fbHashAdd of now (old itself, or a block that
// takes its place) under the size s, with the same end state; done in
// place when the place in the list does not change (same bin, the block
// before smaller than s, the one after not).
void fbHashReplace(FreeBlk* old, FreeBlk* now, long s)
{
    HeapState& H = ZqvHeap;
    int b = heapBin(old->h.bSize);
    if (heapBin(s) == b && old->next->h.bSize >= s && (old->prev == &H.fbTable[b] || old->prev->h.bSize < s)) {
        if (now != old) {
            now->next = old->next;
            now->prev = old->prev;
            old->prev->next = now;
            old->next->prev = now;
        }
        now->h.bSize = (int32_t)s;
        H.victim = now;         // the largest (the only) block added since the removal
        return;
    }
    fbHashDel(old);
    now->h.bSize = (int32_t)s;
    fbHashAdd(now);
}

// The smallest block of s bytes or more in s's own bin, else the victim,
// else the smallest block of the next non-empty bin above; null when none.
FreeBlk* fbHashScan(long s)
{
    HeapState& H = ZqvHeap;
    int b = heapBin(s);
    FreeBlk* head = &H.fbTable[b];
    if (head->next != head && head->prev->h.bSize >= s) {
        FreeBlk* q = head->next;
        while (q->h.bSize < s) q = q->next;
        return q;
    }
    if (H.victim->h.bSize >= s) return H.victim;
    int w = b >> 5;
    uint32_t bits = H.fbMask[w] & ~((2u << (b & 31)) - 1);   // bins above b in its word
    while (!bits) bits = H.fbMask[++w];                       // the last word is all ones
    if (w >= HEAP_BINS / 32) return nullptr;
    return H.fbTable[w * 32 + __builtin_ctz(bits)].next;
}

// Bitmap against the lists; the number of disagreements.
long fbCheckTable()
{
    long faults = 0;
    for (int b = 0; b < HEAP_BINS; ++b) {
        FreeBlk* head = &ZqvHeap.fbTable[b];
        bool empty = head->next == head;
        if (!empty && !hasBit(b)) { TRLOG(TR_MEMORY, MT_BIT_NOT_MARKED, b); ++faults; }
        if (empty && hasBit(b))   { TRLOG(TR_MEMORY, MT_BIT_MARKED, b); ++faults; }
    }
    return faults;
}
#endif
