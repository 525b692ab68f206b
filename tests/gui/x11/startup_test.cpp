// Start-up in a process of its own: the "poff" argument appends measured
// values to oryx.info in the working directory; anything merely like it
// does not.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "tests/gui/support/xharness.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int probe(const TempDir& dir, const std::string& args, std::string* out)
{
    std::string cmd = "cd '" + dir.path() + "' && exec 2>/dev/null; DISPLAY=" + zqxServer(24)->name()
                    + " timeout 60 " ZQ_MOTIF_PROBE " " + args;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

TEST(MotifStartup, PoffAppendsToOryxInfo)
{
    ASSERT_TRUE(zqxServer(24)->ok()) << zqxServer(24)->failure();
    TempDir dir;
    for (const char* args : {"poffx", "-poff", "xpoff", "--poff"}) {
        std::string out;
        EXPECT_EQ(probe(dir, args, &out), 0) << args;
        EXPECT_EQ(out, "started at depth 24\n");
        EXPECT_NE(access(dir.file("oryx.info").c_str(), F_OK), 0) << args;
    }
    std::string out;
    ASSERT_EQ(probe(dir, "one poff", &out), 0);
    EXPECT_EQ(zqtReadFile(dir.file("oryx.info")), "Cell Height = 16\n");
    ASSERT_EQ(probe(dir, "poff", &out), 0);
    EXPECT_EQ(zqtReadFile(dir.file("oryx.info")), "Cell Height = 16\nCell Height = 16\n");
}
