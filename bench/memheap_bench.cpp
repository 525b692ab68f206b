// The segment heap against glibc malloc on two workloads, each a
// precomputed sequence of calls that both run alike:
// - mixed: random sizes across the exact bins, the range bins, the segment
//   limit and the direct blocks, freed and resized in random order;
// - backup-like: a walk over a directory tree where each file gets 2 to 4
//   strings of 16 to 200 bytes and each directory frees what it allocated,
//   in order, when the walk leaves it.
// Prints the heap's time as a ratio to glibc's; the goal is at most 1.0x.
// Both run with the system allocator set up as the programs set it
// (zqvTuneSystemAllocator); "untuned" as an argument leaves glibc's
// defaults instead.
#include "runtime/memheap.h"
#include "runtime/memlayout.h"
#include "bench/ratio.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Op {
    enum Kind : unsigned char { Alloc, Resize, Free } kind;
    int  slot;
    long size;
};

std::vector<Op> mixedOps(int& slotCount)
{
    constexpr int kSlots = 4096, kOps = 1 << 16;
    std::mt19937 rng(4242);
    auto in = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    std::vector<bool> full(kSlots, false);
    std::vector<Op> v;
    for (int i = 0; i < kOps; ++i) {
        int kind = (int)in(0, 99);
        long size = kind < 70 ? in(1, 256)
                  : kind < 90 ? in(257, 4096)
                  : kind < 98 ? in(4097, ZQ_SEG_SIZE)
                              : in(ZQ_SEG_SIZE + 1, 4 * ZQ_SEG_SIZE);
        int slot = (int)in(0, kSlots - 1);
        bool resize = in(0, 9) == 0;
        if (!full[slot]) { v.push_back({Op::Alloc, slot, size}); full[slot] = true; }
        else if (resize) v.push_back({Op::Resize, slot, size});
        else { v.push_back({Op::Free, slot, 0}); full[slot] = false; }
    }
    for (int s = 0; s < kSlots; ++s)
        if (full[s]) v.push_back({Op::Free, s, 0});
    slotCount = kSlots;
    return v;
}

// Depth-first over a tree of directories: the strings of a directory's
// files live until the walk leaves the directory.
void walkDir(std::mt19937& rng, int depth, std::vector<Op>& v, int& nextSlot, std::vector<int>& freeSlots)
{
    auto in = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    std::vector<int> mine;
    long files = in(5, 60);
    for (long f = 0; f < files; ++f)
        for (long k = in(2, 4); k > 0; --k) {
            int slot;
            if (!freeSlots.empty()) { slot = freeSlots.back(); freeSlots.pop_back(); }
            else slot = nextSlot++;
            v.push_back({Op::Alloc, slot, in(16, 200)});
            mine.push_back(slot);
        }
    if (depth < 5)
        for (long d = in(0, 4); d > 0; --d) walkDir(rng, depth + 1, v, nextSlot, freeSlots);
    for (int slot : mine) {
        v.push_back({Op::Free, slot, 0});
        freeSlots.push_back(slot);
    }
}

std::vector<Op> backupOps(int& slotCount)
{
    std::mt19937 rng(777);
    std::vector<Op> v;
    int next = 0;
    std::vector<int> freeSlots;
    while (v.size() < (1u << 17)) walkDir(rng, 0, v, next, freeSlots);
    slotCount = next;
    return v;
}

struct SegmentHeap {
    static void* alloc(long n) { return ZQ_MALLOC(n); }
    static void* resize(void* p, long n) { return ZQ_REALLOC(p, n); }
    static void  release(void* p) { ZQ_FREE(p); }
};

struct Glibc {
    static void* alloc(long n) { return malloc((size_t)n); }
    static void* resize(void* p, long n) { return realloc(p, (size_t)n); }
    static void  release(void* p) { free(p); }
};

template <class Heap>
double replay(const std::vector<Op>& ops, std::vector<void*>& slots, int times)
{
    return benchSeconds([&] {
        for (int t = 0; t < times; ++t)
            for (const Op& op : ops) {
                void*& s = slots[op.slot];
                if (op.kind == Op::Alloc) { s = Heap::alloc(op.size); *(volatile char*)s = 1; }
                else if (op.kind == Op::Resize) { s = Heap::resize(s, op.size); *(volatile char*)s = 2; }
                else Heap::release(s);
            }
    });
}

} // namespace

// With an argument, only the workloads whose name holds it.
int main(int argc, char** argv)
{
    bool untuned = argc > 1 && !strcmp(argv[1], "untuned");
    if (untuned) --argc, ++argv;
    else zqvTuneSystemAllocator();
    printf("system allocator: %s\n", untuned ? "glibc defaults" : "as the programs set it");
    struct Workload { const char* name; std::vector<Op> (*make)(int&); int times; };
    for (const Workload& w : {Workload{"heap: mixed workload", mixedOps, 4}, Workload{"heap: backup-like workload", backupOps, 8}}) {
        if (argc > 1 && !strstr(w.name, argv[1])) continue;
        int slotCount = 0;
        std::vector<Op> ops = w.make(slotCount);
        std::vector<void*> slots((size_t)slotCount, nullptr);
        replay<SegmentHeap>(ops, slots, 1);       // both warmed up once
        replay<Glibc>(ops, slots, 1);
        benchRatios(w.name, {
            {"glibc malloc", [&] { return replay<Glibc>(ops, slots, w.times); }},
            {"segment heap", [&] { return replay<SegmentHeap>(ops, slots, w.times); }},
        }, 15);
    }
    return 0;
}
