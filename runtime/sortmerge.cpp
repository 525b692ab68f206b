// Natural merge sort: deal the chain's ascending runs out to two chains,
// merge them back keeping runs as long as possible, until one pass finds
// a single run.
//
// The merge already knows, for every node it places, whether that node
// ends a run (it compared it with the node placed before), so it deals
// each placed node straight into the chains of the next pass instead of
// leaving the merged chain for a second walk; only the rest appended after
// one chain runs out is compared node by node, as the split would. The
// merge also remembers one answer of the comparison before: after a node
// of one chain is placed, the head of the other chain is known not to be
// less than it, so the test against the last node placed is not asked again.
#include "runtime/sortmerge.h"
#include "runtime/switchproc.h"

#include <cstring>

// The link is the node's first word, whatever type the node is.
static inline void* linkOf(void* node)
{
    void* next;
    memcpy(&next, node, sizeof next);
    return next;
}

static inline void setLink(void* node, void* next) { memcpy(node, &next, sizeof next); }

namespace {

// The two chains a pass deals runs into. Each starts at a word of its own
// that stands in for a node, so appending needs no test for an empty chain.
struct Deal {
    void* first[2];
    void* tail[2];
    int   to;
    void* last;                    // the node dealt last: runs are measured against it

    Deal() { reset(); }
    Deal(const Deal&) = delete;
    void reset()
    {
        first[0] = first[1] = nullptr;
        tail[0] = &first[0];
        tail[1] = &first[1];
        to = 0;
        last = nullptr;
    }

    // A node that ends a run goes to the other chain.
    void put(void* node, bool runEnds)
    {
        to ^= (int)runEnds;
        setLink(tail[to], node);
        tail[to] = node;
        last = node;
    }
    // Node by node, comparing each with the one dealt before it.
    void putAll(void* node, sortCompare_t compare, void* user)
    {
        while (node) {
            void* next = linkOf(node);
            put(node, compare(last, node, user) > 0);
            node = next;
        }
    }
    void close()
    {
        setLink(tail[0], nullptr);
        setLink(tail[1], nullptr);
    }
    bool oneRun() const { return first[1] == nullptr; }
    void* lastOfFirst() const { return tail[0]; }
};

// Takes the head of a chain.
inline void* take(void*& chain)
{
    void* node = chain;
    chain = linkOf(node);
    return node;
}

}  // namespace

// Merges chains a and b (both non-empty), dealing the merged order into out.
static void mergeInto(void* a, void* b, sortCompare_t compare, void* user, Deal& out)
{
    // The first node taken is the lesser head, A's on a tie.
    bool aFirst = compare(a, b, user) <= 0;
    out.put(take(aFirst ? a : b), false);
    void* notLess = aFirst ? b : a;    // a head known not to be less than out.last

    while (a && b) {
        SwitchProcess(0);
        bool aLess = compare(a, b, user) <= 0;
        void*& lesser = aLess ? a : b;
        void*& other = aLess ? b : a;
        if (lesser == notLess || compare(out.last, lesser, user) <= 0) {
            notLess = other;
            out.put(take(lesser), false);
        } else if (other == notLess || compare(out.last, other, user) <= 0) {
            // The lesser head would end the run; the other chain continues it.
            do out.put(take(other), false);
            while (other && compare(out.last, other, user) <= 0);
            notLess = nullptr;
        } else {
            notLess = other;
            out.put(take(lesser), true);
        }
    }
    out.putAll(a ? a : b, compare, user);
}

void* sortBinMergeTail(void* first, sortCompare_t compare, void* user, void** last)
{
    if (!first || !linkOf(first)) {
        *last = first;
        return first;
    }
    // The first pass deals the chain as it is.
    Deal deal;
    void* next = linkOf(first);
    deal.put(first, false);
    deal.putAll(next, compare, user);
    deal.close();
    while (!deal.oneRun()) {
        void* a = deal.first[0];
        void* b = deal.first[1];
        deal.reset();
        mergeInto(a, b, compare, user, deal);
        deal.close();
    }
    *last = deal.lastOfFirst();
    return deal.first[0];
}

void* sortBinMerge(void* first, sortCompare_t compare, void* user)
{
    void* last;
    return sortBinMergeTail(first, compare, user, &last);
}
