// A restore never writes through a symbolic link below its destination:
// a link the server sends earlier in its order, or one already standing
// in the destination where a directory is expected, steers no later write
// outside; such objects are refused and reported, the rest is restored.
// Both the classic and the no-query restore, against the loopback server.
#include "engine/noquery.h"
#include "engine/restbatch.h"
#include "fileaccess/fiostream.h"
#include "tests/engine/restfixture.h"

#include <unistd.h>

namespace {

// Names and contents of everything below root.
std::map<std::string, std::string> contents(const std::string& root)
{
    std::map<std::string, std::string> out;
    zqtWalkTree(root, [&](const std::string& r, const struct stat& st) {
        out[r] = S_ISDIR(st.st_mode) ? "<dir>" : S_ISLNK(st.st_mode) ? "<link>" : zqtReadFile(root + r);
    });
    return out;
}

struct RestLink : RestServer {
    TempDir outside;

    // /t holds a link d to the outside directory (when linkStored), a file
    // d/x below it in the server's order, and a plain file keep.
    void seed(bool linkStored)
    {
        mkdir((src.path() + "/t").c_str(), 0755);
        zqtWriteFile(src.path() + "/t/keep", "kept data");
        std::vector<RestObject> objs;
        objs.push_back(object("", "/t"));
        if (linkStored) {
            ASSERT_EQ(symlink(outside.path().c_str(), (src.path() + "/t/d").c_str()), 0);
            RestObject l = object("/t", "/d");
            l.data = outside.path();
            objs.push_back(l);
        }
        zqtWriteFile(src.path() + "/t/x", "owned");
        RestObject x = object("/t", "/x");
        x.hl = "/t/d";
        objs.push_back(x);
        objs.push_back(object("/t", "/keep"));
        ASSERT_EQ(store(objs), 0);
    }
    RestObject object(const std::string& hl, const std::string& ll)
    {
        RestObject o{hl, ll, Attrib{}, ""};
        fileSpec_t* f = spec(hl, ll);
        EXPECT_EQ(fioGetAttrib(f, &o.attr, 0), 0) << hl << ll;
        if (attrKind(o.attr.objType) == ATTR_KIND_FILE && o.attr.size.lo) {
            // The object data stream, read as a backup reads it.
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
        }
        fmDeleteFileSpec(f);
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

    // Nothing lands outside and keep is restored. Where d stands as a link
    // the file below it is refused and reported; the server's order may
    // also bring x first, when d is made as a real directory holding it
    // (and the link then finds a directory in its place).
    void expectRefusedAndRestThere()
    {
        EXPECT_TRUE(contents(outside.path()).empty());
        EXPECT_EQ(zqtReadFile(dst.path() + "/t/keep"), "kept data");
        struct stat st;
        ASSERT_EQ(lstat((dst.path() + "/t/d").c_str(), &st), 0);
        if (S_ISLNK(st.st_mode)) {
            bool refused = false;
            for (auto& c : calls.calls) refused = refused || c == std::pair<int, int>{RM_CB_FAILED, RC_INVALID_VERB};
            EXPECT_TRUE(refused);
        } else {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(zqtReadFile(dst.path() + "/t/d/x"), "owned");
        }
    }
};

TEST_F(RestLink, AStoredLinkSteersNoLaterFileOutside)
{
    seed(true);
    if (HasFatalFailure()) return;
    for (bool noQuery : {false, true}) {
        SCOPED_TRACE(noQuery ? "no-query" : "classic");
        calls.calls.clear();
        ASSERT_EQ(system(("rm -rf '" + dst.path() + "/t'").c_str()), 0);
        EXPECT_EQ(restore(noQuery), 0);
        expectRefusedAndRestThere();
    }
}

TEST_F(RestLink, ALinkInTheDestinationWhereADirectoryIsExpectedIsNotFollowed)
{
    seed(false);
    if (HasFatalFailure()) return;
    for (bool noQuery : {false, true}) {
        SCOPED_TRACE(noQuery ? "no-query" : "classic");
        calls.calls.clear();
        ASSERT_EQ(system(("rm -rf '" + dst.path() + "/t'").c_str()), 0);
        mkdir((dst.path() + "/t").c_str(), 0755);
        ASSERT_EQ(symlink(outside.path().c_str(), (dst.path() + "/t/d").c_str()), 0);
        EXPECT_EQ(restore(noQuery), 0);
        struct stat st;
        ASSERT_EQ(lstat((dst.path() + "/t/d").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        expectRefusedAndRestThere();
    }
}

TEST_F(RestLink, AReplaceOfALinkNeverWritesItsTarget)
{
    mkdir((src.path() + "/t").c_str(), 0755);
    zqtWriteFile(src.path() + "/t/keep", "kept data");
    std::vector<RestObject> objs{object("", "/t"), object("/t", "/keep")};
    ASSERT_EQ(store(objs), 0);
    const std::string target = outside.path() + "/victim";
    for (bool noQuery : {false, true}) {
        SCOPED_TRACE(noQuery ? "no-query" : "classic");
        zqtWriteFile(target, "untouched");
        ASSERT_EQ(system(("rm -rf '" + dst.path() + "/t'").c_str()), 0);
        mkdir((dst.path() + "/t").c_str(), 0755);
        ASSERT_EQ(symlink(target.c_str(), (dst.path() + "/t/keep").c_str()), 0);
        EXPECT_EQ(restore(noQuery), 0);
        EXPECT_EQ(zqtReadFile(target), "untouched");
        struct stat st;
        ASSERT_EQ(lstat((dst.path() + "/t/keep").c_str(), &st), 0);
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(zqtReadFile(dst.path() + "/t/keep"), "kept data");
        }
    }
}

} // namespace
