// The segment heap along a long recorded trace of mixed calls: where every
// block is placed (its segment, counted in the order of the segment list,
// and its offset there) and the state of the bins (every free block in
// bin order, the bitmap and the victim) at checkpoints on the way. The
// digests below were recorded from the heap as first written; a change
// that makes the heap faster must leave them as they are.
#include "runtime/memheap.h"
#include "runtime/memlayout.h"
#include "runtime/memseg.h"
#include "tests/support/heaptest.h"

#include <gtest/gtest.h>

#ifdef ZQ_HEAP_MALLOC
TEST(HeapTrace, BlockPlacesAndBinsFollowTheRecordedTrace) { GTEST_SKIP() << "segment heap only"; }
#else
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t v)
    {
        for (int i = 0; i < 8; ++i, v >>= 8) {
            h ^= v & 0xFF;
            h *= 1099511628211ull;
        }
    }
};

// Segment number and offset of an address inside a segment; -1 when none.
void placeOf(const void* p, long* seg, long* off)
{
    *seg = -1;
    *off = 0;
    HeapSeg* g = ZqvHeap.segList;
    if (!g) return;
    long n = 0;
    do {
        const char* a = (const char*)g;
        if ((const char*)p >= a && (const char*)p < a + HEAP_SEG_ALLOC) {
            *seg = n;
            *off = (const char*)p - a;
            return;
        }
        g = g->next;
        ++n;
    } while (g != ZqvHeap.segList);
}

void addPlace(Digest& d, const void* p)
{
    long seg, off;
    placeOf(p, &seg, &off);
    d.add((uint64_t)seg);
    d.add((uint64_t)off);
}

uint64_t binState()
{
    Digest d;
    for (int b = 0; b < HEAP_BINS; ++b) {
        const FreeBlk* head = &ZqvHeap.fbTable[b];
        d.add((uint64_t)b);
        for (const FreeBlk* f = head->next; f != head; f = f->next) {
            addPlace(d, f);
            d.add((uint64_t)f->h.bSize);
        }
    }
    for (int w = 0; w < HEAP_MASK_WORDS; ++w) d.add(ZqvHeap.fbMask[w]);
    if (ZqvHeap.victim == &ZqvHeap.noVictim) d.add(~0ull);
    else addPlace(d, ZqvHeap.victim);
    return d.h;
}

class HeapTrace : public MemoryTest {
protected:
    void resetMemory() override
    {
        zqvFreeMemoryList();
        zqvInitMemStatics();
    }
};

TEST_F(HeapTrace, BlockPlacesAndBinsFollowTheRecordedTrace)
{
    // Checkpoint digests: placements so far, then the bins.
    const uint64_t want[][2] = {
#include "tests/runtime/heaptrace_digests.inc"
    };
    constexpr int kSlots = 3000, kOps = 400000, kEvery = 50000;
    std::mt19937 rng(31337);
    auto in = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    std::vector<void*> slots(kSlots, nullptr);
    Digest places;
    std::vector<std::pair<uint64_t, uint64_t>> got;
    for (int op = 1; op <= kOps; ++op) {
        void*& s = slots[(size_t)in(0, kSlots - 1)];
        int kind = (int)in(0, 99);
        long size = kind < 60 ? in(1, 400) : kind < 85 ? in(401, 5000) : kind < 97 ? in(5001, ZQ_SEG_SIZE)
                                                                       : in(ZQ_SEG_SIZE + 1, 3 * ZQ_SEG_SIZE);
        if (!s) {
            s = (kind & 1) ? ZQ_MALLOC(size) : ZQ_CALLOC(1, size);
            ASSERT_NE(s, nullptr);
            addPlace(places, s);
        } else if (in(0, 4) == 0) {
            s = ZQ_REALLOC(s, size);
            ASSERT_NE(s, nullptr);
            addPlace(places, s);
        } else {
            ZQ_FREE(s);
            s = nullptr;
        }
        if (op % kEvery == 0) got.push_back({places.h, binState()});
    }
    for (void*& s : slots) if (s) ZQ_FREE(s);
    got.push_back({places.h, binState()});
    std::string table;
    char line[64];
    for (auto& g : got) {
        snprintf(line, sizeof line, "{0x%016llxull, 0x%016llxull},\n", (unsigned long long)g.first,
                 (unsigned long long)g.second);
        table += line;
    }
    ASSERT_EQ(got.size(), sizeof want / sizeof want[0]) << table;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i][0]) << "placements up to checkpoint " << i << "\n" << table;
        EXPECT_EQ(got[i].second, want[i][1]) << "bins at checkpoint " << i << "\n" << table;
    }
    EXPECT_EQ(zqtHeapStats().checkFaults, 0);
}

// The payload a request of n bytes must get when its own bin has a block
// that fits, found by walking the bin's list as the bins are defined
// (smallest first, the newest of equal sizes first); null when none fits.
void* walkChoice(long n)
{
    long s = heapBlockSize(n);
    const FreeBlk* head = &ZqvHeap.fbTable[heapBin(s)];
    for (const FreeBlk* f = head->next; f != head; f = f->next) {
        if (f->h.bSize < s) continue;
        long rest = f->h.bSize - s;
        return (char*)f + (rest <= HEAP_SPLIT_SLACK ? 0 : rest) + HEAP_HDR;   // taken whole or from its end
    }
    return nullptr;
}

// Many free blocks of few sizes in the same range bins, their lists long
// and short, emptied and filled again: every request its own bin can serve
// gets the block a walk of that bin's list picks.
TEST_F(HeapTrace, RangeBinsGiveTheBlockTheirSortedListsName)
{
    std::mt19937 rng(2718);
    auto in = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    const long sizes[] = {1600, 1616, 1700, 2040, 2100, 2100 + 16, 3000, 4000, 4096, 9000};
    std::vector<void*> slots(1500, nullptr);
    std::vector<void*> fences;
    long checked = 0;
    for (int op = 0; op < 60000; ++op) {
        void*& s = slots[(size_t)in(0, (long)slots.size() - 1)];
        if (s) {
            ZQ_FREE(s);
            s = nullptr;
            continue;
        }
        long n = sizes[in(0, 9)] - in(0, 1) * in(1, 40);
        void* want = walkChoice(n);
        s = ZQ_MALLOC(n);
        ASSERT_NE(s, nullptr);
        if (want) {
            ASSERT_EQ(s, want) << "request " << n << " at step " << op;
            ++checked;
        }
        if (op % 7 == 0) fences.push_back(ZQ_MALLOC(24));   // keeps free neighbours apart
    }
    EXPECT_GT(checked, 10000);
    for (void* p : slots) if (p) ZQ_FREE(p);
    for (void* p : fences) ZQ_FREE(p);
    EXPECT_EQ(zqtHeapStats().checkFaults, 0);
}

} // namespace
#endif
