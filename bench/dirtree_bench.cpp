// Building the directory tree from input in the server's order: 10,000 and
// 1,000,000 files (100 to a directory, names and paths ascending) inserted
// side by side in each iteration. Counter "ratio" is the time per insert of
// the large tree over that of the small one: about 1 when an in-order
// insert costs the same however big the tree is (goal: at most 1.5).
#include "engine/dirtree.h"
#include "runtime/mempool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPerDir = 100;

// Seconds per insert of n files in sorted order.
double perInsert(long n)
{
    DirTree* t = dtCreate(1, "bench");
    if (!t) return 0;
    Attrib a{};
    char path[64], name[32];
    auto t0 = Clock::now();
    for (long i = 0; i < n; ++i) {
        long dir = i / kPerDir;
        snprintf(path, sizeof path, "/top%04ld/dir%04ld", dir / 1000, dir % 1000);
        snprintf(name, sizeof name, "file%03ld", i % kPerDir);
        a.inode = (uint32_t)i;
        dtInsFile(t, path, name, &a);
        if (i % kPerDir == 0) dtInsDir(t, path, &a, nullptr);
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    dtDestroy(t);
    return s / (double)n;
}

void BM_DirTreeSortedInsert(benchmark::State& state)
{
    double small = 0, large = 0;
    for (auto _ : state) {
        small += perInsert(10'000);
        large += perInsert(1'000'000);
    }
    state.counters["ns_per_insert_10k"] = small / (double)state.iterations() * 1e9;
    state.counters["ns_per_insert_1M"] = large / (double)state.iterations() * 1e9;
    state.counters["ratio"] = small > 0 ? large / small : 0;
}
BENCHMARK(BM_DirTreeSortedInsert)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
