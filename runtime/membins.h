// The hot operations on the free-block bins of the segment heap, inline
// for the block operations of memheap.cpp; the reset and the bitmap check
// are in membins.cpp. Not for use outside the heap.
#pragma once
#include "runtime/memseg.h"

inline void fbSetBit(int b)   { ZqvHeap.fbMask[b >> 5] |= 1u << (b & 31); }
inline void fbClearBit(int b) { ZqvHeap.fbMask[b >> 5] &= ~(1u << (b & 31)); }
inline bool fbHasBit(int b)   { return ZqvHeap.fbMask[b >> 5] & (1u << (b & 31)); }

// ---- the size index of the range bins (FbSizeIndex) ----

inline int fbSizeSlot(long s) { return (int)(((unsigned long)s - HEAP_ALIGN) / HEAP_ALIGN) & (HEAP_RANGE_SIZES - 1); }

// The slot of the smallest size held at or above slot k; -1 when none.
inline int fbNextSize(const uint64_t bits[2], int k)
{
    if (k < 64) {
        uint64_t w = bits[0] & (~0ull << k);
        if (w) return __builtin_ctzll(w);
        return bits[1] ? 64 + __builtin_ctzll(bits[1]) : -1;
    }
    uint64_t w = bits[1] & (~0ull << (k - 64));
    return w ? 64 + __builtin_ctzll(w) : -1;
}

// fb has just become the first block of its size in range bin r's list.
inline void fbIndexFirst(int r, FreeBlk* fb)
{
    int k = fbSizeSlot(fb->h.bSize);
    ZqvHeap.fbSizes.first[r][k] = fb;
    ZqvHeap.fbSizes.bits[r][k >> 6] |= 1ull << (k & 63);
}

// fb, of size z in range bin r's list, leaves it; prevSize and nextSize
// are the sizes of its neighbours there (a head's size is never a block's).
inline void fbIndexLeave(int r, FreeBlk* fb, long z, long prevSize, long nextSize)
{
    if (prevSize == z) return;                  // not the first of its size
    int k = fbSizeSlot(z);
    if (nextSize == z) ZqvHeap.fbSizes.first[r][k] = fb->next;
    else ZqvHeap.fbSizes.bits[r][k >> 6] &= ~(1ull << (k & 63));
}

// A range bin's index is made when its list reaches kFbIndexOn blocks and
// dropped when fewer than kFbIndexOff remain (with 1: when it empties);
// one or two blocks are found faster by looking at them.
constexpr uint32_t kFbIndexOn  = 3;
constexpr uint32_t kFbIndexOff = 1;

// Makes the index of range bin r from its list (membins.cpp).
void fbIndexBuild(int r);

// A listed block of size s was moved from old to now (links already set).
inline void fbIndexMoved(FreeBlk* old, FreeBlk* now, long s)
{
    int r = heapBin(s) - HEAP_EXACT_BINS;
    if (r < 0 || !ZqvHeap.fbSizes.kept[r]) return;
    FreeBlk*& first = ZqvHeap.fbSizes.first[r][fbSizeSlot(s)];
    if (first == old) first = now;
}

// The first block of bin b's list of s bytes or more (s of bin b); the
// head when none. An exact bin holds s alone; a short range list is walked
// from the end whose size is nearer to s (either way ends at the same block).
inline FreeBlk* fbFirstAtLeast(int b, long s)
{
    FreeBlk* head = &ZqvHeap.fbTable[b];
    int r = b - HEAP_EXACT_BINS;
    if (r < 0) return head->next;
    const FbSizeIndex& x = ZqvHeap.fbSizes;
    if (x.kept[r]) {
        int k = fbNextSize(x.bits[r], fbSizeSlot(s));
        return k < 0 ? head : x.first[r][k];
    }
    FreeBlk* hi = head->prev;
    if (hi == head || hi->h.bSize < s) return head;
    FreeBlk* lo = head->next;
    if (s - lo->h.bSize <= hi->h.bSize - s) {
        while (lo->h.bSize < s) lo = lo->next;
        return lo;
    }
    for (FreeBlk* q = hi->prev; q != head && q->h.bSize >= s; q = q->prev) hi = q;
    return hi;
}

// ---- the bins ----

// Inserted before the first block of equal or larger size.
inline void fbHashAdd(FreeBlk* fb)
{
    HeapState& H = ZqvHeap;
    int b = heapBin(fb->h.bSize);
    FreeBlk* q = fbFirstAtLeast(b, fb->h.bSize);
    fb->next = q;
    fb->prev = q->prev;
    q->prev->next = fb;
    q->prev = fb;
    fbSetBit(b);
    if (int r = b - HEAP_EXACT_BINS; r >= 0) {
        FbSizeIndex& x = H.fbSizes;
        if (x.kept[r]) fbIndexFirst(r, fb);
        else if (x.count[r] + 1 >= kFbIndexOn) fbIndexBuild(r);
        ++x.count[r];
    }
    if (fb->h.bSize > H.victim->h.bSize) H.victim = fb;
}

inline void fbHashDel(FreeBlk* fb)
{
    if (int r = heapBin(fb->h.bSize) - HEAP_EXACT_BINS; r >= 0) {
        FbSizeIndex& x = ZqvHeap.fbSizes;
        if (--x.count[r] < kFbIndexOff) x.kept[r] = false;
        else if (x.kept[r]) fbIndexLeave(r, fb, fb->h.bSize, fb->prev->h.bSize, fb->next->h.bSize);
    }
    if (fb->next == fb->prev) fbClearBit(fb->next->h.prevFree);   // the only block: its neighbour is the head
    fb->prev->next = fb->next;
    fb->next->prev = fb->prev;
    ZqvHeap.victim = &ZqvHeap.noVictim;
}

// fbHashDel of old and then fbHashAdd of now (old itself, or a block that
// takes its place) under the size s, with the same end state; done in
// place when the place in the list does not change (same bin, the block
// before smaller than s, the one after not).
[[gnu::always_inline]] inline void fbHashReplace(FreeBlk* old, FreeBlk* now, long s)
{
    HeapState& H = ZqvHeap;
    long z = old->h.bSize;
    int b = heapBin(z);
    long nextSize = old->next->h.bSize;
    if (heapBin(s) == b && nextSize >= s && (old->prev == &H.fbTable[b] || old->prev->h.bSize < s)) {
        int r = b - HEAP_EXACT_BINS;
        bool kept = r >= 0 && H.fbSizes.kept[r];
        if (kept) fbIndexLeave(r, old, z, old->prev->h.bSize, nextSize);
        if (now != old) {
            now->next = old->next;
            now->prev = old->prev;
            old->prev->next = now;
            old->next->prev = now;
        }
        now->h.bSize = (int32_t)s;
        if (kept) fbIndexFirst(r, now);         // the block before it is smaller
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
    if (s > HEAP_SEG_AREA) return nullptr;          // larger than any block (and than bin 127's sizes)
    int b = heapBin(s);
    FreeBlk* q = fbFirstAtLeast(b, s);
    if (q != &H.fbTable[b]) return q;
    if (H.victim->h.bSize >= s) return H.victim;
    int w = b >> 5;
    uint32_t bits = H.fbMask[w] & ~((2u << (b & 31)) - 1);   // bins above b in its word
    while (!bits) bits = H.fbMask[++w];                       // the last word is all ones
    if (w >= HEAP_BINS / 32) return nullptr;
    return H.fbTable[w * 32 + __builtin_ctz(bits)].next;
}
