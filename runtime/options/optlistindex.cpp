// Open-addressing sets of entry pointers by the hash of their key.
#include "runtime/options/optlistindex.h"
#include "runtime/options/optentries.h"
#include "runtime/memheap.h"

#include <cstring>

// Speeds up duplicate checks on linked lists by keeping a hash set of entry pointers beside a
// list. A find call gets its set through indexOf, which picks or makes one for the list's address
// and refills it from the list when the generation counter or the head shows it stale; without
// memory for a set, the find walks the list instead. Code that links a new entry calls the
// matching note function afterwards, which adds the entry to the set or marks the set stale. The
// sets point to entries but do not own them.
uint32_t optListGeneration = 0;

struct optListIndex {
    const void*  list;         // address of the list's head pointer
    const void*  head;         // the head the index last saw
    uint32_t     generation;
    uint32_t     count;
    uint32_t     cap;          // a power of two
    uint32_t*    hashes;
    // A null slot is free and ends a probe; emptiness is judged here and not by the hash, since 0
    // is a possible hash value.
    void**       entries;
    DomainEntry* tail;
};

namespace {

uint32_t hashText(uint32_t h, const char* s)
{
    // Starts from h, so earlier fields can be folded into the same hash. The cast keeps bytes
    // above 127 from being sign-extended where char is signed.
    for (; *s; ++s) h = (h ^ (uint8_t)*s) * 16777619u;
    return h;
}
uint32_t ieHash(int mode, int func, const char* raw)
{
    return hashText((2166136261u ^ uint32_t(mode)) * 16777619u ^ uint32_t(func), raw);
}
uint32_t nameHash(const char* name) { return hashText(2166136261u, name); }

void clear(optListIndex* x)
{
    // The heap logs a free of nothing.
    if (x->hashes) ZQ_FREE(x->hashes);
    if (x->entries) ZQ_FREE(x->entries);
    x->hashes = nullptr;
    x->entries = nullptr;
    x->count = x->cap = 0;
    x->tail = nullptr;
}

bool grow(optListIndex* x)
{
    uint32_t cap = x->cap ? x->cap * 2 : 64;
    uint32_t* h = (uint32_t*)ZQ_CALLOC(cap, sizeof(uint32_t));
    void** e = (void**)ZQ_CALLOC(cap, sizeof(void*));
    // On failure the old arrays are still in place, so the set stays usable at its old size.
    if (!h || !e) {
        if (h) ZQ_FREE(h);
        if (e) ZQ_FREE(e);
        return false;
    }
    for (uint32_t i = 0; i < x->cap; ++i) {
        if (!x->entries[i]) continue;
        // The stored hash gives the new slot, so the entry's key need not be read again.
        uint32_t j = x->hashes[i] & (cap - 1);
        while (e[j]) j = (j + 1) & (cap - 1);
        h[j] = x->hashes[i];
        e[j] = x->entries[i];
    }
    if (x->hashes) ZQ_FREE(x->hashes);
    if (x->entries) ZQ_FREE(x->entries);
    x->hashes = h;
    x->entries = e;
    x->cap = cap;
    return true;
}

bool insert(optListIndex* x, uint32_t hash, void* entry)
{
    // Keeps the table at most half full, so a probe always meets a null slot and ends. The first
    // insert allocates 64 slots; the 33rd gives 33 * 2 = 66 > 64 and doubles the table to 128.
    if ((x->count + 1) * 2 > x->cap && !grow(x)) return false;
    uint32_t j = hash & (x->cap - 1);
    while (x->entries[j]) j = (j + 1) & (x->cap - 1);
    x->hashes[j] = hash;
    x->entries[j] = entry;
    ++x->count;
    return true;
}

// The index of list, brought up to date (rebuilt by build when stale);
// null when there is no room for one (the callers then scan).
template <class Build>
optListIndex* indexOf(optionObject* obj, const void* list, const void* head, Build build)
{
    if (!obj || !obj->priv) return nullptr;
    optPrivateData* pd = obj->priv;
    optListIndex* x = nullptr;
    for (optListIndex* i : pd->listIndex)
        if (i && i->list == list) x = i;
    if (!x) {
        bool freeSlot = false;
        for (optListIndex*& slot : pd->listIndex)
            if (!slot) {
                freeSlot = true;
                slot = (optListIndex*)ZQ_CALLOC(1, sizeof(optListIndex));
                x = slot;
                break;
            }
        if (!x && freeSlot) return nullptr;   // no memory for an index: the callers scan
        if (!x) {                             // every slot taken: the first one serves this list now
            x = pd->listIndex[0];
            clear(x);
            x->head = nullptr;
        }
        x->list = list;
        // Unsigned arithmetic makes this differ from the current generation even at 0, where it
        // wraps to 4294967295.
        x->generation = optListGeneration - 1;   // stale: built below
    }
    // The head alone is not enough: the heap may hand a freed entry's address to a new one, and an
    // entry freed further down leaves the head as it was. The generation covers both cases.
    if (x->generation != optListGeneration || x->head != head) {
        clear(x);
        if (!build(x)) {
            clear(x);
            x->generation = optListGeneration - 1;
            return nullptr;
        }
        x->generation = optListGeneration;
        x->head = head;
    }
    return x;
}

} // namespace

OptInclExcl* optFindInclExcl(optionObject* obj, OptInclExcl* const* list, int mode, int func, const char* raw)
{
    auto same = [&](const OptInclExcl* e) {
        return e->mode == mode && e->func == func && e->rawForm && strcmp(e->rawForm, raw) == 0;
    };
    optListIndex* x = indexOf(obj, list, *list, [&](optListIndex* ix) {
        for (OptInclExcl* e = *list; e; e = e->next)
            if (e->rawForm && !insert(ix, ieHash(e->mode, e->func, e->rawForm), e)) return false;
        return true;
    });
    if (!x) {
        for (OptInclExcl* e = *list; e; e = e->next)
            if (same(e)) return e;
        return nullptr;
    }
    uint32_t h = ieHash(mode, func, raw);
    // An empty list leaves cap at 0 and entries null, so cap is tested before the slot is read.
    // Equal hashes still need the full comparison.
    for (uint32_t j = h & (x->cap - 1); x->cap && x->entries[j]; j = (j + 1) & (x->cap - 1))
        if (x->hashes[j] == h && same(static_cast<OptInclExcl*>(x->entries[j])))
            return static_cast<OptInclExcl*>(x->entries[j]);
    return nullptr;
}

void optNoteInclExcl(optionObject* obj, OptInclExcl* const* list, OptInclExcl* e)
{
    if (!obj || !obj->priv) return;
    for (optListIndex* x : obj->priv->listIndex) {
        if (!x || x->list != list) continue;
        // With e already linked, e->next is the former head. If the index last saw that head,
        // adding e brings it up to date; otherwise entries were linked without a note and the next
        // find has to rebuild.
        if (x->generation == optListGeneration && x->head == e->next && insert(x, ieHash(e->mode, e->func, e->rawForm), e))
            x->head = e;
        else
            x->generation = optListGeneration - 1;
    }
}

DomainEntry* optFindDomain(optionObject* obj, DomainEntry* const* list, const char* name, DomainEntry** tail)
{
    optListIndex* x = indexOf(obj, list, *list, [&](optListIndex* ix) {
        for (DomainEntry* e = *list; e; e = e->next) {
            if (e->name && !insert(ix, nameHash(e->name), e)) return false;
            ix->tail = e;
        }
        return true;
    });
    if (!x) {
        DomainEntry* last = nullptr;
        for (DomainEntry* e = *list; e; e = e->next) {
            // A hit on this path returns without setting *tail, so callers may use *tail only
            // after a null result.
            if (e->name && strcmp(e->name, name) == 0) return e;
            last = e;
        }
        *tail = last;
        return nullptr;
    }
    while (x->tail && x->tail->next) x->tail = x->tail->next;   // appended elsewhere
    *tail = x->tail;
    uint32_t h = nameHash(name);
    for (uint32_t j = h & (x->cap - 1); x->cap && x->entries[j]; j = (j + 1) & (x->cap - 1)) {
        DomainEntry* e = static_cast<DomainEntry*>(x->entries[j]);
        if (x->hashes[j] == h && strcmp(e->name, name) == 0) return e;
    }
    return nullptr;
}

void optNoteDomain(optionObject* obj, DomainEntry* const* list, DomainEntry* e)
{
    if (!obj || !obj->priv) return;
    for (optListIndex* x : obj->priv->listIndex) {
        if (!x || x->list != list) continue;
        if (x->generation == optListGeneration && insert(x, nameHash(e->name), e)) {
            x->tail = e;
            // Appending to an empty list changes the head from null to e; without this the next
            // find would rebuild for nothing.
            x->head = *list;
        } else {
            x->generation = optListGeneration - 1;
        }
    }
}

void optFreeListIndexes(optPrivateData* pd)
{
    for (optListIndex*& x : pd->listIndex) {
        if (!x) continue;
        clear(x);
        ZQ_FREE(x);
        x = nullptr;
    }
}
