// The main anchor and its slot store.
#include "runtime/anchor.h"
#include "runtime/memheap.h"

// Keeps 64 pointer slots in one heap block, whose address new_MainAnchor leaves in GAnchorP.
MainAnchor* GAnchorP = nullptr;

MainAnchor* new_MainAnchor()
{
    MainAnchor* a = static_cast<MainAnchor*>(ZQ_MALLOC(sizeof(MainAnchor)));
    if (!a) return nullptr;
    a->anchorStore = anchorStore;
    a->anchorGet = anchorGet;
    a->reserved = 0;
    // Points into this same block, so a bytewise copy of the anchor would still use the original's
    // slots.
    a->slots = a->slotArea;
    for (uint32_t i = 0; i < ANCHOR_SLOTS; ++i) a->slots[i] = nullptr;
    GAnchorP = a;
    return a;
}

void delete_MainAnchor(MainAnchor* anchor)
{
    // Frees the block only, not what the slots point at.
    if (anchor) ZQ_FREE(anchor);
}

int anchorStore(MainAnchor* anchor, void* value, uint32_t slot)
{
    if (slot >= ANCHOR_SLOTS) return -1;
    anchor->slots[slot] = value;
    return 0;
}

void* anchorGet(MainAnchor* anchor, uint32_t slot)
{
    return slot < ANCHOR_SLOTS ? anchor->slots[slot] : nullptr;
}
