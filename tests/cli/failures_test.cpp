// Objects a command leaves out are failures, as processes against the
// loopback server: a subtree deeper than the server's path limit, a
// directory the user may not read, a reconnect that gives up, and a local
// copy that DELETEFILES cannot remove. Each is named on the terminal,
// counted in the statistics and makes the command's status non-zero.
#include "tests/cli/zqvcrun.h"
#include "tests/support/childrun.h"
#include "tests/support/privtest.h"

#include <filesystem>

#include <sys/stat.h>

namespace {

struct Failures : ZqvcServer {
    std::string src;
    void SetUp() override
    {
        ZqvcServer::SetUp();
        src = work.file("src");
        mkdir(src.c_str(), 0755);
        zqtWriteFile(src + "/ok.txt", "ok\n");
    }
    static std::string failedCount(const std::string& out)
    {
        const std::string what = "Total number of objects failed: ";
        size_t p = out.find(what);
        return p == std::string::npos ? "?" : out.substr(p + what.size(), out.find('\n', p) - p - what.size());
    }
    // Runs from here on take the id of the test user when the test runs as
    // root (who may read and delete anything): the work folder becomes
    // theirs, with copies of the program and of the message repository, so
    // that nothing of the checkout need be reachable. False when no such
    // user exists.
    bool unprivileged()
    {
        if (geteuid() != 0) return true;
        uid_t uid;
        gid_t gid;
        if (!zqtUserIds(ZQT_RUN_USER, &uid, &gid)) return false;
        runAsUid = int(uid);
        runAsGid = int(gid);
        program = work.file("zqvc");
        std::string repo = install + "/zqcameng.txt";
        unlink(repo.c_str());
        std::error_code ec;
        std::filesystem::copy_file(cliProgram(), program, ec);
        if (!ec) std::filesystem::copy_file(zqtBuiltRepository(), repo, ec);
        if (ec) return false;
        zqtCommandOutput("chown -R " + std::to_string(uid) + ":" + std::to_string(gid) + " '" + work.path() + "'");
        chmod(program.c_str(), 0755);
        chmod(work.path().c_str(), 0755);
        return true;
    }
};

} // namespace

TEST_F(Failures, SubtreeDeeperThanThePathLimit)
{
    startServer(scenarioConfig());
    if (HasFatalFailure()) return;
    std::string deep = src + "/deep";
    mkdir(deep.c_str(), 0755);
    // Twelve levels of 90 characters: beyond the 1023 the server's names hold.
    std::string path = deep;
    for (int i = 0; i < 12; i++) {
        path += "/" + std::string(89, char('a' + i));
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path.size();
    }
    zqtWriteFile(path + "/leaf.txt", "leaf\n");
    for (const char* cmd : {"i", "sel"}) {
        ZqvcResult r = zqvc({cmd, src + "/", "-subdir=yes"});
        EXPECT_NE(r.status, 0) << cmd << r.out << r.err;
        EXPECT_NE(r.out.find(src + "/ok.txt [Sent]"), std::string::npos) << cmd << r.out;
        EXPECT_NE(r.out.find("QEL1228E The object " + deep + "/"), std::string::npos) << cmd << r.out;
        EXPECT_NE(failedCount(r.out), "0") << cmd << r.out;
        EXPECT_EQ(r.out.find("leaf.txt [Sent]"), std::string::npos) << cmd << r.out;
    }
}

TEST_F(Failures, DirectoryTheUserMayNotRead)
{
    startServer(scenarioConfig());
    if (HasFatalFailure()) return;
    std::string closed = src + "/closed";
    mkdir(closed.c_str(), 0755);
    zqtWriteFile(closed + "/secret.txt", "s\n");
    ASSERT_TRUE(unprivileged()) << "no test user (run scripts/testusers) or no copy of the program";
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    for (const char* cmd : {"i", "sel"}) {
        ZqvcResult r = zqvc({cmd, src + "/", "-subdir=yes"});
        EXPECT_NE(r.status, 0) << cmd << r.out << r.err;
        EXPECT_NE(r.out.find(src + "/ok.txt [Sent]"), std::string::npos) << cmd << r.out << r.err;
        EXPECT_NE(r.out.find("QEL1228E The object " + closed), std::string::npos) << cmd << r.out;
        EXPECT_NE(r.out.find("Access to " + closed), std::string::npos) << cmd << r.out;
        EXPECT_EQ(failedCount(r.out), "1") << cmd << r.out;
    }
    chmod(closed.c_str(), 0755);
}

TEST_F(Failures, ReconnectThatGivesUp)
{
    // The first session is dropped in the middle of the backup; the
    // reconnect's sign-on is refused, so it gives up at once.
    const std::string faults = "\n[faults 1]\ncloseafter = 60\n[faults 2]\nsignonresult = 3\n";
    startServer(scenarioConfig("maxtxnobjects = 40\n") + faults, "  COMMRESTARTDURATION 1\n  COMMRESTARTINTERVAL 1\n");
    if (HasFatalFailure()) return;
    for (int i = 0; i < 60; i++) zqtWriteFile(src + "/f" + std::to_string(i), "x");
    ZqvcResult r = zqvc({"i", src + "/", "-subdir=yes"});
    EXPECT_NE(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("QEL1228E The object " + src + "/f"), std::string::npos) << r.out;
    EXPECT_NE(failedCount(r.out), "0") << r.out;
    ZqvcResult q = zqvc({"q", "ba", src + "/*"});
    EXPECT_LT(zqvcCount(q.out, "  A  " + src + "/"), 61) << q.out;
}

TEST_F(Failures, DeleteFilesThatCannotDeleteSaysWhy)
{
    startServer(scenarioConfig());
    if (HasFatalFailure()) return;
    std::string kept = src + "/kept";
    mkdir(kept.c_str(), 0755);
    zqtWriteFile(kept + "/a.txt", "a\n");
    ASSERT_TRUE(unprivileged()) << "no test user (run scripts/testusers) or no copy of the program";
    // The folder may be read but not changed by the run.
    if (geteuid() == 0) chown(kept.c_str(), 0, 0);
    ASSERT_EQ(chmod(kept.c_str(), 0555), 0);
    ZqvcResult r = zqvc({"ar", kept + "/a.txt", "-deletefiles"});
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.out.find(kept + "/a.txt [Sent]"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("Deleting the local copy--> [Unsuccessful] " + kept + "/a.txt"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Access to " + kept + "/a.txt is denied."), std::string::npos) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("changed while it was being sent"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("QEL1803W"), std::string::npos) << r.out;
    struct stat st;
    EXPECT_EQ(stat((kept + "/a.txt").c_str(), &st), 0);
    chmod(kept.c_str(), 0755);
}
