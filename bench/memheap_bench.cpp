// The segment heap against glibc malloc on one mixed workload: random
// sizes across the exact bins, the range bins, the segment limit and the
// direct blocks, with frees and reallocations in random order. Both run
// the same precomputed sequence of operations.
#include "runtime/memheap.h"
#include "runtime/memlayout.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kSlots = 4096;
constexpr int kOps = 1 << 16;

struct Op {
    int  slot;
    long size;        // size to allocate, or to resize to
    bool resize;
};

const std::vector<Op>& workload()
{
    static const std::vector<Op> ops = [] {
        std::mt19937 rng(4242);
        auto in = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
        std::vector<Op> v;
        for (int i = 0; i < kOps; ++i) {
            int kind = (int)in(0, 99);
            long size = kind < 70 ? in(1, 256)
                      : kind < 90 ? in(257, 4096)
                      : kind < 98 ? in(4097, ZQ_SEG_SIZE)
                                  : in(ZQ_SEG_SIZE + 1, 4 * ZQ_SEG_SIZE);
            v.push_back({(int)in(0, kSlots - 1), size, in(0, 9) == 0});
        }
        return v;
    }();
    return ops;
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

// An empty slot gets a block, a full one is freed or, now and then, resized.
template <class Heap>
void mixedWorkload(benchmark::State& state)
{
    const std::vector<Op>& ops = workload();
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        for (const Op& op : ops) {
            void*& s = slots[op.slot];
            if (!s) {
                s = Heap::alloc(op.size);
                *(volatile char*)s = 1;
            } else if (op.resize) {
                s = Heap::resize(s, op.size);
                *(volatile char*)s = 2;
            } else {
                Heap::release(s);
                s = nullptr;
            }
        }
    }
    for (void*& s : slots) if (s) Heap::release(s);
    state.SetItemsProcessed(state.iterations() * (int64_t)ops.size());
}

void BM_SegmentHeap(benchmark::State& state) { mixedWorkload<SegmentHeap>(state); }
void BM_GlibcMalloc(benchmark::State& state) { mixedWorkload<Glibc>(state); }

} // namespace

BENCHMARK(BM_SegmentHeap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlibcMalloc)->Unit(benchmark::kMillisecond);
