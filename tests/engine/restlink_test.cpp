// A restore never writes through a symbolic link below its destination:
// a link the server sends earlier in its order, or one already standing
// in the destination where a directory is expected, steers no later write
// outside; such objects are refused and reported, the rest is restored.
// Both the classic and the no-query restore, against the loopback server.
#include "engine/noquery.h"
#include "engine/restbatch.h"
#include "fileaccess/fioattrlocal.h"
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

// Between two objects of one restore into a new tree (asking before a
// replace, or replacing all), the directory the files go to (or one above
// it) is moved away and a link to the outside takes its name: no later
// file lands outside; each is in the moved directory, which its
// descriptor still names, or refused.
struct RestLinkPlanted : RestLink {
    // After the second file (its directory is held open by then), swap
    // below dst is moved away and a link put in its place, or (plantLink
    // false) removed.
    std::string swap;
    bool plantLink = true;
    bool swapped = false;
    int restored = 0;

    static int plantingCallback(int kind, rCallBackData* d, void* user, int rc, zqUint64_t n, double t, int m)
    {
        auto* self = static_cast<RestLinkPlanted*>(user);
        int reply = RestCalls::callback(kind, d, &self->calls, rc, n, t, m);
        const std::string name = self->calls.names.back();
        if (kind == RM_CB_RESTORED && name.rfind("/t/s/", 0) == 0 && ++self->restored == 2) {
            self->swapped = true;
            const std::string at = self->dst.path() + self->swap;
            if (self->plantLink) {
                EXPECT_EQ(rename(at.c_str(), (at + ".moved").c_str()), 0);
                EXPECT_EQ(symlink(self->outside.path().c_str(), at.c_str()), 0);
            } else {
                EXPECT_EQ(system(("rm -rf '" + at + "'").c_str()), 0);
            }
        }
        return reply;
    }

    const std::vector<std::string> files{"a", "b", "c", "d"};
    void seedFiles()
    {
        mkdir((src.path() + "/t").c_str(), 0755);
        mkdir((src.path() + "/t/s").c_str(), 0755);
        std::vector<RestObject> objs{object("", "/t"), object("/t", "/s")};
        for (const std::string& f : files) {
            zqtWriteFile(src.path() + "/t/s/" + f, "data of " + f);
            objs.push_back(object("/t/s", "/" + f));
        }
        ASSERT_EQ(store(objs), 0);
    }

    int restoreNew(bool noQuery, bool replaceAll)
    {
        Run r;
        const std::string d = dst.path();
        prepare(r, "/t", "/*", &d, RM_RESTORE, [replaceAll](RestoreSpec& p) {
            p.subdir = 1;
            p.preservePath = RM_PP_COMPLETE;
            if (replaceAll) {
                p.replaceSetting = RM_REPL_ALL;
                p.replaceState = RM_STATE_REPLACE;
            }
            snprintf(p.node, sizeof p.node, "ALPHA");
        });
        r.obj->userData = this;
        rmSetCallback(r.obj, plantingCallback);
        if (noQuery) return nqrNoQryRestore(r.obj, &r.spec);
        int rc = rpBuildRestList(r.obj, &r.spec);
        return rc ? rc : rpDoIt(r.obj, &r.spec);
    }
};

TEST_F(RestLinkPlanted, ALinkPlantedOnTheWayDuringTheRestoreSteersNothingOutside)
{
    seedFiles();
    if (HasFatalFailure()) return;
    // Where the moved files are found: the held directory moved, or one above.
    const std::pair<std::string, std::string> swaps[] = {{"/t/s", "/t/s.moved"}, {"/t", "/t.moved/s"}};
    for (bool noQuery : {false, true})
        for (bool replaceAll : {false, true})
        for (const auto& [at, movedDir] : swaps) {
            SCOPED_TRACE(std::string(noQuery ? "no-query, " : "classic, ") + (replaceAll ? "replace all, " : "") + at);
            ASSERT_EQ(system(("rm -rf '" + dst.path() + "'/t*").c_str()), 0);
            calls.calls.clear();
            calls.names.clear();
            swap = at;
            swapped = false;
            restored = 0;
            restoreNew(noQuery, replaceAll);
            EXPECT_TRUE(swapped);
            EXPECT_TRUE(contents(outside.path()).empty());
            int there = 0;
            for (const std::string& f : files) {
                const std::string moved = dst.path() + movedDir + "/" + f;
                if (access(moved.c_str(), F_OK) != 0) continue;
                EXPECT_EQ(zqtReadFile(moved), "data of " + f);
                ++there;
            }
            int refused = 0;
            for (size_t i = 0; i < calls.calls.size(); ++i)
                refused += calls.calls[i] == std::pair<int, int>{RM_CB_FAILED, RC_INVALID_VERB} &&
                           calls.names[i].rfind("/t/s/", 0) == 0;
            EXPECT_GE(there, 2);
            EXPECT_EQ(there + refused, (int)files.size());
        }
}

// The directory the files go to is removed during the restore: it is made
// again for the files that follow, which land there.
TEST_F(RestLinkPlanted, ADirectoryTakenAwayDuringTheRestoreIsMadeAgain)
{
    seedFiles();
    if (HasFatalFailure()) return;
    plantLink = false;
    swap = "/t/s";
    for (bool noQuery : {false, true}) {
        SCOPED_TRACE(noQuery ? "no-query" : "classic");
        ASSERT_EQ(system(("rm -rf '" + dst.path() + "'/t*").c_str()), 0);
        calls.calls.clear();
        calls.names.clear();
        swapped = false;
        restored = 0;
        EXPECT_EQ(restoreNew(noQuery, false), 0);
        ASSERT_TRUE(swapped);
        // The server's order within the directory decides which two went.
        auto got = contents(dst.path() + "/t/s");
        EXPECT_EQ(got.size(), files.size() - 2);
        for (auto& [name, data] : got) EXPECT_EQ(data, "data of " + name.substr(1));
    }
}

} // namespace
