// The heap on plain malloc (built with ZQ_HEAP_MALLOC, as the sanitizer
// build is): the operations under the public calls (memfront.cpp) and the
// pool check, on blocks of the system allocator, so that the sanitizers
// see every block. A registry of the blocks handed out, kept
// apart from the blocks themselves, tells blocks in use from unknown and
// already freed pointers without touching memory that is not ours, and
// lets zqvFreeMemoryList free everything.
#ifdef ZQ_HEAP_MALLOC
#include "runtime/memheap.h"
#include "runtime/memcommon.h"
#include "runtime/memform.h"
#include "runtime/memtexts.h"
#include "runtime/trace.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

enum : uint8_t { SLOT_EMPTY = 0, SLOT_LIVE = 1, SLOT_FREED = 2 };

struct Slot {
    void*   ptr;
    long    size;
    uint8_t state;
};

// Open addressing; slots are never emptied, only marked freed, so probe
// chains stay whole. Freed slots are dropped when the table is rebuilt.
struct Registry {
    Slot*  slots = nullptr;
    size_t cap = 0;        // a power of two
    size_t used = 0;       // slots not empty
    long   live = 0, liveBytes = 0, maxLive = 0, checkFaults = 0;
};
Registry R;

size_t hashOf(const void* p) { return (size_t)(((uintptr_t)p >> 4) * 0x9E3779B97F4A7C15ull); }

Slot* find(const void* p)
{
    if (!R.cap) return nullptr;
    for (size_t i = hashOf(p) & (R.cap - 1);; i = (i + 1) & (R.cap - 1)) {
        if (R.slots[i].state == SLOT_EMPTY) return nullptr;
        if (R.slots[i].ptr == p) return &R.slots[i];
    }
}

void placeNew(Slot* slots, size_t cap, const Slot& s)
{
    size_t i = hashOf(s.ptr) & (cap - 1);
    while (slots[i].state != SLOT_EMPTY) i = (i + 1) & (cap - 1);
    slots[i] = s;
}

bool grow()
{
    size_t freed = R.used - (size_t)R.live;
    bool keepFreed = freed <= (size_t)R.live;       // bound the memory of old frees
    size_t need = (size_t)R.live + (keepFreed ? freed : 0);
    size_t cap = 1024;
    while (cap < 4 * need + 4) cap *= 2;
    Slot* slots = (Slot*)calloc(cap, sizeof(Slot));
    if (!slots) return false;
    size_t used = 0;
    for (size_t i = 0; i < R.cap; ++i) {
        const Slot& s = R.slots[i];
        if (s.state == SLOT_LIVE || (s.state == SLOT_FREED && keepFreed)) { placeNew(slots, cap, s); ++used; }
    }
    free(R.slots);
    R.slots = slots;
    R.cap = cap;
    R.used = used;
    return true;
}

// Room for one more slot, made before the block is asked for so that a
// block once handed out is always recorded.
bool reserve() { return (R.used + 1) * 2 <= R.cap || grow(); }

// Records a block just handed out (after reserve).
void enlist(void* p, long size)
{
    if (Slot* s = find(p)) {                   // an address malloc gave out before
        s->size = size;
        s->state = SLOT_LIVE;
    } else {
        placeNew(R.slots, R.cap, Slot{p, size, SLOT_LIVE});
        ++R.used;
    }
    R.liveBytes += size;
    if (++R.live > R.maxLive) R.maxLive = R.live;
}

void delist(Slot* s)
{
    s->state = SLOT_FREED;
    R.liveBytes -= s->size;
    --R.live;
}

// 0 block in use, 1 unknown, 2 freed.
int stateOf(const void* p, Slot** slot)
{
    Slot* s = find(p);
    *slot = s;
    if (!s) return 1;
    return s->state == SLOT_LIVE ? 0 : 2;
}

} // namespace

// ---- the operations of this form (memform.h) ----

void* memFormAlloc(long size, bool clear)
{
    if (!reserve()) return nullptr;
    void* p = memSysAlloc((size_t)size);
    if (!p) return nullptr;
    enlist(p, size);
    if (clear) memset(p, 0, (size_t)size);
    return p;
}

int memFormState(void* ptr)
{
    Slot* s;
    return stateOf(ptr, &s);
}

void* memFormResize(void* ptr, long size)
{
    void* q = reserve() ? memSysRealloc(ptr, (size_t)size) : nullptr;
    if (!q) return nullptr;
    delist(find(ptr));                           // reserve may have moved the slots
    enlist(q, size);
    return q;
}

bool memFormFree(void* ptr, const char* file, int line)
{
    Slot* s;
    if (stateOf(ptr, &s) != 0) {
        TRLOG(TR_MEMORY, MT_FREE_UNKNOWN, ptr, file, line);
        return false;
    }
    delist(s);
    free(ptr);
    return true;
}

// The pool check of this form: recounts the registry; every block is a
// direct block of the system allocator.
int zqvCheckMemory()
{
    bool detail = Trace[TR_MEMDETAIL];
    long live = 0, bytes = 0;
    if (detail) {
        TRACE(TR_MEMDETAIL, "ZQVEM(v) Pool validation started\n");
        TRACE(TR_MEMDETAIL, "****    Memory Dump    ****\n");
        TRACE(TR_MEMDETAIL, "\t\t---- Segments dump ----\n");
        TRACE(TR_MEMDETAIL, "\t\t---- Direct allocated blocks dump ----\n");
    }
    for (size_t i = 0; i < R.cap; ++i) {
        const Slot& s = R.slots[i];
        if (s.state != SLOT_LIVE) continue;
        ++live;
        bytes += s.size;
        if (detail)
            TRACE(TR_MEMDETAIL, "Direct block at %p(%p),prev %p,next %p,Size %ld\n",
                  s.ptr, s.ptr, (void*)nullptr, (void*)nullptr, s.size);
    }
    R.checkFaults = (live != R.live || bytes != R.liveBytes) ? 1 : 0;
    R.live = live;
    R.liveBytes = bytes;
    if (live > R.maxLive) R.maxLive = live;
    if (detail) {
        TRACE(TR_MEMDETAIL, "****    End of memory dump    ****\n\n");
        TRACE(TR_MEMDETAIL, "ZQVEM(v) Pool validation finished. RC = %d\n", 0);
        TRACE(TR_MEMDETAIL, "ZQVEM(v) Memory statistics\n");
        TRACE(TR_MEMDETAIL, "  Total memory allocated: %ld\n", R.liveBytes);
        TRACE(TR_MEMDETAIL, "  Total memory free     : %ld\n", 0L);
        TRACE(TR_MEMDETAIL, "  Segments count        : %ld\n", 0L);
        TRACE(TR_MEMDETAIL, "  Direct blocks count   : %ld\n", R.live);
        TRACE(TR_MEMDETAIL, "Max of segments         : %ld\n", 0L);
        TRACE(TR_MEMDETAIL, "Max of direct blocks    : %ld\n", R.maxLive);
    }
    return 0;
}

// On malloc there is nothing to set up; blocks made before stay known, so
// that they can still be freed.
void zqvInitMemStatics()
{
    if (R.live) return;
    free(R.slots);
    R = Registry{};
}

void zqvFreeMemoryList()
{
    for (size_t i = 0; i < R.cap; ++i)
        if (R.slots[i].state == SLOT_LIVE) free(R.slots[i].ptr);
    free(R.slots);
    R = Registry{};
}

void zqvGetMemStats(zqvMemStats* stats)
{
    *stats = {R.liveBytes, 0, 0, R.live, 0, R.maxLive, R.checkFaults};
}
#endif
