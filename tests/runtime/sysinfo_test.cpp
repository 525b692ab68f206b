// The system information record: filled once, with the platform text from
// the system's version, and the program identity of psInitialization.
#include "runtime/sysinfo.h"
#include "jur/psinit.h"
#include "runtime/coreinit.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

// Blocks that went with the heap: kept reachable (external, so that the
// stores stay), never used again.
void* goneWithTheHeap[2];

namespace {

std::string commandOutput(const char* cmd)
{
    std::string out;
    FILE* p = popen(cmd, "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

TEST(SystemInfo, FilledOnceWithThePlatformText)
{
    ASSERT_EQ(zqCoreInit(), 0);
    gosSystemInfo_t* info = zqGetSystemInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->filled, 1);
    std::string want = ("Jur " + commandOutput("uname -v")).substr(0, 9);
    EXPECT_EQ(std::string(info->platform), want);
    EXPECT_EQ(strlen(info->platform), 9u);
    EXPECT_EQ(info->platformFlags[0], 0);
    EXPECT_EQ(info->platformFlags[1], 0);
    EXPECT_EQ(info->statHelperFlag, 0);
    EXPECT_EQ(info->rootFlag, 0);
    EXPECT_EQ(info->programPath, nullptr);
    EXPECT_EQ(info->extP, nullptr);

    // A later call returns the record as it is, without reading the system again.
    info->platform[4] = '!';
    EXPECT_EQ(zqGetSystemInfo(), info);
    EXPECT_EQ(info->platform[4], '!');
    info->platform[4] = want[4];
    zqCoreCleanUp();
}

TEST(SystemInfo, ProgramIdentityComesAndGoes)
{
    ASSERT_EQ(zqCoreInit(), 0);
    gosSystemInfo_t* info = zqGetSystemInfo();

    // The program file is found through "/proc/self/exe", whatever the
    // first argument says: a caller cannot make it name another file.
    char missing[] = "/nonexistent/zq-no-program";
    char* bad[] = {missing, nullptr};
    EXPECT_EQ(psInitialization(bad), 0);
    EXPECT_EQ(info->argv, bad);
    ASSERT_NE(info->programPath, nullptr);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    *(strrchr(exe, '/') + 1) = '\0';
    EXPECT_STREQ(info->programPath, exe);       // cut after its last "/"
    EXPECT_EQ(psUnInitialization(), 0);

    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    EXPECT_EQ(psInitialization(argv), 0);
    EXPECT_EQ(info->argv, argv);
    ASSERT_NE(info->programPath, nullptr);
    EXPECT_NE(info->extP, nullptr);

    EXPECT_EQ(psUnInitialization(), 0);
    EXPECT_EQ(info->programPath, nullptr);
    EXPECT_EQ(info->extP, nullptr);
    EXPECT_EQ(psUnInitialization(), 0);          // nothing left to free

    // Clean-up without psUnInitialization: the record forgets the blocks
    // that went with the heap, so a later start does not free them twice.
    EXPECT_EQ(psInitialization(argv), 0);
    goneWithTheHeap[0] = info->programPath;
    goneWithTheHeap[1] = info->extP;
    zqCoreCleanUp();
    EXPECT_EQ(info->programPath, nullptr);
    EXPECT_EQ(info->extP, nullptr);
    ASSERT_EQ(zqCoreInit(), 0);
    EXPECT_EQ(psUnInitialization(), 0);
    zqCoreCleanUp();
}
