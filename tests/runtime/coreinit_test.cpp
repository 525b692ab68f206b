// Start-up and clean-up of the client library, the main anchor and the
// file-subsystem record.
#include "runtime/anchor.h"
#include "runtime/coreinit.h"
#include "runtime/filesubsys.h"
#include "runtime/hashtable.h"
#include "runtime/linklist.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

// Blocks made before a clean-up: kept reachable (external, so that the
// stores stay), never used again.
void* before[8];

TEST(CoreInit, CleanUpThenInitGivesAnEmptyWorkingHeap)
{
    ASSERT_EQ(zqCoreInit(), 0);
    EXPECT_NE(nls.StrCmp, nullptr);              // the national-language object is made
    EXPECT_EQ(nls.envKind, 1);

    MemPool pool = mpCreate(1);
    ASSERT_GT(pool, 0);
    before[0] = ZQ_MALLOC(100);
    before[1] = ZQ_MALLOC(70000);
    before[2] = new_LinkedList(StandardFreeDestructor);
    static_cast<LinkedList_t*>(before[2])->llInsertAtTop(static_cast<LinkedList_t*>(before[2]), ZQ_STRDUP("x"));
    before[3] = hsCreateHashTable(0);
    before[4] = mpStrDup(pool, "pooled");
    for (int i = 0; i < 5; ++i) ASSERT_NE(before[i], nullptr);
    EXPECT_EQ(zqvCheckMemory(), 0);

    EXPECT_EQ(zqCoreCleanUp(), 0);
    zqvMemStats stats;
    zqvGetMemStats(&stats);                      // every block went back to the system
    EXPECT_EQ(stats.totalAlloced, 0);
    EXPECT_EQ(stats.segCount, 0);
    EXPECT_EQ(stats.dirBlockCount, 0);
    ASSERT_EQ(zqCoreInit(), 0);

    EXPECT_EQ(zqvCheckMemory(), 0);
    EXPECT_EQ(mpCreate(1), pool);                // the pool table starts empty again
    char* s = ZQ_STRDUP("after");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "after");
    LinkedList_t* l = new_LinkedList(nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->llInsertAtBottom(l, s), nullptr);
    EXPECT_EQ(nls.StriCmp("after", "AFTER"), 0);
    delete_LinkedList(l);
    ZQ_FREE(s);
    EXPECT_EQ(zqvCheckMemory(), 0);
    EXPECT_EQ(zqCoreCleanUp(), 0);
}

TEST(MainAnchor, SixtyFourSlots)
{
    ASSERT_EQ(zqCoreInit(), 0);
    MainAnchor* previous = GAnchorP;
    MainAnchor* a = new_MainAnchor();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GAnchorP, a);
    EXPECT_NE(a, previous);
    EXPECT_EQ(a->slots, a->slotArea);
    for (uint32_t i = 0; i < ANCHOR_SLOTS; ++i) ASSERT_EQ(a->anchorGet(a, i), nullptr);

    int value = 0;
    EXPECT_EQ(a->anchorStore(a, &value, 63), 0);
    EXPECT_EQ(a->anchorGet(a, 63), &value);
    EXPECT_EQ(a->anchorStore(a, &value, 0), 0);
    EXPECT_EQ(anchorGet(a, 0), &value);

    void* snapshot[ANCHOR_SLOTS];
    memcpy(snapshot, a->slotArea, sizeof snapshot);
    for (uint32_t bad : {64u, 65u, 0xFFFFFFFFu}) {
        EXPECT_EQ(a->anchorStore(a, &bad, bad), -1);
        EXPECT_EQ(a->anchorGet(a, bad), nullptr);
    }
    EXPECT_EQ(memcmp(snapshot, a->slotArea, sizeof snapshot), 0);

    delete_MainAnchor(a);
    EXPECT_EQ(GAnchorP, a);                      // left for the caller to clear
    GAnchorP = nullptr;
    delete_MainAnchor(nullptr);
    zqCoreCleanUp();
}

TEST(FileSubsystem, NoClustersHere)
{
    ASSERT_EQ(zqCoreInit(), 0);
    memset(&gfileSubsystemInfo, 0x5A, sizeof gfileSubsystemInfo);
    EXPECT_EQ(FileSubsystemInit(), 0);
    FileSubsystemInfo zero{};
    EXPECT_EQ(memcmp(&gfileSubsystemInfo, &zero, sizeof zero), 0);
    char name[FS_CLUSTER_NAME_LEN] = "junk";
    EXPECT_EQ(GetClusterName(name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(IsClusterEnabled(), 0);
    EXPECT_EQ(IsClusterServerRunning(), 0);
    EXPECT_EQ(IsClusterDisk("/"), 0);

    SetClusterEnabledFlag(1);
    EXPECT_EQ(IsClusterEnabled(), 1);
    memcpy(gfileSubsystemInfo.clusterName, "NODE-A", 7);
    EXPECT_EQ(GetClusterName(name), 0);
    EXPECT_STREQ(name, "node-a");
    memset(gfileSubsystemInfo.clusterName, 'Q', FS_CLUSTER_NAME_LEN);   // no terminating zero
    EXPECT_EQ(GetClusterName(name), 0);
    EXPECT_EQ(strlen(name), (size_t)FS_CLUSTER_NAME_LEN - 1);

    EXPECT_EQ(FileSubsystemTerm(), 0);
    EXPECT_EQ(FileSubsystemInit(), 0);
    EXPECT_EQ(IsClusterEnabled(), 0);
    zqCoreCleanUp();
}

// The steps the layers above register run at their places: the
// communication layer's before the file layer's, the terminate steps while
// the message object still exists, the destroy steps after it is gone.
namespace {
std::string steps;
void note(const char* what) { steps += what; steps += getNlsGlobalObjectHandle()->nlsInfoP ? "+" : "-"; steps += ' '; }
} // namespace

TEST(CoreInit, RegisteredLayerStepsRunInStartUpOrder)
{
    const zqCoreLayerSteps comm = {[] { note("comm.init"); }, [] { note("comm.term"); },
                                   [] { note("comm.destroy"); }};
    const zqCoreLayerSteps files = {[] { note("files.init"); }, nullptr, [] { note("files.destroy"); }};
    zqCoreSetLayerSteps(ZQ_LAYER_FILES, &files);   // registration order does not matter
    zqCoreSetLayerSteps(ZQ_LAYER_COMM, &comm);
    steps.clear();
    ASSERT_EQ(zqCoreInit(), 0);
    EXPECT_EQ(zqCoreCleanUp(), 0);
    EXPECT_EQ(steps, "comm.init- files.init- comm.term+ comm.destroy- files.destroy- ");
    zqCoreSetLayerSteps(ZQ_LAYER_COMM, nullptr);
    zqCoreSetLayerSteps(ZQ_LAYER_FILES, nullptr);
    steps.clear();
    ASSERT_EQ(zqCoreInit(), 0);
    EXPECT_EQ(zqCoreCleanUp(), 0);
    EXPECT_EQ(steps, "");
}
