// The hot operations on the free-block bins of the segment heap, inline
// for the block operations of memheap.cpp; the reset and the bitmap check
// are in membins.cpp. Not for use outside the heap.
#pragma once
#include "runtime/memseg.h"

inline void fbSetBit(int b)   { ZqvHeap.fbMask[b >> 5] |= 1u << (b & 31); }
inline void fbClearBit(int b) { ZqvHeap.fbMask[b >> 5] &= ~(1u << (b & 31)); }
inline bool fbHasBit(int b)   { return ZqvHeap.fbMask[b >> 5] & (1u << (b & 31)); }

// Inserted before the first block of equal or larger size.
inline void fbHashAdd(FreeBlk* fb)
{
    HeapState& H = ZqvHeap;
    int b = heapBin(fb->h.bSize);
    FreeBlk* q = H.fbTable[b].next;
    while (q->h.bSize < fb->h.bSize) q = q->next;      // the head's size ends the walk
    fb->next = q;
    fb->prev = q->prev;
    q->prev->next = fb;
    q->prev = fb;
    fbSetBit(b);
    if (fb->h.bSize > H.victim->h.bSize) H.victim = fb;
}

inline void fbHashDel(FreeBlk* fb)
{
    if (fb->next == fb->prev) fbClearBit(fb->next->h.prevFree);   // the only block: its neighbour is the head
    fb->prev->next = fb->next;
    fb->next->prev = fb->prev;
    ZqvHeap.victim = &ZqvHeap.noVictim;
}

// fbHashDel of old and then fbHashAdd of now (old itself, or a block that
// takes its place) under the size s, with the same end state; done in
// place when the place in the list does not change (same bin, the block
// before smaller than s, the one after not).
inline void fbHashReplace(FreeBlk* old, FreeBlk* now, long s)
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
inline FreeBlk* fbHashScan(long s)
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
