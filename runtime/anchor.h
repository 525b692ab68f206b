// The main anchor: a store of numbered pointer-sized slots where a
// per-thread context would be kept. No program makes one, so GAnchorP
// stays null and every lookup falls back to the process-wide objects.
#pragma once
#include <cstdint>

constexpr uint32_t ANCHOR_SLOTS = 64;

struct MainAnchor {
    int   (*anchorStore)(MainAnchor* anchor, void* value, uint32_t slot);
    void* (*anchorGet)(MainAnchor* anchor, uint32_t slot);
    int32_t reserved;
    void**  slots;                  // the slot area below, in the same block
    void*   slotArea[ANCHOR_SLOTS];
};

extern MainAnchor* GAnchorP;

MainAnchor* new_MainAnchor();                  // stored in GAnchorP; null when out of memory
void        delete_MainAnchor(MainAnchor* anchor);   // GAnchorP is left as it is
int         anchorStore(MainAnchor* anchor, void* value, uint32_t slot);   // 0, or -1 past the last slot
void*       anchorGet(MainAnchor* anchor, uint32_t slot);                  // null past the last slot
