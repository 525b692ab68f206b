// The segment heap's own record of its segments and direct blocks, kept
// apart from the blocks: a pointer is checked against it before its header
// is read, so that a pointer into memory already returned to the system is
// never touched. Not for use outside the heap.
#pragma once
#include <cstddef>
#include <cstdint>

// Open addressing with linear probing on a power-of-two table; several
// entries may share a key. Entries are removed by shifting the probe chain
// back, so there are no tombstones.
struct MemIndex {
    struct Entry {
        uintptr_t key;      // 0: empty
        void*     val;
    };
    Entry* ents = nullptr;
    size_t cap  = 0;
    size_t used = 0;
};

// Room for one more entry; false when the table could not grow (the
// index is unchanged). miAdd reserves first.
bool  miReserve(MemIndex& ix);
bool  miAdd(MemIndex& ix, uintptr_t key, void* val);
void  miDel(MemIndex& ix, uintptr_t key, void* val);
// Fibonacci hashing: the top bits of the product. Keys often come in
// runs (the granules of neighbouring segments); middle bits would put a
// run on a fraction of the slots only, making long probe chains.
inline size_t miSlotOf(uintptr_t key, size_t cap)
{
    return (size_t)(((uint64_t)key * 0x9E3779B97F4A7C15ull) >> (64 - __builtin_ctzll(cap)));
}

// The first value under key that fits(value) accepts; null when none.
template <class Fits>
inline void* miFind(const MemIndex& ix, uintptr_t key, Fits fits)
{
    if (!ix.used) return nullptr;
    size_t mask = ix.cap - 1;
    for (size_t i = miSlotOf(key, ix.cap); ix.ents[i].key; i = (i + 1) & mask)
        if (ix.ents[i].key == key && fits(ix.ents[i].val)) return ix.ents[i].val;
    return nullptr;
}
void  miClear(MemIndex& ix);
