// llSortList against std::list::sort (both merge sorts of linked nodes) and
// against std::sort on a vector of the same keys, at 1k, 100k and 1M random
// keys. Prints each time as a ratio to std::list::sort; the goal is at most
// 2x at every size. With an argument, only that size (for profiling).
#include "runtime/linklist.h"
#include "bench/ratio.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <random>
#include <vector>

static std::vector<intptr_t> randomKeys(size_t n)
{
    std::mt19937_64 rng(12345 + n);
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

// The same order, counting the calls: a figure the machine's noise does
// not touch, for comparing the two sorts' work.
static long compared;
static int byKeyCounted(void* a, void* b, void* user)
{
    ++compared;
    return byKey(a, b, user);
}

int main(int argc, char** argv)
{
    size_t only = argc > 1 ? (size_t)strtoul(argv[1], nullptr, 10) : 0;
    for (size_t n : {1000u, 100000u, 1000000u}) {
        if (only && n != only) continue;
        std::vector<intptr_t> keys = randomKeys(n);
        int reps = n <= 1000 ? 200 : (n <= 100000 ? 3 : 1);    // runs short ones several times per sample
        int rounds = n <= 100000 ? 15 : 7;

        // The items are made once, in key order of insertion, and linked
        // again in that order before each sort.
        LinkedList_t* list = new_LinkedList(nullptr);
        std::vector<ListItem_t*> order;
        for (intptr_t k : keys) order.push_back(list->llInsertAtBottom(list, (void*)k));
        auto relink = [&] {
            for (size_t i = 0; i + 1 < order.size(); ++i) order[i]->next = order[i + 1];
            order.back()->next = nullptr;
            list->head = order.front();
            list->tail = order.back();
        };
        std::list<intptr_t> stdl(keys.begin(), keys.end());
        std::vector<std::list<intptr_t>::iterator> stdOrder;
        for (auto it = stdl.begin(); it != stdl.end(); ++it) stdOrder.push_back(it);
        auto relinkStd = [&] {   // the same nodes back in insertion order
            for (auto it : stdOrder) stdl.splice(stdl.end(), stdl, it);
        };
        std::vector<intptr_t> work;

        auto timed = [&](auto prepare, auto body) {
            double total = 0;
            for (int r = 0; r < reps; ++r) {
                prepare();
                total += benchSeconds(body);
            }
            return total / reps;
        };
        char title[64];
        snprintf(title, sizeof title, "sort %zu random keys", n);
        benchRatios(title, {
            {"std::list::sort", [&] { return timed(relinkStd, [&] { stdl.sort(); }); }},
            {"llSortList", [&] { return timed(relink, [&] { list->llSortList(list, byKey, nullptr); }); }},
            {"std::sort vector", [&] { return timed([&] { work = keys; }, [&] { std::sort(work.begin(), work.end()); }); }},
        }, rounds);
        relink();
        compared = 0;
        list->llSortList(list, byKeyCounted, nullptr);
        long ours = compared;
        relinkStd();
        compared = 0;
        stdl.sort([](intptr_t x, intptr_t y) { return ++compared, x < y; });
        printf("%-34s %-18s %9.3f M   %-16s %9.3f M   ratio %5.2fx\n", title, "comparisons", ours / 1e6,
               "std::list::sort", compared / 1e6, (double)ours / (double)compared);
        delete_LinkedList(list);
    }
    return 0;
}
