// The list object, the natural merge sort with its yield calls, and the
// search compares.
#include "runtime/linklist.h"
#include "runtime/memheap.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Tests the list object through its function pointers, and the merge sort both through llSortList
// and directly on a plain chain. V and K keep an integer in the data pointer itself, so most lists
// need no payload memory and can be compared as integer vectors. listOf builds a list, valuesOf
// reads it back through the list's calls, and expectConsistent follows the raw next links to check
// head, tail and count. The vector destroyed is shared, so each test that records into it clears
// it first. The sort tests reset the yield counter just before they sort.
void* V(intptr_t v) { return reinterpret_cast<void*>(v); }
intptr_t K(void* data) { return reinterpret_cast<intptr_t>(data); }

// The sort hands over list items, not their data, unlike the search compares further down, which
// get the data pointers. Comparing instead of subtracting avoids overflow for values far apart.
int byValue(void* a, void* b, void*)
{
    intptr_t x = K(static_cast<ListItem_t*>(a)->data), y = K(static_cast<ListItem_t*>(b)->data);
    return x > y ? 1 : (x < y ? -1 : 0);
}

// The list has no destructor, since its data are plain integers. The caller owns it and must pass
// it to delete_LinkedList.
LinkedList_t* listOf(std::initializer_list<intptr_t> values)
{
    LinkedList_t* l = new_LinkedList(nullptr);
    for (intptr_t v : values) l->llInsertAtBottom(l, V(v));
    return l;
}

std::vector<intptr_t> valuesOf(LinkedList_t* l)
{
    std::vector<intptr_t> out;
    for (ListItem_t* i = l->llGetNextItem(l, nullptr); i; i = l->llGetNextItem(l, i))
        out.push_back(K(l->llGetData(l, i)));
    return out;
}

// Head, tail and count agree with the chain itself.
void expectConsistent(LinkedList_t* l)
{
    uint32_t n = 0;
    // Stays null when the chain is empty, so an empty list must have a null tail as well.
    ListItem_t* last = nullptr;
    for (ListItem_t* i = l->head; i; i = i->next) { ++n; last = i; }
    EXPECT_EQ(n, l->count);
    EXPECT_EQ(l->tail, last);
    EXPECT_EQ(l->llIsEmpty(l), n == 0 ? 1 : 0);
}

std::vector<intptr_t> destroyed;
void recordDestructor(void* data) { destroyed.push_back(K(data)); }

}  // namespace

TEST(LinkedList, InsertAtBothEnds)
{
    LinkedList_t* l = new_LinkedList(nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->llIsEmpty(l), 1);
    EXPECT_EQ(l->llGetNextItem(l, nullptr), nullptr);
    ListItem_t* two = l->llInsertAtTop(l, V(2));
    EXPECT_EQ(l->head, two);
    EXPECT_EQ(l->tail, two);
    l->llInsertAtTop(l, V(1));
    ListItem_t* three = l->llInsertAtBottom(l, V(3));
    EXPECT_EQ(l->tail, three);
    EXPECT_EQ(valuesOf(l), (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(l->llGetNumItems(l), 3u);
    EXPECT_EQ(l->llGetNextItem(l, l->tail), nullptr);
    expectConsistent(l);

    LinkedList_t* b = new_LinkedList(nullptr);
    b->llInsertAtBottom(b, V(9));           // bottom into an empty list is also the head
    EXPECT_EQ(b->head, b->tail);
    expectConsistent(b);
    delete_LinkedList(b);
    delete_LinkedList(l);
    delete_LinkedList(nullptr);
}

TEST(LinkedList, DeleteItems)
{
    // Here at is the index of the item to delete, or -1 for an item of another list, and rc is the
    // result expected from llDeleteItem.
    struct { std::initializer_list<intptr_t> start; int at; int rc; std::vector<intptr_t> left; } cases[] = {
        {{1, 2, 3}, 0, 1, {2, 3}},      // head
        {{1, 2, 3}, 1, 1, {1, 3}},      // middle
        {{1, 2, 3}, 2, 1, {1, 2}},      // tail: the one before becomes the tail
        {{7}, 0, 1, {}},                // only item: empty again
        {{1, 2, 3}, -1, 0, {1, 2, 3}},  // an item of another list
        {{}, -1, 0, {}},                // empty list
    };
    LinkedList_t* other = listOf({42});
    for (auto& c : cases) {
        SCOPED_TRACE(c.at);
        destroyed.clear();
        LinkedList_t* l = listOf(c.start);
        l->destructor = recordDestructor;
        ListItem_t* victim = c.at < 0 ? other->head : l->llGetItemAt(l, (uint32_t)c.at);
        // Read before the deletion, because the item must not be touched once it has been deleted.
        intptr_t value = K(victim->data);
        EXPECT_EQ(l->llDeleteItem(l, victim), c.rc);
        EXPECT_EQ(valuesOf(l), c.left);
        expectConsistent(l);
        // A refused deletion must not run the destructor, so nothing may be recorded when rc is 0.
        EXPECT_EQ(destroyed, c.rc ? std::vector<intptr_t>{value} : std::vector<intptr_t>{});
        if (c.left.empty()) {
            EXPECT_EQ(l->head, nullptr);
            EXPECT_EQ(l->tail, nullptr);
        }
        delete_LinkedList(l);
    }
    // Called directly, as a null list has no function pointer to go through.
    EXPECT_EQ(llDeleteItem(nullptr, other->head), 0);
    EXPECT_EQ(valuesOf(other), std::vector<intptr_t>{42});
    delete_LinkedList(other);
}

TEST(LinkedList, DestructorRunsOnEveryItem)
{
    destroyed.clear();
    LinkedList_t* l = new_LinkedList(recordDestructor);
    for (intptr_t v : {5, 6, 7}) l->llInsertAtBottom(l, V(v));
    l->llDeleteAllItems(l);
    // The destructor runs from head to tail, in the order of insertion.
    EXPECT_EQ(destroyed, (std::vector<intptr_t>{5, 6, 7}));
    expectConsistent(l);
    // The emptied list must still accept items, and deleting the list runs the destructor on this
    // one.
    l->llInsertAtTop(l, V(8));
    delete_LinkedList(l);
    EXPECT_EQ(destroyed.back(), 8);

    // Heap data freed by the standard destructor; null data is skipped.
    LinkedList_t* s = new_LinkedList(StandardFreeDestructor);
    s->llInsertAtBottom(s, ZQ_STRDUP("one"));
    s->llInsertAtBottom(s, nullptr);
    delete_LinkedList(s);
    EXPECT_EQ(zqvCheckMemory(), 0);
}

TEST(LinkedList, PositionsAndSearches)
{
    LinkedList_t* l = listOf({10, 20, 30});
    EXPECT_EQ(l->llGetItemAt(l, 0), l->head);
    EXPECT_EQ(K(l->llGetItemAt(l, 2)->data), 30);
    EXPECT_EQ(l->llGetItemAt(l, 3), nullptr);          // index equal to the count
    EXPECT_EQ(l->llGetItemAt(l, UINT32_MAX), nullptr);
    EXPECT_EQ(l->llFindItem(l, V(20), ListSearchForPointer), l->head->next);
    EXPECT_EQ(l->llFindItem(l, V(25), ListSearchForPointer), nullptr);
    delete_LinkedList(l);

    LinkedList_t* one = listOf({1});
    EXPECT_EQ(one->llGetItemAt(one, 0), one->head);
    delete_LinkedList(one);

    // The strings are arrays of this function, so the list gets no destructor and must be deleted
    // while they still exist.
    char a[] = "alpha", b[] = "beta";
    LinkedList_t* s = new_LinkedList(nullptr);
    s->llInsertAtBottom(s, a);
    s->llInsertAtBottom(s, b);
    // A second array with the same text has another address, so the match can only come from the
    // contents.
    char key[] = "beta";
    EXPECT_EQ(s->llFindItem(s, key, ListSearchForString), s->tail);
    delete_LinkedList(s);

    EXPECT_EQ(ListSearchForPointer(V(5), V(5)), 0);
    // The search compares return 2 for less and 1 for greater, never a negative number, so they
    // can't stand in for a sort compare such as byValue.
    EXPECT_EQ(ListSearchForPointer(V(4), V(5)), 2);
    EXPECT_EQ(ListSearchForPointer(V(-1), V(5)), 1);    // unsigned comparison
    EXPECT_EQ(ListSearchForString(a, b), 2);
    EXPECT_EQ(ListSearchForString(b, a), 1);
    EXPECT_EQ(ListSearchForString(a, a), 0);
}

TEST(MergeSort, YieldsOncePerMergeStep)
{
    // Counted by hand from the merge rule: a node placed while both chains
    // still have nodes is one step.
    struct { std::initializer_list<intptr_t> in; long yields; } cases[] = {
        {{}, 0}, {{1}, 0}, {{1, 2, 3, 4}, 0}, {{2, 2, 2}, 0}, {{2, 1}, 0},
        {{3, 1, 2}, 1}, {{1, 3, 5, 2, 4, 6}, 4}, {{1, 8, 5, 9, 2}, 4},
    };
    // For {3, 1, 2} the chains are 3 and 1, 2. Placing 1 leaves nodes in both, which is one step;
    // placing 2 empties the second chain and doesn't count. For {1, 3, 5, 2, 4, 6} the nodes 1 to
    // 4 count and 5 empties its chain, so four yields.
    for (auto& c : cases) {
        LinkedList_t* l = listOf(c.in);
        std::vector<intptr_t> want(c.in);
        std::sort(want.begin(), want.end());
        zqtResetSwitchCount();
        l->llSortList(l, byValue, nullptr);
        EXPECT_EQ(zqtSwitchCount, c.yields) << c.in.size();
        EXPECT_EQ(zqtSwitchReentries, 0);
        EXPECT_EQ(valuesOf(l), want);
        expectConsistent(l);
        delete_LinkedList(l);
    }
}

TEST(MergeSort, SortedChainCostsOnePass)
{
    LinkedList_t* l = new_LinkedList(nullptr);
    // Dividing by 3 puts equal values next to each other, and equal neighbours must not end a
    // sorted run.
    for (intptr_t v = 0; v < 1000; ++v) l->llInsertAtBottom(l, V(v / 3));
    ListItem_t* head = l->head;
    long calls = 0;
    // The lambda captures nothing, so it converts to a plain function pointer; the counter travels
    // through the user argument.
    auto counting = [](void* a, void* b, void* user) {
        ++*static_cast<long*>(user);
        return byValue(a, b, nullptr);
    };
    zqtResetSwitchCount();
    l->llSortList(l, counting, &calls);
    // 1000 nodes have 999 neighbouring pairs, so one comparison for each pair is all the sort may
    // spend on a sorted chain.
    EXPECT_EQ(calls, 999);
    EXPECT_EQ(zqtSwitchCount, 0);
    EXPECT_EQ(l->head, head);
    delete_LinkedList(l);
}

TEST(MergeSort, LargeRandomListsGiveTheOrderOfStdSort)
{
    std::mt19937 rng(20240501);
    for (size_t n : {2u, 3u, 17u, 1000u, 200000u}) {
        for (intptr_t range : {(intptr_t)4, (intptr_t)1 << 30}) {   // many ties, few ties
            SCOPED_TRACE(testing::Message() << n << " " << range);
            std::vector<intptr_t> values(n);
            for (auto& v : values) v = (intptr_t)(rng() % range);
            LinkedList_t* l = new_LinkedList(nullptr);
            for (intptr_t v : values) ASSERT_NE(l->llInsertAtBottom(l, V(v)), nullptr);
            zqtResetSwitchCount();
            l->llSortList(l, byValue, nullptr);
            std::sort(values.begin(), values.end());
            ASSERT_EQ(valuesOf(l), values);
            expectConsistent(l);
            EXPECT_EQ(zqtSwitchReentries, 0);
            // Every step places at least one node: no more yields than
            // nodes times passes over them.
            long bound = (long)n * (2 + (long)std::bit_width(n));
            // For 1000 nodes bit_width is 10 and the bound is 12000; for 200000 nodes it is 18 and
            // the bound is 4000000.
            EXPECT_LE(zqtSwitchCount, bound);
            // A short list can need no yield at all, for example two nodes, so only the long ones
            // must show some.
            if (n >= 1000) {
                EXPECT_GT(zqtSwitchCount, 0);
            }

            // All sorted values are below range, so this one belongs last. It lands there only if
            // the sort left tail on the true last node, since a stale tail would cut or misplace
            // the chain.
            ListItem_t* end = l->llInsertAtBottom(l, V(range));   // after the largest
            EXPECT_EQ(l->tail, end);
            EXPECT_EQ(valuesOf(l).back(), range);
            delete_LinkedList(l);
        }
    }
}

TEST(MergeSort, WorksOnAnyChainLinkedThroughItsFirstWord)
{
    // The link must stay the first member, because sortBinMerge gets only a void pointer and
    // follows the word it points to. The compare function alone knows the rest of the entry.
    struct Entry { Entry* next; int pad; char name[8]; };
    const char* names[] = {"pear", "apple", "fig", "kiwi", "date", "lime", "apple"};
    Entry e[7];
    for (int i = 0; i < 7; ++i) {
        e[i].next = i < 6 ? &e[i + 1] : nullptr;
        strcpy(e[i].name, names[i]);
    }
    auto byName = [](void* a, void* b, void*) {
        return strcmp(static_cast<Entry*>(a)->name, static_cast<Entry*>(b)->name);
    };
    // The result is the new first node. e[0] holds "pear", which sorts last, so walking on from
    // e[0] would show one entry only.
    Entry* first = static_cast<Entry*>(sortBinMerge(&e[0], byName, nullptr));
    std::vector<std::string> got;
    for (Entry* p = first; p; p = p->next) got.push_back(p->name);
    EXPECT_EQ(got, (std::vector<std::string>{"apple", "apple", "date", "fig", "kiwi", "lime", "pear"}));
    EXPECT_EQ(sortBinMerge(nullptr, byName, nullptr), nullptr);
}
