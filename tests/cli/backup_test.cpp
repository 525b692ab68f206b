// INCREMENTAL, SELECTIVE and ARCHIVE as processes against the loopback
// server on a seeded tree: object lines and statistics, a second run that
// sends nothing, a changed file that makes one inactive version, files
// only for a wildcard, and an archive that deletes the local file once its
// copy is committed.
#include "tests/cli/zqvcrun.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct BackupCmd : ZqvcServer {
    std::string src;
    void SetUp() override
    {
        ZqvcServer::SetUp();
        startServer(scenarioConfig());
        if (HasFatalFailure()) return;
        src = work.file("src");
        for (const char* d : {"", "/d1", "/d1/d2"}) mkdir((src + d).c_str(), 0755);
        zqtWriteFile(src + "/a.txt", "hello\n");
        zqtWriteFile(src + "/d1/b.c", "int main() { return 0; }\n");
        zqtWriteFile(src + "/d1/d2/big.bin", std::string(200000, 'x'));
        ASSERT_EQ(symlink("a.txt", (src + "/link").c_str()), 0);
    }
    std::string stat(const std::string& out, const std::string& what)
    {
        size_t p = out.find(what);
        if (p == std::string::npos) return "?";
        size_t e = out.find('\n', p);
        return out.substr(p + what.size(), e - p - what.size());
    }
};

} // namespace

TEST_F(BackupCmd, IncrementalSendsChangesOnly)
{
    ZqvcResult first = zqvc({"i", src + "/", "-subdir=yes"});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("Normal File-->            6 " + src + "/a.txt [Sent]"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("Symbolic Link-->"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("Normal File-->      200,000 " + src + "/d1/d2/big.bin [Sent]"), std::string::npos)
        << first.out;
    EXPECT_EQ(stat(first.out, "Total number of objects backed up: "), stat(first.out, "objects inspected: "));
    EXPECT_EQ(stat(first.out, "Total number of objects failed: "), "0");
    EXPECT_EQ(first.out.find('\b'), std::string::npos);   // redirected output: no indicator

    ZqvcResult second = zqvc({"i", src + "/", "-subdir=yes"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(stat(second.out, "Total number of objects backed up: "), "0") << second.out;
    EXPECT_EQ(second.out.find("[Sent]"), std::string::npos) << second.out;

    // Another size and a later time: changed by every attribute the backup compares.
    zqtWriteFile(src + "/d1/b.c", "int main() { return 12; }\n");
    struct timespec later[2] = {{time(nullptr) + 10, 0}, {time(nullptr) + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (src + "/d1/b.c").c_str(), later, 0), 0);
    ZqvcResult third = zqvc({"i", src + "/", "-subdir=yes"});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(stat(third.out, "Total number of objects backed up: "), "1") << third.out;
    EXPECT_NE(third.out.find(src + "/d1/b.c [Sent]"), std::string::npos) << third.out;

    ZqvcResult q = zqvc({"q", "ba", src + "/d1/*", "-inactive"});
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(zqvcCount(q.out, "  A  " + src + "/d1/b.c\n"), 1) << q.out;
    EXPECT_EQ(zqvcCount(q.out, "  I  " + src + "/d1/b.c\n"), 1) << q.out;
}

TEST_F(BackupCmd, SelectiveWildcardSendsFilesOnly)
{
    ZqvcResult r = zqvc({"sel", src + "/d1/*.c"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The one matching file; directories go only as its missing parents.
    EXPECT_NE(r.out.find("Normal File-->           25 " + src + "/d1/b.c [Sent]"), std::string::npos) << r.out;
    EXPECT_EQ(zqvcCount(r.out, "Normal File-->"), 1) << r.out;
    EXPECT_EQ(r.out.find("Directory-->        4,096 " + src + "/d1/d2"), std::string::npos) << r.out;

    ZqvcResult none = zqvc({"sel", src + "/d1/*.none"});
    EXPECT_EQ(none.status, 4) << none.out << none.err;
    EXPECT_NE(none.out.find("QEL1804W"), std::string::npos) << none.out;
    ZqvcResult bare = zqvc({"sel"});
    EXPECT_EQ(bare.status, 255);
    EXPECT_NE(bare.err.find("QEL1079E"), std::string::npos) << bare.err;
}

TEST_F(BackupCmd, ArchiveWithDescriptionDeletesTheFile)
{
    ZqvcResult r = zqvc({"ar", src + "/a.txt", "-desc=tax 2024", "-deletefiles"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Normal File-->            6 " + src + "/a.txt [Sent]"), std::string::npos) << r.out;
    EXPECT_EQ(zqvcCount(r.out, "Normal File-->"), 1) << r.out;
    struct stat st;
    EXPECT_NE(lstat((src + "/a.txt").c_str(), &st), 0) << "the archived file is still there";
    ZqvcResult q = zqvc({"q", "ar", src + "/*"});
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_NE(q.out.find(src + "/a.txt Never tax 2024\n"), std::string::npos) << q.out;
}
