// RESTART RESTORE and CANCEL RESTORE on a restore that the server keeps
// after its connection dropped (zqvc does not reconnect here): the list
// and its choice, a quit that leaves it kept, a resume that completes the
// tree, and a cancel that removes it from the server.
#include "tests/cli/zqvcrun.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> contents(const std::string& root)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
        out[e.path().string().substr(root.size())] = e.is_directory() ? "<dir>" : zqtReadFile(e.path().string());
    return out;
}

struct RestartCmd : ZqvcServer {
    std::string src, dst;
    void SetUp() override
    {
        ZqvcServer::SetUp();
        // The backup is the server's first session, the restore its second.
        startServer(scenarioConfig("", "\n[faults 2]\ndropatobject = 40\n"), "  COMMRESTARTDURATION 0\n");
        if (HasFatalFailure()) return;
        src = work.file("src");
        dst = work.file("dst");
        mkdir(src.c_str(), 0755);
        for (int d = 0; d < 4; d++) {
            std::string dir = src + "/d" + std::to_string(d);
            mkdir(dir.c_str(), 0755);
            for (int f = 0; f < 25; f++)
                zqtWriteFile(dir + "/f" + std::to_string(f), std::string(size_t(100 + 37 * f), char('a' + d)));
        }
        ZqvcResult b = zqvc({"sel", src + "/*", "-subdir=yes"});
        ASSERT_EQ(b.status, 0) << b.out << b.err;
        ZqvcResult cut = zqvc({"restore", src + "/*", dst + "/", "-subdir=yes", "-replace=all"});
        ASSERT_NE(cut.status, 0) << cut.out << cut.err;
        ASSERT_FALSE(contents(src) == contents(dst + src.substr(work.path().size())));
    }
};

} // namespace

TEST_F(RestartCmd, AnInterruptedRestoreIsResumedAndTheTreeEqualsTheSource)
{
    // Out of range, then quit: the restore stays kept.
    ZqvcResult quit = zqvc({"restart", "restore"}, "0\n5\nq\n");
    EXPECT_EQ(quit.status, 101) << quit.out << quit.err;
    EXPECT_EQ(zqvcCount(quit.out, src + "/*"), 1) << quit.out;
    EXPECT_EQ(zqvcCount(quit.out, "That is not the number of a restore"), 2) << quit.out;

    ZqvcResult resumed = zqvc({"restart", "restore"}, "1\n");
    EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.out.find("Total number of objects restored:"), std::string::npos) << resumed.out;
    // The objects come back under their path below the file space's root.
    EXPECT_TRUE(contents(dst + src.substr(work.path().size())) == contents(src));

    ZqvcResult none = zqvc({"restart", "restore"});
    EXPECT_EQ(none.status, 121) << none.out << none.err;
}

TEST_F(RestartCmd, CancelRemovesTheKeptRestore)
{
    ZqvcResult kept = zqvc({"cancel", "restore"}, "q\n");
    EXPECT_EQ(kept.status, 101) << kept.out << kept.err;
    ZqvcResult cancel = zqvc({"cancel", "restore"}, "1\n");
    EXPECT_EQ(cancel.status, 0) << cancel.out << cancel.err;
    ZqvcResult none = zqvc({"cancel", "restore"});
    EXPECT_EQ(none.status, 121) << none.out << none.err;
}
