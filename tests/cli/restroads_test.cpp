// Restores whose outcome the road once decided, as zqvc processes against
// the loopback server: -replace=yes and -replace=all replace every existing
// file, link and further hard-link name on both roads, the first one too;
// a folder that a later backup found replaced by a file is restored as that
// file, the older objects below it are reported once under their real
// cause, and the restore goes on.
#include "tests/cli/zqvcrun.h"
#include "tests/support/treetable.h"

#include <sys/stat.h>

namespace {

struct RestRoads : ZqvcSource {
    // An incremental backup: what went from the tree becomes inactive.
    ZqvcResult backup()
    {
        return zqvc({"i", src + "/", "-subdir=yes"}, "", 60);
    }
};

} // namespace

TEST_F(RestRoads, ReplaceYesAndAllReplaceEveryExistingObjectOnBothRoads)
{
    ASSERT_EQ(mkdir((src + "/d").c_str(), 0755), 0);
    zqtWriteFile(src + "/d/one", "backed up\n");
    zqtWriteFile(src + "/d/h1", "linked, backed up\n");
    ASSERT_EQ(link((src + "/d/h1").c_str(), (src + "/d/h2").c_str()), 0);
    ASSERT_EQ(symlink("one", (src + "/d/link").c_str()), 0);
    ASSERT_EQ(backup().status, 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"classic, one file, yes", {"rest", src + "/d/one", "-replace=yes"}},
        {"classic, one file, all", {"rest", src + "/d/one", "-replace=all"}},
        {"classic, yes", {"rest", src + "/d/*", "-latest", "-replace=yes"}},
        {"classic, all", {"rest", src + "/d/*", "-latest", "-replace=all"}},
        {"no-query, yes", {"rest", src + "/d/*", "-replace=yes"}},
        {"no-query, all", {"rest", src + "/d/*", "-replace=all"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool all = c.args[1].back() == '*';
        zqtWriteFile(src + "/d/one", "changed\n");
        unlink((src + "/d/h2").c_str());
        zqtWriteFile(src + "/d/h2", "a file of its own now\n");
        unlink((src + "/d/link").c_str());
        ASSERT_EQ(symlink("elsewhere", (src + "/d/link").c_str()), 0);
        ZqvcResult r = zqvc(c.args, "", 60);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("exists"), std::string::npos) << r.out;
        EXPECT_EQ(zqtReadFile(src + "/d/one"), "backed up\n") << r.out << r.err;
        if (!all) continue;
        char text[64] = "";
        EXPECT_GT(readlink((src + "/d/link").c_str(), text, sizeof text - 1), 0);
        EXPECT_STREQ(text, "one");
        struct stat a, b;
        ASSERT_EQ(lstat((src + "/d/h1").c_str(), &a), 0);
        ASSERT_EQ(lstat((src + "/d/h2").c_str(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino) << r.out;
        EXPECT_EQ(zqtReadFile(src + "/d/h2"), "linked, backed up\n");
    }
}

TEST_F(RestRoads, AFileLaterReplacedByAFolderIsRestoredAsThatFolder)
{
    zqtWriteFile(src + "/f2d", "once a file\n");
    ASSERT_EQ(backup().status, 0);
    ASSERT_EQ(unlink((src + "/f2d").c_str()), 0);
    ASSERT_EQ(mkdir((src + "/f2d").c_str(), 0755), 0);
    for (int i = 0; i < 3; ++i) zqtWriteFile(src + "/f2d/inner" + std::to_string(i), "inner\n");
    ASSERT_EQ(backup().status, 0);
    const std::string dest = work.file("dest");
    ZqvcResult r = zqvc({"rest", src + "/*", dest + "/", "-subdir=yes", "-latest"}, "", 60);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(zqtReadFile(dest + "/src/f2d/inner" + std::to_string(i)), "inner\n") << r.out << r.err;
}

TEST_F(RestRoads, AFolderLaterReplacedByAFileIsRestoredAsThatFile)
{
    ASSERT_EQ(mkdir((src + "/d2f").c_str(), 0755), 0);
    for (int i = 0; i < 5; ++i) zqtWriteFile(src + "/d2f/inner" + std::to_string(i), "inner\n");
    zqtWriteFile(src + "/after", "after\n");
    ASSERT_EQ(backup().status, 0);
    ASSERT_EQ(system(("rm -rf '" + src + "/d2f'").c_str()), 0);
    zqtWriteFile(src + "/d2f", "now a file\n");
    ASSERT_EQ(backup().status, 0);
    const std::string dest = work.file("dest");
    ZqvcResult r = zqvc({"rest", src + "/*", dest + "/", "-subdir=yes", "-latest"}, "", 60);
    EXPECT_NE(r.status, -99) << r.out << r.err;
    EXPECT_EQ(zqtReadFile(dest + "/src/d2f"), "now a file\n") << r.out << r.err;
    EXPECT_EQ(zqtReadFile(dest + "/src/after"), "after\n") << r.out << r.err;
    // Reported once, as what it is; no question, no retries.
    EXPECT_EQ(zqvcCount(r.out + r.err, "d2f/inner"), 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("User action is required"), std::string::npos) << r.out;
    const std::string log = zqtReadFile(work.file("zqverror.log"));
    EXPECT_EQ(zqvcCount(log, "is not a directory"), 1) << log;
}
