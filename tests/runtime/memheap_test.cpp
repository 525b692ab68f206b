// The heap: a long random mix checked byte by byte, the misuse reports and
// that misuse changes nothing, release of everything, and the block
// layout's edge cases (segment heap only) with sizes from the layout's
// named constants.
#include "runtime/memheap.h"
#include "runtime/memlayout.h"
#include "runtime/trace.h"
#include "tests/support/heaptest.h"
#include "tests/support/reports.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

#ifdef ZQ_HEAP_MALLOC
// Puts the heap through random mixes, deliberate misuse, memory shortage and exact layout cases,
// and checks payloads, counts and written lines after each. zqtCaptureReports collects what the
// heap writes while a lambda runs, so reports can be compared as text. Most tests end in
// expectEmptyHeap, which means that they must give back every block they took. Trace is global
// state: tests switch a class on around a step and clear it afterwards. The constant here
// separates the two builds, and tests that depend on the segment layout are skipped where it is
// false.
constexpr bool kSegmentHeap = false;
#else
constexpr bool kSegmentHeap = true;
#endif

zqvMemStats recount() { return zqtHeapStats(); }

// Nothing in use: at most the two empty segments that stay.
void expectEmptyHeap()
{
    zqvMemStats s = recount();
    EXPECT_EQ(s.totalAlloced, 0);
    EXPECT_EQ(s.dirBlockCount, 0);
    EXPECT_LE(s.segCount, SegMinCount);
    // Each segment that stays must be free over its whole area, so bytes lost in a split or a
    // merge show up here even when no block is in use.
    EXPECT_EQ(s.totalFree, s.segCount * HEAP_SEG_AREA);
    EXPECT_EQ(s.checkFaults, 0);
}

// The attribute lets the compiler check arguments against the format. It sits on a declaration of
// its own because GCC does not accept it on a function definition.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off, as vsnprintf keeps the last byte of the buffer for the
// terminator.
std::string fmt(const char* f, ...)
{
    char buf[512];
    va_list a;
    va_start(a, f);
    vsnprintf(buf, sizeof buf, f, a);
    va_end(a);
    return buf;
}

// The header ends where the payload begins. This is plain address arithmetic with no check, so the
// pointer must be one that the segment heap returned.
CBlkHead* headOf(void* payload) { return (CBlkHead*)((char*)payload - HEAP_HDR); }

// The mask works because HEAP_ALIGN is a power of two: with 16, for example, the low four bits
// must be zero.
bool aligned(const void* p) { return ((uintptr_t)p & (HEAP_ALIGN - 1)) == 0; }

// A block of the test with the byte pattern it must hold.
struct Block {
    // Block has no destructor and doesn't own this memory; copying a Block copies the pointer, and
    // the test must free it once.
    unsigned char* p = nullptr;
    long size = 0;
    unsigned char tag = 0;
};

void fill(Block& b) { memset(b.p, b.tag, (size_t)b.size); }

// The length is a separate argument because after a resize only the smaller of the old and new
// sizes still holds the pattern.
bool holds(const Block& b, long n)
{
    for (long i = 0; i < n; ++i)
        if (b.p[i] != b.tag) return false;
    return true;
}

class Heap : public MemoryTest {
protected:
    void resetMemory() override
    {
        // Everything is released first and the statics are set up afterwards, which brings the
        // counts and the peak values back to zero.
        zqvFreeMemoryList();
        zqvInitMemStatics();
    }
};

// ---- the random mix ----

struct MixCase {
    const char* name;
    int traceClass;      // 0: every class off
    int ops;
};

// GoogleTest finds this function by the argument's type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

class HeapMix : public Heap, public ::testing::WithParamInterface<MixCase> {};

// A size from one of the ranges the heap treats differently.
long drawSize(std::mt19937& rng)
{
    // Of 100 draws 50 fall in the exact bins, 25 anywhere up to the segment size, 13 close to the
    // limit and 12 above it. The smallest result is 1, so the mix makes no zero-size call, which
    // the heap would report.
    int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    auto in = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    if (kind < 50) return in(1, HEAP_EXACT_BINS * HEAP_ALIGN);          // exact bins
    if (kind < 75) return in(1, ZQ_SEG_SIZE);                            // range bins
    if (kind < 88) return in(ZQ_SEG_SIZE - 2 * HEAP_ALIGN, ZQ_SEG_SIZE + 2 * HEAP_ALIGN);   // at the limit
    return in(ZQ_SEG_SIZE + 1, 4 * ZQ_SEG_SIZE);                         // direct blocks
}

TEST_P(HeapMix, RandomAllocReallocFreeKeepContentsAndHeap)
{
    const MixCase& c = GetParam();
    if (c.traceClass) Trace[c.traceClass] = 1;
    std::mt19937 rng(20240601);
    std::vector<Block> live;
    unsigned char nextTag = 1;
    // Results are gathered in flags, so one broken block gives a single failure at the end and not
    // thousands of them inside the loop.
    bool contentsOk = true, alignOk = true, resultsOk = true;

    ZqtReports r = zqtCaptureReports([&] {
        for (int op = 0; op < c.ops; ++op) {
            int what = std::uniform_int_distribution<int>(0, 99)(rng);
            // 99 selects the free branch, so the list can't grow past 601 blocks.
            if (live.size() > 600) what = 99;                         // keep the heap bounded
            // An empty list forces an allocation. The other branches pick an index up to
            // live.size() - 1, which would wrap around at zero.
            if (what < 35 || live.empty()) {
                Block b;
                b.size = drawSize(rng);
                // Setting the lowest bit keeps the tag from being zero, even when the counter
                // wraps from 255 to 0. Zero would look like freshly cleared memory. Neighbouring
                // counter values share a tag: 2 and 3 both give 3.
                b.tag = nextTag++ | 1;
                b.p = (unsigned char*)ZQ_MALLOC(b.size);
                if (!b.p) { resultsOk = false; continue; }
                alignOk &= aligned(b.p);
                fill(b);
                live.push_back(b);
            } else if (what < 45) {
                Block b;
                long count = std::uniform_int_distribution<long>(1, 64)(rng);
                // Dividing by 64 and adding 1 keeps each at least 1 and the product at most 64
                // bytes above the size drawn, since count is 64 at most.
                long each = drawSize(rng) / 64 + 1;
                b.size = count * each;
                b.tag = nextTag++ | 1;
                b.p = (unsigned char*)ZQ_CALLOC(count, each);
                if (!b.p) { resultsOk = false; continue; }
                alignOk &= aligned(b.p);
                // Freed blocks were full of nonzero tags, so reused memory passes only if the call
                // really clears it.
                for (long i = 0; i < b.size; ++i) contentsOk &= b.p[i] == 0;
                fill(b);
                live.push_back(b);
            } else if (what < 50) {
                Block b;
                std::string text(std::uniform_int_distribution<int>(0, 300)(rng), 'a' + op % 26);
                b.p = (unsigned char*)ZQ_STRDUP(text.c_str());
                if (!b.p) { resultsOk = false; continue; }
                contentsOk &= text == (char*)b.p;
                // The terminator belongs to the block, so an empty text still gives a size of 1
                // and the fill may overwrite it.
                b.size = (long)text.size() + 1;
                b.tag = nextTag++ | 1;
                fill(b);
                live.push_back(b);
            } else if (what < 70) {
                size_t i = std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng);
                Block& b = live[i];
                long n = drawSize(rng);
                unsigned char* q = (unsigned char*)ZQ_REALLOC(b.p, n);
                // On failure p and size stay as they were, so the old block is still tracked and
                // will be freed later.
                if (!q) { resultsOk = false; continue; }
                alignOk &= aligned(q);
                b.p = q;
                contentsOk &= holds(b, std::min(n, b.size));
                // The size changes only after the contents check, which needs the old one. The
                // refill then covers the bytes that a growing block has gained.
                b.size = n;
                fill(b);
            } else {
                size_t i = std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng);
                contentsOk &= holds(live[i], live[i].size);
                ZQ_FREE(live[i].p);
                // The last block takes the freed slot, so removal costs the same at any index; the
                // order of the list doesn't matter.
                live[i] = live.back();
                live.pop_back();
            }
        }
    });
    EXPECT_TRUE(resultsOk);
    EXPECT_TRUE(alignOk);
    EXPECT_TRUE(contentsOk);
    // Only the MEMORY trace of each call; no misuse, no fault of the checks.
    for (const auto& line : r.lines) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        EXPECT_EQ(line.rfind("ZQVEM(", 0), 0u) << line;
        // One wrong line is enough, and stopping here avoids a failure for each of the following
        // ones.
        if (line.rfind("ZQVEM(", 0) != 0) break;
    }

    zqvMemStats counted;
    // Read before recount is called, then compared with the figures that recount returns.
    zqvGetMemStats(&counted);
    zqvMemStats s = recount();
    EXPECT_EQ(s.checkFaults, 0);
    EXPECT_EQ(s.segCount, counted.segCount);
    EXPECT_EQ(s.dirBlockCount, counted.dirBlockCount);
    EXPECT_GT(s.maxDirBlocks, 0);
    if (kSegmentHeap) {
        // The mix must have gone beyond the segments that are kept when empty, or it would not
        // have tested the growth of the heap.
        EXPECT_GT(s.maxSegments, SegMinCount);
    }

    for (Block& b : live) {
        EXPECT_TRUE(holds(b, b.size));
        ZQ_FREE(b.p);
    }
    // Tracing ends before the closing check, so no class stays on for the next test.
    memset(Trace, 0, sizeof Trace);
    expectEmptyHeap();
}

// The last argument turns the row name into the test name, so names must be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Modes, HeapMix, ::testing::Values(
    MixCase{"ClassesOff", 0, 150000},
    MixCase{"ErrorWalksEveryPointer", TR_ERROR, 20000},
    MixCase{"MemoryChecksEveryCall", TR_MEMORY, 2000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- misuse ----

// Each row does one misuse with two neighbours in use around it and gives
// the line the heap must write; afterwards the heap must be as before.
struct MisuseCase {
    const char* name;
    int traceClass;
    bool segmentOnly;
    // When set, the test must not free the victim again, read its bytes or compare the counts,
    // because the block is gone.
    bool victimFreed;                    // the row frees the victim itself
    // The action returns the expected line because only it knows the addresses and sizes that
    // appear in it. The lambdas of the table capture nothing and so convert to this plain pointer.
    std::string (*act)(void* victim);    // victim: a block of 200 bytes in use
};

void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }

class HeapMisuse : public Heap, public ::testing::WithParamInterface<MisuseCase> {};

// Aligned like a real block, and the rows point well inside it, so there are readable bytes in
// front for whatever looks for a header.
alignas(16) unsigned char foreignBuffer[256];

const MisuseCase misuseCases[] = {
    {"FreeNull", 0, false, false, [](void*) {
        zqvFree(nullptr, "t.cpp", 11);
        return std::string("Attempt to free NULL pointer. File t.cpp Line 11"); }},
    {"DoubleFreeChecked", TR_ERROR, false, true, [](void* v) {
        zqvFree(v, "t.cpp", 12);
        zqvFree(v, "t.cpp", 13);
        return fmt("Attempt to free pointer to a free block. Addr %p, File t.cpp, Line 13", v); }},
    {"DoubleFreeHeaderOnly", 0, false, true, [](void* v) {
        // The same misuse as in the row above but with the class off: the second free is then
        // reported as an unknown pointer, not as a free block.
        zqvFree(v, "t.cpp", 14);
        zqvFree(v, "t.cpp", 15);
        return fmt("Attempt to free unknown pointer. Addr %p, File t.cpp, Line 15", v); }},
    {"DoubleFreeAfterMerge", TR_MEMORY, true, false, [](void*) {
        // y lies just in front of x, so x is merged into the free y.
        void* x = ZQ_MALLOC(200);
        // The victim isn't involved, and x and y are both free again at the end, so the counts
        // must match those taken before the row.
        void* y = ZQ_MALLOC(200);
        zqvFree(y, "t.cpp", 16);
        zqvFree(x, "t.cpp", 17);
        zqvFree(x, "t.cpp", 18);
        return fmt("Attempt to free unknown pointer. Addr %p, File t.cpp, Line 18", x); }},
    {"ForeignPointer", 0, false, false, [](void*) {
        void* p = foreignBuffer + 64;
        zqvFree(p, "t.cpp", 19);
        return fmt("Attempt to free unknown pointer. Addr %p, File t.cpp, Line 19", p); }},
    {"ForgedHeaderInsideBlock", TR_ERROR, false, false, [](void* v) {
        // Looks like a block header inside the payload of a block in use.
        CBlkHead forged = {CB_MAGVAL, 0, (int32_t)-HEAP_MIN_BLOCK};
        // The header is placed so that its payload starts at an aligned address; otherwise the
        // pointer could be turned down for alignment alone.
        memcpy((char*)v + 2 * HEAP_ALIGN - HEAP_HDR, &forged, sizeof forged);
        void* p = (char*)v + 2 * HEAP_ALIGN;
        zqvFree(p, "t.cpp", 20);
        // Puts back the pattern that the forged header overwrote, because the test checks all 200
        // bytes afterwards.
        memset(v, 0x5A, 200);
        return fmt("Attempt to free unknown pointer. Addr %p, File t.cpp, Line 20", p); }},
    {"ReallocFreeBlock", TR_ERROR, false, true, [](void* v) {
        ZQ_FREE(v);
        void* n = zqvRealloc(v, 50, "t.cpp", 21);
        // Noted before the free, so the pointer isn't examined after its block has gone. If no
        // block came back, the returned text matches no heap line and the row fails.
        bool ok = n != nullptr;
        ZQ_FREE(n);
        return ok ? fmt("Attempt to realloc free pointer. Addr %p, File t.cpp, Line 21", v) : "no block"; }},
    {"ReallocFreeBlockHeaderOnly", 0, false, true, [](void* v) {
        ZQ_FREE(v);
        void* n = zqvRealloc(v, 50, "t.cpp", 22);
        bool ok = n != nullptr;
        ZQ_FREE(n);
        return ok ? fmt("Attempt to realloc free pointer. Addr %p, File t.cpp, Line 22", v) : "no block"; }},
    {"ReallocForeign", TR_ERROR, false, false, [](void*) {
        void* p = foreignBuffer + 128;
        void* n = zqvRealloc(p, 50, "t.cpp", 23);
        return n ? "a block" : fmt("Attempt to realloc unknown pointer. Addr %p, File t.cpp, Line 23", p); }},
    {"ReallocNull", 0, false, false, [](void*) {
        // Resizing null is reported but still gives a new block, which the row must free to keep
        // the counts equal.
        void* n = zqvRealloc(nullptr, 10, "t.cpp", 24);
        bool ok = n != nullptr;
        ZQ_FREE(n);
        return ok ? std::string("Attempt to realloc NULL pointer. File t.cpp Line 24") : "no block"; }},
    {"ReallocNegative", 0, false, false, [](void* v) {
        // The request is refused and the victim stays in use with its contents, unlike a resize to
        // zero, which frees the block.
        void* n = zqvRealloc(v, -1, "t.cpp", 25);
        return n ? "a block" : std::string("Wrong Realloc call: Size -1 File t.cpp Line 25"); }},
    {"MallocZero", 0, false, false, [](void*) {
        void* n = zqvMalloc(0, "t.cpp", 26);
        return n ? "a block" : std::string("Wrong Alloc call: Size 0 File t.cpp Line 26"); }},
    {"MallocTooLarge", 0, false, false, [](void*) {
        void* n = zqvMalloc(HEAP_MAX_REQUEST + 1, "t.cpp", 27);
        return n ? "a block" : fmt("Wrong Alloc call: Size %ld File t.cpp Line 27", HEAP_MAX_REQUEST + 1); }},
    {"CallocZeroCount", 0, false, false, [](void*) {
        void* n = zqvCalloc(0, 10, "t.cpp", 28);
        return n ? "a block" : std::string("Wrong Calloc call: Size 10 Count 0 File t.cpp Line 28"); }},
    {"CallocOverflow", 0, false, false, [](void*) {
        // The count is 2^62, and times 4 it is 2^64, which doesn't fit in 64 bits. The heap has to
        // notice this before it trusts the product, which could wrap to a small number.
        long count = LONG_MAX / 2 + 1;
        void* n = zqvCalloc(count, 4, "t.cpp", 29);
        return n ? "a block" : fmt("Wrong Calloc call: Size 4 Count %ld File t.cpp Line 29", count); }},
    {"CallocPastBlockFields", 0, false, false, [](void*) {
        // 2^20 times 2^12 is 2^32. That fits in a long, but not in the 32-bit size field of a
        // block header.
        void* n = zqvCalloc(1L << 20, 1L << 12, "t.cpp", 30);    // 4 GB
        return n ? "a block" : fmt("Wrong Calloc call: Size %ld Count %ld File t.cpp Line 30", 1L << 12, 1L << 20); }},
    {"StrdupNull", 0, false, false, [](void*) {
        char* n = zqvStrdup(nullptr, "t.cpp", 31);
        return n ? "a block" : std::string("Attempt to strdup NULL pointer. File t.cpp Line 31"); }},
};

TEST_P(HeapMisuse, ReportsTheLineAndChangesNothing)
{
    const MisuseCase& c = GetParam();
    if (c.segmentOnly && !kSegmentHeap) GTEST_SKIP() << "segment heap only";
    // One neighbour is taken before the victim and one after it, so damage on either side of the
    // victim changes a pattern.
    Block left{(unsigned char*)ZQ_MALLOC(200), 200, 0x11};
    void* victim = ZQ_MALLOC(200);
    Block right{(unsigned char*)ZQ_MALLOC(200), 200, 0x22};
    fill(left);
    fill(right);
    memset(victim, 0x5A, 200);
    zqvMemStats before = recount();

    if (c.traceClass) Trace[c.traceClass] = 1;
    std::string expected;
    ZqtReports r = zqtCaptureReports([&] { expected = c.act(victim); });
    Trace[TR_MEMORY] = 0;
    Trace[TR_ERROR] = 0;
    std::vector<std::string> misuse;
    // Rows that switch on TR_MEMORY also get a trace line for each call. Those are dropped, and
    // what remains must be exactly the one expected line.
    for (const auto& line : r.lines)
        if (line.rfind("ZQVEM(", 0) != 0) misuse.push_back(line);
    EXPECT_EQ(misuse, std::vector<std::string>{expected}) << r.text();

    EXPECT_TRUE(holds(left, 200));
    EXPECT_TRUE(holds(right, 200));
    if (!c.victimFreed) {
        zqvMemStats after = recount();
        EXPECT_EQ(after.totalAlloced, before.totalAlloced);
        EXPECT_EQ(after.totalFree, before.totalFree);
        EXPECT_EQ(after.segCount, before.segCount);
        EXPECT_EQ(after.dirBlockCount, before.dirBlockCount);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(((unsigned char*)victim)[i], 0x5A) << i;
        // Freeing the victim now shows that the misuse left its header and the free lists in
        // working order.
        ZQ_FREE(victim);
    }
    EXPECT_EQ(recount().checkFaults, 0);
    ZQ_FREE(left.p);
    ZQ_FREE(right.p);
    expectEmptyHeap();
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapMisuse, ::testing::ValuesIn(misuseCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Heap, ReallocToZeroFreesTheBlock)
{
    void* p = ZQ_MALLOC(100);
    void* n = nullptr;
    // The call is reported as wrong and yet frees p, so p must not be freed again; the empty heap
    // below confirms it.
    ZqtReports r = zqtCaptureReports([&] { n = zqvRealloc(p, 0, "t.cpp", 40); });
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(r.lines, std::vector<std::string>{"Wrong Realloc call: Size 0 File t.cpp Line 40"});
    expectEmptyHeap();
}

TEST_F(Heap, StrdupOfEmptyTextIsOneByteBlock)
{
    char* s = nullptr;
    Trace[TR_MEMORY] = 1;
    ZqtReports r = zqtCaptureReports([&] { s = zqvStrdup("", "t.cpp", 41); });
    Trace[TR_MEMORY] = 0;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0], '\0');
    // The tracing switched on above may add lines of its own, so this looks for the line and
    // doesn't compare the whole list.
    EXPECT_TRUE(r.has("Wrong Strdup call: String length is 0. File t.cpp Line 41")) << r.text();
    ZQ_FREE(s);
    expectEmptyHeap();
}

TEST_F(Heap, MemoryTraceNamesEveryCallAndDetailDumpsTheHeap)
{
    Trace[TR_MEMORY] = 1;
    void *a0 = nullptr, *a = nullptr, *b = nullptr;
    char* s = nullptr;
    const char* text = "oryx";
    ZqtReports r = zqtCaptureReports([&] {
        a0 = zqvMalloc(10, "t.cpp", 50);
        b = zqvCalloc(3, 4, "t.cpp", 51);
        // The old address a0 is only printed from here on, since its block now belongs to a, at
        // the same or another place.
        a = zqvRealloc(a0, 20, "t.cpp", 52);
        // Four letters and the terminator make the size 5 in the trace line.
        s = zqvStrdup(text, "t.cpp", 53);
        zqvFree(b, "t.cpp", 54);
    });
    std::vector<std::string> expected = {
        fmt("ZQVEM(+) Addr %p Size 10 File t.cpp Line 50", a0),
        fmt("ZQVEM(c+) Addr %p Size 4 Count 3 File t.cpp Line 51", b),
        fmt("ZQVEM(r+) naddr %p oaddr %p nsize 20 File t.cpp Line 52", a, a0),
        fmt("ZQVEM(s+) addr %p oaddr %p Size 5 File t.cpp Line 53", (void*)s, (const void*)text),
        fmt("ZQVEM(-) Addr %p File t.cpp Line 54", b),
    };
    EXPECT_EQ(r.lines, expected);

    Trace[TR_MEMDETAIL] = 1;
    // TR_MEMORY is still on here, so the dump of TR_MEMDETAIL comes together with the validation
    // and statistics lines expected below.
    ZqtReports d = zqtCaptureReports([] { zqvCheckMemory(); });
    Trace[TR_MEMDETAIL] = 0;
    Trace[TR_MEMORY] = 0;
    for (const char* line : {"ZQVEM(v) Pool validation started", "****    Memory Dump    ****",
                             "\t\t---- Segments dump ----", "\t\t---- Direct allocated blocks dump ----",
                             "****    End of memory dump    ****", "ZQVEM(v) Pool validation finished. RC = 0",
                             "ZQVEM(v) Memory statistics"})
        EXPECT_TRUE(d.has(line)) << line << "\n" << d.text();
    if (kSegmentHeap) {
        // The dump shows the size of the whole block, not the 20 bytes requested, and the address
        // of the payload followed by that of the header.
        EXPECT_TRUE(d.has(fmt("\t\tBusy block at %p(%p): size %6ld bytes.", a,
                              (char*)a - HEAP_HDR, heapBlockSize(20)))) << d.text();
        EXPECT_TRUE(d.has("  Segments count        : 1")) << d.text();
        EXPECT_TRUE(d.has("  Direct blocks count   : 0")) << d.text();
    }
    ZQ_FREE(a);
    ZQ_FREE(s);
}

// ---- release of everything ----

TEST_F(Heap, FreeMemoryListThenInitGivesEmptyWorkingHeap)
{
    // These blocks are left in use on purpose. The sizes cover small blocks, ones that fill a
    // segment and direct ones, and all of them must be given back by the release call.
    for (long n : {1L, 100L, ZQ_SEG_SIZE, ZQ_SEG_SIZE + 1, 1L << 20, 3000L, ZQ_SEG_SIZE})
        ASSERT_NE(ZQ_MALLOC(n), nullptr);
    zqvFreeMemoryList();
    zqvInitMemStatics();
    zqvMemStats s = recount();
    EXPECT_EQ(s.totalAlloced, 0);
    EXPECT_EQ(s.totalFree, 0);
    EXPECT_EQ(s.segCount, 0);
    EXPECT_EQ(s.dirBlockCount, 0);
    EXPECT_EQ(s.maxSegments, 0);
    EXPECT_EQ(s.maxDirBlocks, 0);

    char* t = ZQ_STRDUP("after the release");
    // One block from a segment and one direct block show that both ways of allocating work again
    // after the restart.
    void* big = ZQ_MALLOC(ZQ_SEG_SIZE + 1);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_STREQ(t, "after the release");
    EXPECT_EQ(recount().checkFaults, 0);
    ZQ_FREE(t);
    ZQ_FREE(big);
    expectEmptyHeap();
}

// ---- the no-memory protocol ----

int handlerCalls, abortCalls;
// The handler takes no arguments, so its script and the two counters have to be globals.
std::vector<int> answers;
rlimit savedLimit;

int noMemHandler()
{
    // Once the script is used up its last answer repeats, so a heap that asks too often gets a
    // valid answer and the call count shows the error.
    int a = answers[std::min<size_t>(handlerCalls, answers.size() - 1)];
    ++handlerCalls;
    // 0 exists only in this test: it lifts the limit and is passed on as 3, so the heap sees an
    // answer that means try again.
    if (a == 0) { setrlimit(RLIMIT_AS, &savedLimit); a = 3; }     // memory comes back
    return a;
}
void abortHandler() { ++abortCalls; }

struct NoMemCase {
    const char* name;
    std::vector<int> answers;    // 0: lift the limit and try again
    bool gotBlock;
    int handlerCalls, abortCalls;
};

void PrintTo(const NoMemCase& c, std::ostream* os) { *os << c.name; }

class HeapNoMem : public Heap, public ::testing::WithParamInterface<NoMemCase> {};

TEST_P(HeapNoMem, HandlerDecides)
{
    if (!kSegmentHeap) GTEST_SKIP() << "the sanitizers' allocator does not honour an address-space limit";
    const NoMemCase& c = GetParam();
    // Counters and script are set before the handler is installed, because the handler uses both
    // on its first call.
    handlerCalls = abortCalls = 0;
    answers = c.answers;
    zqvSetNoMemHandler(noMemHandler);
    zqvSetAbortHandler(abortHandler);
    // Room for the process as it is plus 256 MB; the request is larger.
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    ASSERT_EQ(fscanf(statm, "%ld", &pages), 1);
    fclose(statm);
    getrlimit(RLIMIT_AS, &savedLimit);
    rlimit low = savedLimit;
    // The first number in statm is the size of the process in pages, taken here as 4096 bytes. The
    // 1 GB request can't fit into the 256 MB that are left.
    low.rlim_cur = (rlim_t)pages * 4096 + (256L << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &low), 0);
    void* p = ZQ_MALLOC(1L << 30);
    // The limit is lifted before any check runs, since GoogleTest needs memory of its own to write
    // a failure.
    setrlimit(RLIMIT_AS, &savedLimit);
    zqvSetNoMemHandler(nullptr);
    zqvSetAbortHandler(nullptr);
    EXPECT_EQ(p != nullptr, c.gotBlock);
    EXPECT_EQ(handlerCalls, c.handlerCalls);
    EXPECT_EQ(abortCalls, c.abortCalls);
    if (p) ZQ_FREE(p);
    expectEmptyHeap();
}

// In the second row the answer 2 runs the abort handler and the heap tries again, then 1 gives up:
// two handler calls, one abort call and no block. In the last row the second call lifts the limit,
// so the next try succeeds.
INSTANTIATE_TEST_SUITE_P(Answers, HeapNoMem, ::testing::Values(
    NoMemCase{"OneGivesUp", {1}, false, 1, 0},
    NoMemCase{"TwoRunsAbortThenRetries", {2, 1}, false, 2, 1},
    NoMemCase{"OtherRetries", {3, 3, 1}, false, 3, 0},
    NoMemCase{"RetrySucceedsWhenMemoryComesBack", {3, 0}, true, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- layout edge cases of the segment heap ----

class SegHeap : public Heap {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once, so the base set-up doesn't run, and GoogleTest then
        // doesn't run the test body either.
        if (!kSegmentHeap) GTEST_SKIP() << "segment heap only";
        Heap::SetUp();
    }
};

// The sizes of the free blocks, from the MEMDETAIL dump.
std::vector<long> freeBlockSizes()
{
    Trace[TR_MEMDETAIL] = 1;
    ZqtReports d = zqtCaptureReports([] { zqvCheckMemory(); });
    Trace[TR_MEMDETAIL] = 0;
    std::vector<long> sizes;
    for (const auto& line : d.lines) {
        size_t at = line.find("Free block at ");
        if (at == std::string::npos) continue;
        // 5 is the length of the word "size" with its blank. atol skips the padding in front of
        // the number and stops at the text behind it.
        sizes.push_back(atol(line.c_str() + line.find("size ") + 5));
    }
    return sizes;
}

// blockBytes is what totalAlloced must grow by, so it includes the header and the rounding. For a
// direct block that is the rounded payload plus HEAP_DIR_HEAD.
struct SizeCase { long request; long blockBytes; bool direct; };

TEST_F(SegHeap, RequestSizesGiveBlockSizes)
{
    const SizeCase cases[] = {
        {1, HEAP_MIN_BLOCK, false},
        {HEAP_MIN_PAYLOAD, HEAP_MIN_BLOCK, false},
        {HEAP_MIN_PAYLOAD + 1, HEAP_MIN_BLOCK + HEAP_ALIGN, false},
        {ZQ_SEG_SIZE, HEAP_SEG_AREA, false},
        {ZQ_SEG_SIZE + 1, heapPayload(ZQ_SEG_SIZE + 1) + HEAP_DIR_HEAD, true},
    };
    for (const SizeCase& c : cases) {
        // Only differences are compared, because a segment kept from an earlier row may already be
        // there.
        zqvMemStats before = recount();
        void* p = ZQ_MALLOC(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(aligned(p));
        zqvMemStats after = recount();
        EXPECT_EQ(after.totalAlloced - before.totalAlloced, c.blockBytes) << c.request;
        EXPECT_EQ(after.dirBlockCount - before.dirBlockCount, c.direct ? 1 : 0) << c.request;
        ZQ_FREE(p);
    }
    expectEmptyHeap();
}

// A free block of F bytes alone in a range bin, with a block in use on
// each side; the request takes it whole or splits it.
TEST_F(SegHeap, ExactFitWithinSlackSplitAbove)
{
    constexpr long F = 2048;
    // The free block must lie in a range bin, and the smallest size asked for must map to that
    // same bin. If the layout constants change, these lines stop the build before the cases lose
    // their meaning.
    static_assert(heapBin(F) >= HEAP_EXACT_BINS);
    static_assert(heapBin(F - HEAP_SPLIT_SLACK - HEAP_ALIGN) == heapBin(F));
    struct { long blockSize; bool whole; } cases[] = {
        {F, true},
        {F - HEAP_SPLIT_SLACK, true},
        {F - HEAP_SPLIT_SLACK - HEAP_ALIGN, false},
    };
    for (const auto& c : cases) {
        // Taking off the header size makes the whole block exactly F bytes long.
        void* a = ZQ_MALLOC(F - HEAP_HDR);
        // Lies in front of a. Without it the freed block would merge with the rest of the segment
        // and the request would meet a far larger one.
        void* guard = ZQ_MALLOC(100);
        ZQ_FREE(a);                                   // F bytes free between guard and the end mark
        void* p = ZQ_MALLOC(c.blockSize - HEAP_HDR);
        if (c.whole) {
            EXPECT_EQ(p, a) << c.blockSize;
            // The header still says F, even where the request was HEAP_SPLIT_SLACK bytes smaller:
            // the slack stays in the block. The negative sign marks it as in use.
            EXPECT_EQ(headOf(p)->bSize, -F);
        } else {
            // The free rest keeps the low addresses and the request gets the end. The rest is
            // HEAP_SPLIT_SLACK + HEAP_ALIGN bytes long, and the new block records that length in
            // prevFree.
            EXPECT_EQ((char*)p, (char*)a + (F - c.blockSize)) << "end part of the free block";
            EXPECT_EQ(headOf(p)->prevFree, F - c.blockSize);
        }
        EXPECT_EQ(recount().checkFaults, 0);
        ZQ_FREE(p);
        ZQ_FREE(guard);
    }
    expectEmptyHeap();
}

TEST_F(SegHeap, ThreeAdjacentFreesInAnyOrderMergeIntoOne)
{
    // All six orders together cover a merge with the block in front, with the block behind and
    // with both at once.
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const long sizes[3] = {100, HEAP_MIN_PAYLOAD, 1000};
    for (const auto& order : orders) {
        void* guardHigh = ZQ_MALLOC(64);
        void* blk[3];
        for (int i = 0; i < 3; ++i) blk[i] = ZQ_MALLOC(sizes[i]);     // each in front of the one before
        void* guardLow = ZQ_MALLOC(64);
        // Counted while both guards are in place, so the rest of the segment is already in the
        // list and can't join the three blocks.
        std::vector<long> before = freeBlockSizes();
        for (int i : order) ZQ_FREE(blk[i]);
        std::vector<long> after = freeBlockSizes();
        long merged = heapBlockSize(sizes[0]) + heapBlockSize(sizes[1]) + heapBlockSize(sizes[2]);
        // One additional entry means that the three frees ended in a single block; blocks left
        // unmerged would add two or three.
        EXPECT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(std::count(after.begin(), after.end(), merged), 1);
        ZQ_FREE(guardLow);
        ZQ_FREE(guardHigh);
        // With the guards gone everything must join up again, so each order starts from one free
        // block that covers the segment.
        EXPECT_EQ(freeBlockSizes(), std::vector<long>{HEAP_SEG_AREA});
    }
    expectEmptyHeap();
}

// Blocks of ZQ_SEG_SIZE each fill one segment; a segment goes back to the
// system only when it is the newest and more than two remain.
TEST_F(SegHeap, OnlyTheNewestEmptySegmentIsReleasedAboveTwo)
{
    // For the order 0, 1, 2 the first two frees release nothing, since the newest segment is still
    // in use; freeing it brings the count from 3 to 2. For 1, 2, 3, 0 the free of 3 releases two
    // at once: segment 3 goes, then 2 is the newest and already empty.
    struct Case { int segments; std::vector<int> frees; std::vector<long> counts; } cases[] = {
        {3, {2, 1, 0}, {2, 2, 2}},
        {3, {0, 1, 2}, {3, 3, 2}},
        {4, {1, 2, 3, 0}, {4, 4, 2, 2}},
        {4, {3, 0, 2, 1}, {3, 3, 2, 2}},
        {2, {1, 0}, {2, 2}},
    };
    for (const Case& c : cases) {
        // Starts each case without segments, so the block at index i lies in the segment that was
        // created as number i.
        zqvFreeMemoryList();
        zqvInitMemStatics();
        std::vector<void*> seg;
        for (int i = 0; i < c.segments; ++i) seg.push_back(ZQ_MALLOC(ZQ_SEG_SIZE));
        ASSERT_EQ(recount().segCount, c.segments);
        for (size_t k = 0; k < c.frees.size(); ++k) {
            ZQ_FREE(seg[c.frees[k]]);
            EXPECT_EQ(recount().segCount, c.counts[k]) << c.segments << " segments, free " << k;
        }
        expectEmptyHeap();
    }
}

struct ReallocCase {
    const char* name;
    long from, to;
    // Tells the test to free the block called high before the resize.
    bool freeAfter;      // the block after it in memory is free
    bool samePlace;
};

TEST_F(SegHeap, ReallocStaysInPlaceWhereItCan)
{
    // In the second row the part cut off is HEAP_MIN_BLOCK - HEAP_ALIGN, too small to be a free
    // block, so the block must simply stay where it is.
    const ReallocCase cases[] = {
        {"shrink in a segment", 1000, 100, false, true},
        {"shrink by less than a block", 1000, 1000 - HEAP_MIN_BLOCK + HEAP_ALIGN, false, true},
        {"grow into free neighbour", 100, 1000, true, true},
        {"grow without room", 100, 1000, false, false},
        {"segment to direct", 1000, ZQ_SEG_SIZE + 1, true, false},
        {"direct shrinks a little", 4 * ZQ_SEG_SIZE, 4 * ZQ_SEG_SIZE - HEAP_DIR_SHRINK + HEAP_ALIGN, false, true},
        {"direct to segment", 4 * ZQ_SEG_SIZE, 1000, false, false},
    };
    for (const ReallocCase& c : cases) {
        // Later blocks lie in front of earlier ones, so this one follows b in memory, and freeing
        // it gives b room to grow.
        void* high = ZQ_MALLOC(2000);                 // nearer the end mark
        Block b{(unsigned char*)ZQ_MALLOC(c.from), c.from, 0x6B};
        void* low = ZQ_MALLOC(64);
        fill(b);
        // The null keeps the clean-up at the end of the row from freeing it a second time.
        if (c.freeAfter) { ZQ_FREE(high); high = nullptr; }
        void* q = ZQ_REALLOC(b.p, c.to);
        ASSERT_NE(q, nullptr) << c.name;
        EXPECT_EQ(q == b.p, c.samePlace) << c.name;
        b.p = (unsigned char*)q;
        // The contents must survive a move as well as a resize in place, up to the smaller of the
        // two sizes.
        EXPECT_TRUE(holds(b, std::min(c.from, c.to))) << c.name;
        EXPECT_EQ(recount().checkFaults, 0) << c.name;
        ZQ_FREE(q);
        ZQ_FREE(low);
        if (high) ZQ_FREE(high);
        expectEmptyHeap();
    }
}

// With every trace class off, a block freed a second time or resized after
// its free is told apart by the heap's own record, never by reading memory
// the system may already have taken back (large direct blocks are unmapped,
// and so is a released segment). Each row frees one block of the size
// given, then misuses it; the heap must report the line and stay whole.
TEST_F(SegHeap, FreedBlocksAreRecognisedWithoutReadingTheirMemory)
{
    // The field line is a format with one %p, filled in later with the address of the block that
    // was freed.
    struct Case { const char* name; long size; bool realloc; bool releasedSegment; std::string line; };
    const long big = 64L << 20;                    // always mapped on its own by the system allocator
    const Case cases[] = {
        {"small twice", 100, false, false, "Attempt to free unknown pointer. Addr %p, File t.cpp, Line 40"},
        {"segment-sized twice", ZQ_SEG_SIZE, false, false, "Attempt to free unknown pointer. Addr %p, File t.cpp, Line 40"},
        {"released segment twice", ZQ_SEG_SIZE, false, true, "Attempt to free unknown pointer. Addr %p, File t.cpp, Line 40"},
        {"direct just above twice", ZQ_SEG_SIZE + 1, false, false, "Attempt to free unknown pointer. Addr %p, File t.cpp, Line 40"},
        {"direct 1 MB twice", 1L << 20, false, false, "Attempt to free unknown pointer. Addr %p, File t.cpp, Line 40"},
        {"direct 64 MB twice", big, false, false, "Attempt to free unknown pointer. Addr %p, File t.cpp, Line 40"},
        {"small resized", 100, true, false, "Attempt to realloc free pointer. Addr %p, File t.cpp, Line 41"},
        {"released segment resized", ZQ_SEG_SIZE, true, true, "Attempt to realloc unknown pointer. Addr %p, File t.cpp, Line 41"},
        {"direct just above resized", ZQ_SEG_SIZE + 1, true, false, "Attempt to realloc unknown pointer. Addr %p, File t.cpp, Line 41"},
        {"direct 1 MB resized", 1L << 20, true, false, "Attempt to realloc unknown pointer. Addr %p, File t.cpp, Line 41"},
        {"direct 64 MB resized", big, true, false, "Attempt to realloc unknown pointer. Addr %p, File t.cpp, Line 41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> fillers;                // two full segments, so a third one is released
        if (c.releasedSegment)
            for (int i = 0; i < SegMinCount; ++i) fillers.push_back(ZQ_MALLOC(ZQ_SEG_SIZE));
        Block keep{(unsigned char*)ZQ_MALLOC(300), 300, 0x3C};
        fill(keep);
        void* p = ZQ_MALLOC(c.size);
        ASSERT_NE(p, nullptr);
        memset(p, 0x77, (size_t)c.size);
        ZQ_FREE(p);
        // The two fillers and keep occupy three segments and p had a fourth. It was the newest and
        // empty, so it has gone, and p now points into memory given back.
        if (c.releasedSegment) { EXPECT_EQ(recount().segCount, SegMinCount + 1); }  // keep's segment
        // Taken after the first, proper free, so any difference later comes from the misuse alone.
        zqvMemStats before = recount();
        void* n = nullptr;
        ZqtReports r = zqtCaptureReports([&] {
            if (c.realloc) n = zqvRealloc(p, 50, "t.cpp", 41);
            else zqvFree(p, "t.cpp", 40);
        });
        std::string got = r.lines.empty() ? "" : r.lines[0];
        EXPECT_EQ(r.lines.size(), 1u) << r.text();
        EXPECT_EQ(got, fmt(c.line.c_str(), p));
        // A small freed block is still on record as free, so resizing it gives a new block. A
        // released segment or a direct block is no longer known, and the result is null.
        bool freeBlock = c.line.find("free pointer") != std::string::npos;
        EXPECT_EQ(n != nullptr, c.realloc && freeBlock);   // a free block gets a new one
        // The new block must go before the counts are compared, or totalAlloced would differ.
        if (n) ZQ_FREE(n);
        zqvMemStats after = recount();
        EXPECT_EQ(after.totalAlloced, before.totalAlloced);
        EXPECT_EQ(after.dirBlockCount, before.dirBlockCount);
        EXPECT_EQ(after.checkFaults, 0);
        EXPECT_TRUE(holds(keep, 300));
        ZQ_FREE(keep.p);
        for (void* f : fillers) ZQ_FREE(f);
        expectEmptyHeap();
    }
}

// The pool check finds what a stray write leaves behind.
TEST_F(SegHeap, PoolCheckReportsOverwrittenMagicAndBadLinks)
{
    void* a = ZQ_MALLOC(100);
    void* b = ZQ_MALLOC(100);
    void* c = ZQ_MALLOC(100);

    CBlkHead* h = headOf(b);
    uint16_t magic = h->magic;
    h->magic = 0x1234;
    ZqtReports r1 = zqtCaptureReports([] { zqvCheckMemory(); });
    // Restored before b is freed, since the heap relies on this value to recognise its block.
    h->magic = magic;
    EXPECT_EQ(r1.lines, std::vector<std::string>{"(Magic value overwritten)"});

    // Both neighbours are in use, so b stays a free block of its own and its header can still be
    // reached through the old pointer.
    ZQ_FREE(b);                                      // a free block between a and c
    FreeBlk* fb = (FreeBlk*)headOf(b);
    // The magic is right but the links are null and don't lead back to fb, so only the check of
    // the links can object.
    FreeBlk stranger = {{FB_MAGVAL, 0, 0}, nullptr, nullptr};
    FreeBlk* next = fb->next;
    fb->next = &stranger;
    ZqtReports r2 = zqtCaptureReports([] { zqvCheckMemory(); });
    zqvMemStats s;
    // Read while the link is still broken, straight after the check, to see that the fault was
    // counted as well as written.
    zqvGetMemStats(&s);
    // The real link has to return before the next heap call, or the free list would lead into a
    // local variable.
    fb->next = next;
    EXPECT_EQ(r2.lines, std::vector<std::string>{"  (Bad free list links)"});
    EXPECT_EQ(s.checkFaults, 1);

    EXPECT_EQ(recount().checkFaults, 0);
    ZQ_FREE(a);
    ZQ_FREE(c);
    expectEmptyHeap();
}

} // namespace
