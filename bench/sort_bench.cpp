// llSortList against std::sort on the same random keys: the list sort
// moves links only, std::sort moves the values of a contiguous array.
#include "runtime/linklist.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

static std::vector<intptr_t> randomKeys(size_t n)
{
    std::mt19937_64 rng(12345);
    std::vector<intptr_t> keys(n);
    for (auto& k : keys) k = (intptr_t)(rng() >> 2);
    return keys;
}

static int byKey(void* a, void* b, void*)
{
    intptr_t x = (intptr_t)static_cast<ListItem_t*>(a)->data;
    intptr_t y = (intptr_t)static_cast<ListItem_t*>(b)->data;
    return x > y ? 1 : (x < y ? -1 : 0);
}

static void BM_llSortList(benchmark::State& state)
{
    std::vector<intptr_t> keys = randomKeys((size_t)state.range(0));
    LinkedList_t* list = new_LinkedList(nullptr);
    std::vector<ListItem_t*> order;
    for (intptr_t k : keys) order.push_back(list->llInsertAtBottom(list, (void*)k));
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i + 1 < order.size(); ++i) order[i]->next = order[i + 1];
        order.back()->next = nullptr;
        list->head = order.front();
        list->tail = order.back();
        state.ResumeTiming();
        list->llSortList(list, byKey, nullptr);
        benchmark::DoNotOptimize(list->head);
    }
    delete_LinkedList(list);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

static void BM_stdSort(benchmark::State& state)
{
    std::vector<intptr_t> keys = randomKeys((size_t)state.range(0));
    std::vector<intptr_t> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = keys;
        state.ResumeTiming();
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_llSortList)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stdSort)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
