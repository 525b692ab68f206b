// A hostile server's objects against a no-query and a classic restore:
// a link to the outside, a hard-linked file below it, a further name of
// that file and a directory object of that name. No owner, mode, content
// or name outside the destination changes: a refused name is no first name
// of its link group, a further name is linked only to a file the restore
// wrote, and a directory object never takes what stands at its name for a
// directory.
#include "engine/noquery.h"
#include "engine/restbatch.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostream.h"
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
        RestObject o{hl, ll, Attrib{}, ""};
        fileSpec_t* f = spec("", file);
        EXPECT_EQ(fioGetAttrib(f, &o.attr, 0), 0);
        fioStream* st = nullptr;
        EXPECT_EQ(fioOpen(f, &o.attr, FIO_READ, nullptr, &st), RC_OK);
        o.data.assign(1, '\0');
        unsigned char buf[4096];
        for (int rc = RC_OK; st && rc == RC_OK;) {
            uint32_t got = 0;
            rc = fioRead(st, buf, sizeof buf, &got);
            if (rc == RC_OK || rc == RC_NO_MORE_DATA) o.data.append(reinterpret_cast<char*>(buf), got);
        }
        if (st) fioClose(st);
        fmDeleteFileSpec(f);
        o.attr.objType |= ATTR_MARK_LINKED;
        o.attr.inode = inode;
        o.attr.mode = S_IFREG | 06777;
        o.attr.uid = 4321;
        o.attr.gid = 4321;
        return o;
    }

    int restore(bool noQuery)
    {
        Run r;
        const std::string d = dst.path();
        prepare(r, "/t", "/*", &d, RM_RESTORE, [](RestoreSpec& p) {
            p.subdir = 1;
            p.preservePath = RM_PP_COMPLETE;
            p.replaceSetting = RM_REPL_ALL;
            p.replaceState = RM_STATE_REPLACE;
            snprintf(p.node, sizeof p.node, "ALPHA");
        });
        if (noQuery) return nqrNoQryRestore(r.obj, &r.spec);
        int rc = rpBuildRestList(r.obj, &r.spec);
        return rc ? rc : rpDoIt(r.obj, &r.spec);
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
    RestObject top{"", "/t", Attrib{}, ""};
    fileSpec_t* f = spec("", "/t");
    ASSERT_EQ(fioGetAttrib(f, &top.attr, 0), 0);
    fmDeleteFileSpec(f);
    RestObject lnk{"/t", "/lnk", Attrib{}, outside.path()};
    f = spec("/t", "/lnk");
    ASSERT_EQ(fioGetAttrib(f, &lnk.attr, 0), 0);
    fmDeleteFileSpec(f);
    ASSERT_EQ(store({top, lnk, planted("/data", "/t/lnk", "/victim", 4242), planted("/data", "/t", "/b", 4242)}), 0);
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
    RestObject top{"", "/t", Attrib{}, ""}, dir{"/t", "/b", Attrib{}, ""};
    fileSpec_t* f = spec("", "/t");
    ASSERT_EQ(fioGetAttrib(f, &top.attr, 0), 0);
    fmDeleteFileSpec(f);
    f = spec("/t", "/b");
    ASSERT_EQ(fioGetAttrib(f, &dir.attr, 0), 0);
    fmDeleteFileSpec(f);
    dir.attr.mode = S_IFDIR | 06777;
    dir.attr.uid = dir.attr.gid = 4321;
    ASSERT_EQ(store({top, dir}), 0);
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
