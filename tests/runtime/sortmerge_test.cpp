// The list sort against the way it was first written (kept here, and only
// here, as the reference): the same nodes in the same order, the same last
// node and the same number of yields, on every short sequence over a few
// keys and on shaped inputs up to a million nodes.
#include "runtime/sortmerge.h"
#include "runtime/sortmergecap.h"
#include "runtime/yieldhook.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- the reference: split walk, then merge, until one run ----

void* refLink(void* node)
{
    void* next;
    memcpy(&next, node, sizeof next);
    return next;
}
void refSetLink(void* node, void* next) { memcpy(node, &next, sizeof next); }

struct RefOutput {
    void* first;
    void* last;
    void place(void*& from)
    {
        void* node = from;
        from = refLink(node);
        refSetLink(last, node);
        last = node;
    }
};

void* refMerge(void* a, void* b, sortCompare_t compare, void* user)
{
    RefOutput out;
    if (compare(a, b, user) > 0) { out.first = b; b = refLink(b); }
    else                         { out.first = a; a = refLink(a); }
    out.last = out.first;
    while (a && b) {
        zqYield(0);
        bool aLess = compare(a, b, user) <= 0;
        void*& lesser = aLess ? a : b;
        void*& other = aLess ? b : a;
        if (compare(out.last, lesser, user) <= 0) {
            out.place(lesser);
        } else if (compare(out.last, other, user) <= 0) {
            do out.place(other);
            while (other && compare(out.last, other, user) <= 0);
        } else {
            out.place(lesser);
        }
    }
    refSetLink(out.last, a ? a : b);
    return out.first;
}

void* refSort(void* first, sortCompare_t compare, void* user)
{
    if (!first || !refLink(first)) return first;
    void* chain = first;
    for (;;) {
        void* head[2] = {nullptr, nullptr};
        void* tail[2] = {nullptr, nullptr};
        int to = 0;
        void* pred = nullptr;
        for (void* node = chain; node;) {
            void* next = refLink(node);
            if (pred && compare(pred, node, user) > 0) to ^= 1;
            if (tail[to]) refSetLink(tail[to], node);
            else head[to] = node;
            tail[to] = node;
            pred = node;
            node = next;
        }
        refSetLink(tail[0], nullptr);
        if (!head[1]) return head[0];
        refSetLink(tail[1], nullptr);
        chain = refMerge(head[0], head[1], compare, user);
    }
}

// ---- both on the same keys ----

struct Node {
    Node* next;
    int key;
};

int byKey(void* a, void* b, void*)
{
    int x = static_cast<Node*>(a)->key, y = static_cast<Node*>(b)->key;
    return x > y ? 1 : (x < y ? -1 : 0);
}

struct Outcome {
    std::vector<int> order;       // node indexes in sorted order
    int last = -1;
    long yields = 0;
};

Node* chainOf(std::vector<Node>& nodes, const std::vector<int>& keys)
{
    nodes.assign(keys.size(), Node{});
    for (size_t i = 0; i < keys.size(); ++i) {
        nodes[i].key = keys[i];
        nodes[i].next = i + 1 < keys.size() ? &nodes[i + 1] : nullptr;
    }
    return keys.empty() ? nullptr : &nodes[0];
}

Outcome run(const std::vector<int>& keys, bool reference)
{
    std::vector<Node> nodes;
    Node* first = chainOf(nodes, keys);
    zqtResetSwitchCount();
    void* last = nullptr;
    Node* sorted;
    if (reference) {
        sorted = static_cast<Node*>(refSort(first, byKey, nullptr));
        for (Node* p = sorted; p; p = p->next) last = p;
    } else {
        sorted = static_cast<Node*>(sortBinMergeTail(first, byKey, nullptr, &last));
    }
    Outcome o;
    o.yields = zqtSwitchCount;
    o.order.reserve(keys.size());
    for (Node* p = sorted; p; p = p->next) o.order.push_back(int(p - nodes.data()));
    o.last = last ? int(static_cast<Node*>(last) - nodes.data()) : -1;
    return o;
}

// "" when both agree, else what differs.
std::string differs(const std::vector<int>& keys)
{
    Outcome want = run(keys, true), got = run(keys, false);
    if (got.order != want.order) return "order";
    if (got.last != want.last) return "last node";
    if (got.yields != want.yields)
        return "yields " + std::to_string(got.yields) + " against " + std::to_string(want.yields);
    return "";
}

TEST(SortEquivalence, EveryShortSequenceOverThreeKeys)
{
    long tried = 0;
    for (int len = 0; len <= 9; ++len) {
        long count = 1;
        for (int i = 0; i < len; ++i) count *= 3;
        std::vector<int> keys(len);
        for (long code = 0; code < count; ++code) {
            long c = code;
            for (int i = 0; i < len; ++i, c /= 3) keys[i] = int(c % 3);
            std::string d = differs(keys);
            ++tried;
            if (!d.empty()) {
                std::string k;
                for (int v : keys) k += std::to_string(v) + " ";
                FAIL() << d << " for keys " << k;
            }
        }
    }
    EXPECT_EQ(tried, (59049L - 1) / 2);    // lengths 0 to 9
}

std::vector<int> shaped(const std::string& shape, size_t n)
{
    std::mt19937 rng(7 + (unsigned)n);
    std::vector<int> k(n);
    for (size_t i = 0; i < n; ++i) {
        int v = int(i);
        if (shape == "sorted") v = int(i);
        else if (shape == "reversed") v = int(n - i);
        else if (shape == "equal") v = 5;
        else if (shape == "sawtooth") v = int(i % 97);
        else if (shape == "runs") v = int(i % 1000 == 0 ? rng() % 1000000 : (i / 1000) * 7 + i % 1000);
        else if (shape == "few keys") v = int(rng() % 4);
        else if (shape == "organ pipe") v = int(i < n / 2 ? i : n - i);
        else v = int(rng() >> 1);
        k[i] = v;
    }
    if (shape == "runs")       // ascending runs of random length and height
        for (size_t i = 0, start = 0; i < n; ++i) {
            if (rng() % 300 == 0) start = i;
            k[i] = int((rng() % 64) + (i - start) * 3);
        }
    return k;
}

TEST(SortEquivalence, ShapedInputsUpToAMillionNodes)
{
    for (const char* shape : {"sorted", "reversed", "equal", "sawtooth", "runs", "few keys", "organ pipe", "random"})
        for (size_t n : {2u, 5u, 1000u, 100000u, 1000000u}) {
            EXPECT_EQ(differs(shaped(shape, n)), "") << shape << " " << n;
        }
}

TEST(SortEquivalence, RandomSequencesOfEveryLengthUpToTwoHundred)
{
    std::mt19937 rng(99);
    for (int len = 10; len <= 200; ++len)
        for (int keysRange : {2, 5, 1000}) {
            std::vector<int> keys(len);
            for (int& k : keys) k = int(rng() % keysRange);
            ASSERT_EQ(differs(keys), "") << len << " over " << keysRange;
        }
}

// The sort reuses answers it already has: it never asks the comparator
// more often than the reference does, and a sorted chain costs one look
// at each pair of neighbours and no yield.
long asked;
int byKeyCounted(void* a, void* b, void* user)
{
    ++asked;
    return byKey(a, b, user);
}

long comparisonsAsked(const std::vector<int>& keys, bool reference)
{
    std::vector<Node> nodes;
    Node* first = chainOf(nodes, keys);
    asked = 0;
    void* last;
    if (reference) refSort(first, byKeyCounted, nullptr);
    else sortBinMergeTail(first, byKeyCounted, nullptr, &last);
    return asked;
}

TEST(SortEquivalence, AsksTheComparatorNoMoreThanTheReference)
{
    for (const char* shape : {"sorted", "reversed", "sawtooth", "runs", "few keys", "random"})
        for (size_t n : {1000u, 100000u}) {
            std::vector<int> keys = shaped(shape, n);
            long got = comparisonsAsked(keys, false), want = comparisonsAsked(keys, true);
            EXPECT_LE(got, want) << shape << " " << n;
            if (std::string(shape) == "sorted") {
                EXPECT_EQ(got, long(n) - 1) << n;
                EXPECT_EQ(run(keys, false).yields, 0) << n;
            }
        }
}

// Nodes packed at odd addresses (a link, then a 4-byte key, 13 bytes a
// node): the sort must not mark runs in such links.
int byPackedKey(void* a, void* b, void*)
{
    int x, y;
    memcpy(&x, (char*)a + sizeof(void*), sizeof x);
    memcpy(&y, (char*)b + sizeof(void*), sizeof y);
    return x > y ? 1 : (x < y ? -1 : 0);
}

std::vector<long> packedOrder(const std::vector<int>& keys, bool reference, long* yields)
{
    const size_t size = sizeof(void*) + sizeof(int) + 1;
    std::vector<char> buf(keys.size() * size + 1);
    char* base = buf.data() + ((uintptr_t)buf.data() % 2 ? 0 : 1);
    for (size_t i = 0; i < keys.size(); ++i) {
        char* node = base + i * size;
        void* next = i + 1 < keys.size() ? node + size : nullptr;
        memcpy(node, &next, sizeof next);
        memcpy(node + sizeof(void*), &keys[i], sizeof(int));
    }
    zqtResetSwitchCount();
    void* last;
    void* p = reference ? refSort(base, byPackedKey, nullptr) : sortBinMergeTail(base, byPackedKey, nullptr, &last);
    *yields = zqtSwitchCount;
    std::vector<long> order;
    for (; p; memcpy(&p, p, sizeof p)) order.push_back(((char*)p - base) / (long)size);
    return order;
}

TEST(SortEquivalence, NodesAtOddAddresses)
{
    for (size_t n : {1000u, 100000u, 0u}) {
        if (n == 0) {                            // beyond the table of passes too
            sortSetPassCap(3);
            n = 100000;
        }
        std::vector<int> keys = shaped("random", n);
        long wantYields, gotYields;
        std::vector<long> want = packedOrder(keys, true, &wantYields);
        std::vector<long> got = packedOrder(keys, false, &gotYields);
        EXPECT_TRUE(got == want) << n;
        EXPECT_EQ(gotYields, wantYields) << n;
    }
    sortSetPassCap(64);
}

// Long chains at odd addresses carry no marks, so every order inside a
// dealt run is asked for again: shaped inputs whose runs end and join at
// many places, through the passes side by side.
TEST(SortEquivalence, ShapedLongChainsAtOddAddresses)
{
    for (const char* shape : {"runs", "few keys", "sawtooth", "organ pipe"}) {
        std::vector<int> keys = shaped(shape, 150000);
        long wantYields, gotYields;
        std::vector<long> want = packedOrder(keys, true, &wantYields);
        std::vector<long> got = packedOrder(keys, false, &gotYields);
        EXPECT_TRUE(got == want) << shape;
        EXPECT_EQ(gotYields, wantYields) << shape;
    }
}

// Long chains run their passes side by side up to a table of passes; a
// chain that needs more goes on one whole pass at a time.
TEST(SortEquivalence, PassesBeyondTheTableGoOnOneAtATime)
{
    for (int cap : {2, 3, 7})
        for (const char* shape : {"random", "few keys", "runs"}) {
            sortSetPassCap(cap);
            std::string d = differs(shaped(shape, 150000));
            sortSetPassCap(64);
            EXPECT_EQ(d, "") << shape << " with " << cap << " passes side by side";
        }
}

} // namespace
