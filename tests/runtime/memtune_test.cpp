// The system allocator as the programs set it up: the segments the heap
// hands back stay with the process (no trim of the arena), and a direct
// block of a few segments is not mapped on its own. Its own program, since
// the setting is process-wide.
#include "runtime/memheap.h"
#include "runtime/memlayout.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <vector>

namespace {

#if defined(ZQ_HEAP_MALLOC) || defined(__SANITIZE_ADDRESS__)
constexpr bool kGlibcCounts = false;     // the sanitizers' allocator answers for glibc's
#else
constexpr bool kGlibcCounts = true;
#endif

TEST(SystemAllocatorTune, SegmentsFreedStayAndDirectBlocksAreNotMapped)
{
    if (!kGlibcCounts) GTEST_SKIP() << "glibc's counters are not the allocator's here";
    zqvTuneSystemAllocator();
    zqvInitMemStatics();

    // Blocks of more than half a segment: a segment each, 16 MB of them.
    std::vector<void*> blocks;
    for (int i = 0; i < 256; ++i) {
        void* p = ZQ_MALLOC(ZQ_SEG_SIZE / 2 + 64);
        ASSERT_NE(p, nullptr);
        blocks.push_back(p);
    }
    size_t arena = mallinfo2().arena;
    ASSERT_GE(arena, 255u * HEAP_SEG_ALLOC);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) ZQ_FREE(*it);
    zqvMemStats st;
    zqvGetMemStats(&st);
    EXPECT_LE(st.segCount, (long)SegMinCount);       // the heap did hand its segments back
    EXPECT_EQ(mallinfo2().arena, arena);            // and glibc kept them

    size_t mapped = mallinfo2().hblks;
    void* big = ZQ_MALLOC(16 * ZQ_SEG_SIZE);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mapped);
    ZQ_FREE(big);
    zqvFreeMemoryList();
}

}  // namespace
