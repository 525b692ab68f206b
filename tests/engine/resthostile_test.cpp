// A hostile server's objects against a no-query and a classic restore:
// a link to the outside, a hard-linked file below it, a further name of
// that file and a directory object of that name. No owner, mode, content
// or name outside the destination changes: a refused name is no first name
// of its link group, a further name is linked only to a file the restore
// wrote, and a directory object never takes what stands at its name for a
// directory.
#include "tests/engine/restfixture.h"

#include <unistd.h>

namespace {

struct RestHostile : RestServer {
    TempDir outside;
    std::string victim;
    struct stat before{};

    void SetUp() override
    {
        RestServer::SetUp();
        if (HasFatalFailure()) return;
        victim = outside.path() + "/victim";
        zqtWriteFile(victim, "the outside's own");
        ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
        ASSERT_EQ(lstat(victim.c_str(), &before), 0);
    }

    // The object of a real file of the source, under another name, its
    // owner and mode changed to what the server would have them be.
    RestObject planted(const std::string& file, const std::string& hl, const std::string& ll, uint32_t inode)
    {
        RestObject o = object("", file);
        o.hl = hl;
        o.ll = ll;
        o.attr.objType |= ATTR_MARK_LINKED;
        o.attr.inode = inode;
        o.attr.mode = S_IFREG | 06777;
        o.attr.uid = 4321;
        o.attr.gid = 4321;
        return o;
    }

    void expectOutsideUntouched()
    {
        struct stat now;
        ASSERT_EQ(lstat(victim.c_str(), &now), 0);
        EXPECT_EQ(now.st_uid, before.st_uid);
        EXPECT_EQ(now.st_gid, before.st_gid);
        EXPECT_EQ(now.st_mode, before.st_mode);
        EXPECT_EQ(now.st_nlink, before.st_nlink);
        EXPECT_EQ(zqtReadFile(victim), "the outside's own");
        std::vector<std::string> names;
        zqtWalkTree(outside.path(), [&](const std::string& n, const struct stat&) { names.push_back(n); });
        EXPECT_EQ(names, std::vector<std::string>{"/victim"});
    }
};

TEST_F(RestHostile, ALinkedNameBelowALinkIsNoFirstNameOfItsGroup)
{
    mkdir((src.path() + "/t").c_str(), 0755);
    zqtWriteFile(src.path() + "/data", "hostile data");
    ASSERT_EQ(symlink(outside.path().c_str(), (src.path() + "/t/lnk").c_str()), 0);
    RestObject lnk = object("/t", "/lnk");
    lnk.data = outside.path();
    ASSERT_EQ(store({object("", "/t"), lnk, planted("/data", "/t/lnk", "/victim", 4242), planted("/data", "/t", "/b", 4242)}), 0);
    for (bool noQuery : {true, false}) {
        SCOPED_TRACE(noQuery ? "no-query" : "classic");
        ASSERT_EQ(system(("rm -rf '" + dst.path() + "/t'").c_str()), 0);
        restore(noQuery);
        expectOutsideUntouched();
        // b holds the server's data as a file of its own (or, where the
        // server's order brought the name below the link first, a link to
        // that real file).
        EXPECT_EQ(zqtReadFile(dst.path() + "/t/b"), "hostile data");
        struct stat b;
        ASSERT_EQ(lstat((dst.path() + "/t/b").c_str(), &b), 0);
        EXPECT_TRUE(S_ISREG(b.st_mode));
    }
}

TEST_F(RestHostile, ADirectoryObjectNeverTakesAFileAtItsNameForADirectory)
{
    mkdir((src.path() + "/t").c_str(), 0755);
    mkdir((src.path() + "/t/b").c_str(), 0755);
    RestObject dir = object("/t", "/b");
    dir.attr.mode = S_IFDIR | 06777;
    dir.attr.uid = dir.attr.gid = 4321;
    ASSERT_EQ(store({object("", "/t"), dir}), 0);
    for (bool noQuery : {true, false}) {
        SCOPED_TRACE(noQuery ? "no-query" : "classic");
        // What a hostile stream (or a local user) left at the name: a
        // further name of the outside's file.
        ASSERT_EQ(system(("rm -rf '" + dst.path() + "/t'").c_str()), 0);
        ASSERT_EQ(mkdir((dst.path() + "/t").c_str(), 0755), 0);
        ASSERT_EQ(link(victim.c_str(), (dst.path() + "/t/b").c_str()), 0);
        calls.calls.clear();
        restore(noQuery);
        struct stat now;
        ASSERT_EQ(lstat(victim.c_str(), &now), 0);
        EXPECT_EQ(now.st_uid, before.st_uid);
        EXPECT_EQ(now.st_mode, before.st_mode);
        EXPECT_EQ(zqtReadFile(victim), "the outside's own");
        bool reported = false;
        for (auto& c : calls.calls) reported = reported || c == std::pair<int, int>{RM_CB_FAILED, RC_NOT_A_DIRECTORY};
        EXPECT_TRUE(reported);
        ASSERT_EQ(unlink((dst.path() + "/t/b").c_str()), 0);
    }
}

} // namespace
