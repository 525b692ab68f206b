// Natural merge sort: deal the chain's ascending runs out to two chains,
// merge them back keeping runs as long as possible, until one pass finds
// a single run.
//
// The merge already knows, for every node it places, whether that node
// ends a run (it compared it with the node placed before), so it deals
// each placed node straight into the chains of the next pass instead of
// leaving the merged chain for a second walk. The merge also keeps the
// answers it already has: after a node of one chain is placed, the head of
// the other chain is known not to be less than it (or, after the other
// chain's run was taken, known to be less); and when nodes lie at even
// addresses, the low bit of each link marks the node that begins a dealt
// run, so a node that follows the one placed before it inside its run is
// known to continue the run. Only what none of these tells is asked.
//
// The passes run side by side, each taking nodes from the chains of the
// pass before as soon as that pass has dealt them: a node goes through the
// passes while it is still in the cache, instead of every pass walking the
// whole chain (chains short enough to stay in the cache run their passes
// one after the other). Each pass makes exactly the steps (and yields) it
// would make alone, so the result is the same; a pass waits for its input
// only where it would have read it.
#include "runtime/sortmerge.h"
#include "runtime/sortmergecap.h"
#include "runtime/yieldhook.h"

#include <cstdint>
#include <cstring>

// The link is the node's first word, whatever type the node is.
static inline void* linkOf(void* node)
{
    void* next;
    memcpy(&next, node, sizeof next);
    return next;
}

static inline void setLink(void* node, void* next) { memcpy(node, &next, sizeof next); }

// Once both heads have been read, the nodes after them are asked for from
// memory, so that whichever head is taken its successor is on its way (a
// long chain's nodes lie all over memory; a short one's are in the cache,
// where the hint costs more than it gives). A hint only: a link not set
// yet or marked is harmless.
static inline void prefetchAfter(void* a, void* b)
{
    __builtin_prefetch(linkOf(a));
    __builtin_prefetch(linkOf(b));
}

namespace {

// The two chains a pass deals runs into. Each starts at a word of its own
// that stands in for a node, so appending needs no test for an empty chain.
// With marks (every node at an even address), the low bit of the link to a
// node that begins a run is set, as in the chains of the side-by-side
// passes below: the merge then knows the order of every other node against
// the one before it without asking.
struct Deal {
    void* first[2];
    void* tail[2];
    int   to;
    void* last;                    // the node dealt last: runs are measured against it
    uintptr_t marks;

    explicit Deal(uintptr_t m = 0) : marks(m) { reset(); }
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
        setLink(tail[to], (void*)((uintptr_t)node | (runEnds ? marks : 0)));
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
    void* head(int c) const { return (void*)((uintptr_t)first[c] & ~marks); }
    bool oneRun() const { return first[1] == nullptr; }
    void* lastOfFirst() const { return tail[0]; }
};

}  // namespace

// Merges chains a and b (both non-empty, dealt by a Deal with the same
// marks as out), dealing the merged order into out.
static void mergeInto(void* a, void* b, sortCompare_t compare, void* user, Deal& out)
{
    const uintptr_t mk = out.marks;
    // The head that follows out.last in its chain when no run begins
    // there (null when unmarked): known not to be less than out.last.
    void* next = nullptr;
    auto take = [&next, mk](void*& chain) {
        void* node = chain;
        uintptr_t link = (uintptr_t)linkOf(node);
        chain = (void*)(link & ~mk);
        next = (link & mk) || !mk ? nullptr : chain;
        return node;
    };
    // The first node taken is the lesser head, A's on a tie.
    bool aFirst = compare(a, b, user) <= 0;
    out.put(take(aFirst ? a : b), false);
    void* notLess = aFirst ? b : a;    // a head known not to be less than out.last

    while (a && b) {
        zqYield(0);
        bool aLess = compare(a, b, user) <= 0;
        void*& lesser = aLess ? a : b;
        void*& other = aLess ? b : a;
        if (lesser == notLess || lesser == next || compare(out.last, lesser, user) <= 0) {
            notLess = other;
            out.put(take(lesser), false);
        } else if (other == notLess || other == next || compare(out.last, other, user) <= 0) {
            // The lesser head would end the run; the other chain continues it.
            do out.put(take(other), false);
            while (other && (other == next || compare(out.last, other, user) <= 0));
            notLess = nullptr;
        } else {
            notLess = other;
            out.put(take(lesser), true);
        }
    }
    void*& rest = a ? a : b;
    while (rest) {
        bool ends = !(rest == notLess || rest == next || compare(out.last, rest, user) <= 0);
        notLess = nullptr;
        out.put(take(rest), ends);
    }
}

namespace {

// A chain used as a queue: one pass appends at the tail while the next
// takes from the head. A node's link is set when the node after it comes.
// While the sort runs, the low bit of a link marks a node that begins a run
// of its chain (a run ended before it): every other node is known not to be
// less than the one before it, which spares the merge that comparison. The
// marks are used only when every node is at an even address (checked
// first); the sorted chain carries none, since it is one run.
struct Queue {
    void* head = nullptr;
    void* tail = nullptr;
    bool  headBegins = true;       // the head begins a run, or nothing is known
};

// What a pass knows of an input chain's head against the node it dealt last.
enum : int { kLess, kNotLess, kUnknown };

// One pass: pass 0 deals the chain as given, every later one merges the
// two chains of the pass before it.
struct Pass {
    Queue out[2];
    int   to = 0;
    void* last = nullptr;          // the node dealt last
    bool  done = false;            // every node of its input dealt
    int   phase = 0;               // merge: 0 first node, 1 both chains have nodes, 2 the rest
    int   known[2] = {kUnknown, kUnknown};   // each input head against last
};

constexpr int kMaxPasses = 64;
// Chains up to this many nodes fit in the cache as a whole: there the
// passes run one after the other, which costs less bookkeeping.
constexpr long kSideBySide = 65536;
// Nodes a pass deals into the chain asked for before it hands back: fewer
// hand-overs, while the nodes in between still fit in the cache.
constexpr int kBatch = 16;
int passCap = kMaxPasses;

// The common merge step on one chain: its head (returned) is taken, the
// node after it (link, read ahead) becomes the head, and the link after
// that is read and its node asked for from memory.
inline void* stepOn(void*& head, uintptr_t& link, int& known, uintptr_t marks)
{
    void* node = head;
    head = (void*)(link & ~marks);
    known = (link & marks) || !marks ? kUnknown : kNotLess;
    link = (uintptr_t)linkOf(head);
    __builtin_prefetch((void*)(link & ~marks));
    return node;
}

struct Sorter {
    sortCompare_t compare;
    void* user;
    void* input;                   // what pass 0 has not dealt yet
    uintptr_t marks;               // 1 when runs are marked in the links
    int   passes = 1;
    int   cap;                     // passes that may run side by side
    Pass  p[kMaxPasses];

    Sorter(sortCompare_t c, void* u, void* first, bool even, int maxPasses)
        : compare(c), user(u), input(first), marks(even ? 1 : 0), cap(maxPasses) {}

    // Runs pass i until it has dealt kBatch nodes into its chain want or
    // has dealt all its input. While it runs, its heads, tails and what it
    // knows live in locals (kept in registers across the comparator and
    // the yield); the records get them back before the pass before runs
    // and when this one hands back.
    void run(int i, int want)
    {
        Pass& P = p[i];
        const uintptr_t mk = marks;
        void* outTail[2] = {P.out[0].head ? P.out[0].tail : nullptr, P.out[1].head ? P.out[1].tail : nullptr};
        int to = P.to;
        void* last = P.last;
        int given = 0;

        // A node that ends a run goes to the other chain.
        auto put = [&](void* node, int runEnds) {
            if (runEnds) {
                to ^= 1;
                // The first node of a second chain: this pass is not the last.
                if (to && !P.out[1].head && i == passes - 1 && passes < cap) p[passes++] = Pass{};
            }
            if (outTail[to]) {
                setLink(outTail[to], (void*)((uintptr_t)node | (mk & -(uintptr_t)runEnds)));
            } else {
                P.out[to].head = node;
                P.out[to].headBegins = runEnds || !mk;
            }
            outTail[to] = node;
            last = node;
            given += to == want;
        };
        auto putBack = [&] {
            if (outTail[0]) P.out[0].tail = outTail[0];
            if (outTail[1]) P.out[1].tail = outTail[1];
            P.to = to;
            P.last = last;
        };

        if (i == 0) {
            void* node = input;
            while (node) {
                void* next = linkOf(node);
                put(node, last && compare(last, node, user) > 0);
                node = next;
                if (given >= kBatch) break;
            }
            input = node;
            P.done = !node;
            putBack();
            return;
        }

        Queue* in = p[i - 1].out;
        void* head[2] = {in[0].head, in[1].head};
        void* tail[2] = {in[0].tail, in[1].tail};
        int known[2] = {P.known[0], P.known[1]};

        // Takes the head of chain c; an emptied chain learns what its next
        // head is worth when it is filled again.
        auto take = [&](int c) {
            void* node = head[c];
            if (node == tail[c]) {
                head[c] = nullptr;
            } else {
                uintptr_t link = (uintptr_t)linkOf(node);
                head[c] = (void*)(link & ~mk);
                known[c] = (link & mk) || !mk ? kUnknown : kNotLess;
            }
            return node;
        };
        // Whether chain c has a node, running the pass before as far as needed.
        auto has = [&](int c) {
            if (head[c]) return true;
            if (p[i - 1].done) return false;
            in[0].head = head[0];
            in[1].head = head[1];
            run(i - 1, c);
            tail[0] = in[0].tail;
            tail[1] = in[1].tail;
            for (int x = 0; x < 2; ++x)
                if (!head[x] && in[x].head) {
                    head[x] = in[x].head;
                    known[x] = in[x].headBegins ? kUnknown : kNotLess;
                }
            return head[c] != nullptr;
        };
        // Whether the head of chain c is not less than the node dealt last.
        auto inOrder = [&](int c) {
            return known[c] == kNotLess || (known[c] == kUnknown && compare(last, head[c], user) <= 0);
        };
        auto handBack = [&] {
            in[0].head = head[0];
            in[1].head = head[1];
            P.known[0] = known[0];
            P.known[1] = known[1];
            putBack();
        };

        if (P.phase == 0) {
            has(0);
            has(1);                                // a pass starts when its input has two chains
            int first = compare(head[0], head[1], user) <= 0 ? 0 : 1;
            known[first ^ 1] = kNotLess;
            put(take(first), 0);
            P.phase = 1;
            if (given >= kBatch) return handBack();
        }
        if (P.phase == 1) {
            while (has(0) && has(1)) {
                zqYield(0);
                int lesser = compare(head[0], head[1], user) > 0;
                prefetchAfter(head[0], head[1]);
                if (outTail[to] && known[lesser] == kNotLess && head[lesser] != tail[lesser]) {
                    // The common step (the lesser head is known to continue the
                    // run and is not the last node its chain holds yet), on
                    // scalars, step after step while it lasts. The links after both
                    // heads are read ahead, so that the next head is known the
                    // moment the comparison answers, and the node after it is
                    // asked for from memory.
                    void* h0 = head[0];
                    void* h1 = head[1];
                    void* const t0 = tail[0];
                    void* const t1 = tail[1];
                    int k0 = known[0], k1 = known[1];
                    void* out = outTail[to];
                    const int room = to == want ? kBatch - given : kBatch;
                    int placed = 0;
                    bool pending = false;
                    uintptr_t l0 = (uintptr_t)linkOf(h0);
                    uintptr_t l1 = (uintptr_t)linkOf(h1);
                    for (;;) {
                        void* node;
                        if (lesser) {
                            node = stepOn(h1, l1, k1, mk);
                            k0 = kNotLess;
                        } else {
                            node = stepOn(h0, l0, k0, mk);
                            k1 = kNotLess;
                        }
                        setLink(out, node);
                        out = node;
                        if (++placed >= room) break;
                        zqYield(0);
                        lesser = compare(h0, h1, user) > 0;
                        if ((lesser ? k1 : k0) != kNotLess || (lesser ? h1 == t1 : h0 == t0)) {
                            pending = true;
                            break;
                        }
                    }
                    head[0] = h0;
                    head[1] = h1;
                    known[0] = k0;
                    known[1] = k1;
                    outTail[to] = out;
                    last = out;
                    if (to == want) given += placed;
                    if (!pending) {
                        if (given >= kBatch) return handBack();
                        continue;
                    }
                }
                int other = lesser ^ 1;
                if (inOrder(lesser)) {
                    known[other] = kNotLess;
                    put(take(lesser), 0);
                } else if (inOrder(other)) {
                    // The lesser head would end the run; the other chain continues it.
                    do put(take(other), 0);
                    while (has(other) && inOrder(other));
                    known[lesser] = kLess;
                } else {
                    known[other] = kNotLess;
                    put(take(lesser), 1);
                }
                if (given >= kBatch) return handBack();
            }
            P.phase = 2;
        }
        for (;;) {
            int c = has(0) ? 0 : (has(1) ? 1 : -1);
            if (c < 0) break;
            int runEnds = !inOrder(c);
            put(take(c), runEnds);
            if (given >= kBatch) return handBack();
        }
        P.done = true;
        handBack();
    }
};

// A queue as a plain chain: the last link null and, when it may hold
// more than one run, the marks taken out (a single run has none).
void* chainOf(Queue& q, uintptr_t marks)
{
    for (void* n = q.head; marks && n != q.tail;) {
        void* next = (void*)((uintptr_t)linkOf(n) & ~marks);
        setLink(n, next);
        n = next;
    }
    setLink(q.tail, nullptr);
    return q.head;
}

// Whether every node of the chain lies at an even address; count gets
// the number of nodes.
bool allEven(void* node, long* count)
{
    uintptr_t bits = 0;
    long n = 0;
    for (; node; node = linkOf(node), ++n) bits |= (uintptr_t)node;
    *count = n;
    return (bits & 1) == 0;
}

}  // namespace

void sortSetPassCap(int passes) { passCap = passes < 2 ? 2 : (passes > kMaxPasses ? kMaxPasses : passes); }

// One whole pass at a time, from chains already dealt, until one run is left.
static void* wholePasses(Deal& deal, sortCompare_t compare, void* user, void** last)
{
    while (!deal.oneRun()) {
        void* a = deal.head(0);
        void* b = deal.head(1);
        deal.reset();
        mergeInto(a, b, compare, user, deal);
        deal.close();
    }
    *last = deal.lastOfFirst();
    return deal.first[0];
}

void* sortBinMergeTail(void* first, sortCompare_t compare, void* user, void** last)
{
    if (!first || !linkOf(first)) {
        *last = first;
        return first;
    }
    long count;
    bool even = allEven(first, &count);
    if (count <= kSideBySide) {
        Deal deal(even ? 1 : 0);
        void* next = linkOf(first);
        deal.put(first, false);
        deal.putAll(next, compare, user);
        deal.close();
        return wholePasses(deal, compare, user, last);
    }
    Sorter s(compare, user, first, even, passCap);
    // The last pass runs until its first run ends, which makes the next pass.
    while (!s.p[s.passes - 1].done) s.run(s.passes - 1, 1);
    Pass& top = s.p[s.passes - 1];
    if (!top.out[1].head) {
        *last = top.out[0].tail;
        return chainOf(top.out[0], 0);
    }
    // More passes than the table holds: go on one whole pass at a time.
    Deal deal;
    deal.first[0] = chainOf(top.out[0], s.marks);
    deal.first[1] = chainOf(top.out[1], s.marks);
    return wholePasses(deal, compare, user, last);
}

void* sortBinMerge(void* first, sortCompare_t compare, void* user)
{
    void* last;
    return sortBinMergeTail(first, compare, user, &last);
}
