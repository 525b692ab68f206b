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
// The first value under key that fits accepts (any value when fits is null).
void* miFind(const MemIndex& ix, uintptr_t key, bool (*fits)(const void* val, const void* ptr), const void* ptr);
void  miClear(MemIndex& ix);
