// The record of segments and direct blocks (memindex.h), on the system
// allocator like the segments themselves.
#ifndef ZQ_HEAP_MALLOC
#include "runtime/memindex.h"
#include "runtime/memcommon.h"

#include <cstdlib>


// Entries sit in one table, probed linearly from the slot their key hashes to. Adding reserves
// first, so at least half the slots stay empty and every probe loop ends at an empty key. Removal
// closes its gap, so a lookup may stop there.
static void place(MemIndex::Entry* ents, size_t cap, uintptr_t key, void* val)
{
    size_t i = miSlotOf(key, cap);
    while (ents[i].key) i = (i + 1) & (cap - 1);
    ents[i] = {key, val};
}

static bool grow(MemIndex& ix)
{
    size_t cap = ix.cap ? 2 * ix.cap : 64;
    auto* ents = (MemIndex::Entry*)calloc(cap, sizeof(MemIndex::Entry));
    if (!ents) return false;
    for (size_t i = 0; i < ix.cap; ++i)
        if (ix.ents[i].key) place(ents, cap, ix.ents[i].key, ix.ents[i].val);
    free(ix.ents);
    ix.ents = ents;
    ix.cap = cap;
    return true;
}

// With 64 slots the 33rd entry doubles the table, as 66 > 64.
bool miReserve(MemIndex& ix) { return (ix.used + 1) * 2 <= ix.cap || grow(ix); }

bool miAdd(MemIndex& ix, uintptr_t key, void* val)
{
    if (!miReserve(ix)) return false;
    place(ix.ents, ix.cap, key, val);
    ++ix.used;
    return true;
}

void miDel(MemIndex& ix, uintptr_t key, void* val)
{
    // Without a table, miSlotOf would count the zero bits of 0, which is undefined.
    if (!ix.cap) return;
    size_t mask = ix.cap - 1;
    size_t i = miSlotOf(key, ix.cap);
    while (ix.ents[i].key && !(ix.ents[i].key == key && ix.ents[i].val == val)) i = (i + 1) & mask;
    if (!ix.ents[i].key) return;
    // Shift back every later entry of the chain that may move into the hole.
    for (size_t j = (i + 1) & mask; ix.ents[j].key; j = (j + 1) & mask) {
        size_t home = miSlotOf(ix.ents[j].key, ix.cap);
        // An entry moves only if its home is not past the hole: with 8 slots, hole 6 and entry at
        // 1, home 5 gives 4 >= 3 and moves, home 7 gives 2 and stays.
        if (((j - home) & mask) >= ((j - i) & mask)) {
            ix.ents[i] = ix.ents[j];
            i = j;
        }
    }
    ix.ents[i] = {0, nullptr};
    --ix.used;
}

void miClear(MemIndex& ix)
{
    // Frees the table only, not the segments or blocks its values point to.
    free(ix.ents);
    ix = MemIndex{};
}
#endif
