// Natural merge sort: deal the chain's ascending runs out to two chains,
// merge them back keeping runs as long as possible, until one pass finds
// a single run.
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

// The merged chain as it grows: its last node is the one runs are measured against.
struct Output {
    void* first;
    void* last;
    void place(void*& from)
    {
        void* node = from;
        from = linkOf(node);
        setLink(last, node);
        last = node;
    }
};

}  // namespace

static void* mergeChains(void* a, void* b, sortCompare_t compare, void* user)
{
    Output out;
    if (compare(a, b, user) > 0) { out.first = b; b = linkOf(b); }
    else                         { out.first = a; a = linkOf(a); }
    out.last = out.first;

    while (a && b) {
        SwitchProcess(0);
        bool aLess = compare(a, b, user) <= 0;
        void*& lesser = aLess ? a : b;
        void*& other = aLess ? b : a;
        if (compare(out.last, lesser, user) <= 0) {
            out.place(lesser);
        } else if (compare(out.last, other, user) <= 0) {
            // The lesser head would end the run; the other chain continues it.
            do out.place(other);
            while (other && compare(out.last, other, user) <= 0);
        } else {
            out.place(lesser);
        }
    }
    setLink(out.last, a ? a : b);
    return out.first;
}

void* sortBinMerge(void* first, sortCompare_t compare, void* user)
{
    if (!first || !linkOf(first)) return first;
    void* chain = first;
    for (;;) {
        void* head[2] = {nullptr, nullptr};
        void* tail[2] = {nullptr, nullptr};
        int to = 0;
        void* pred = nullptr;
        for (void* node = chain; node;) {
            void* next = linkOf(node);
            if (pred && compare(pred, node, user) > 0) to ^= 1;   // a run ends here
            if (tail[to]) setLink(tail[to], node);
            else head[to] = node;
            tail[to] = node;
            pred = node;
            node = next;
        }
        setLink(tail[0], nullptr);
        if (!head[1]) return head[0];
        setLink(tail[1], nullptr);
        chain = mergeChains(head[0], head[1], compare, user);
    }
}
