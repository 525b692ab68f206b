// Running out of memory at every allocation of a whole incremental and of a
// whole restore in turn, against the loopback server: the heap's countdown
// fails the first, the second, ... request, until a run goes through
// without meeting the failure. Every run must end in success or the
// no-memory code, leave no block behind, and succeed only with everything
// stored (or restored).
#include "engine/restbatch.h"
#include "engine/restlist.h"
#include "engine/restobj.h"
#include "tests/engine/bkfixture.h"
#include "tests/runtime/heaptest.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/time.h>

namespace {

// A tree as the walk sees it: kind and contents (a link's target) by name.
std::map<std::string, std::string> treeOf(const std::string& root)
{
    std::map<std::string, std::string> m;
    zqtWalkTree(root, [&](const std::string& r, const struct stat& st) {
        if (S_ISDIR(st.st_mode)) m[r] = "dir";
        else if (S_ISLNK(st.st_mode)) {
            char t[4096];
            ssize_t k = readlink((root + r).c_str(), t, sizeof t);
            m[r] = "link " + std::string(t, k > 0 ? size_t(k) : 0);
        } else
            m[r] = "file " + zqtReadFile(root + r);
    });
    return m;
}

struct Countdown : BackupFixture {
    std::vector<std::string> faults;

    // Files named skip* are excluded by the server's option set.
    std::string config() override
    {
        std::string c = scenarioConfig();
        const std::string at = "option = 222 0 exclude.dir /tmp/cache\n";
        return c.insert(c.find(at) + at.size(), "option = 222 1 exclude /.../skip*\n");
    }

    // A file space of its own, so that every run starts from the same store.
    struct Space {
        TempDir     dir;
        uint32_t    fsID = 0;
        std::string at(const std::string& rel) const { return dir.path() + rel; }
    };
    void addSpace(Space& sp)
    {
        ASSERT_EQ(cuFSAdd(s, sp.dir.path().c_str(), "EXT4", nullptr, 0, '/', 0, 0, 1000, 0, 0), 0);
        ASSERT_EQ(cuFSQry(s, "", sp.dir.path().c_str()), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, &sp.fsID, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  RC_NO_MORE_DATA);
    }
    // Files, directories, links, a deep path, a larger file, and a
    // directory of more names than one pool block of a level holds (files,
    // and links to a directory, which the walk does not enter).
    static void build(const Space& sp)
    {
        for (const char* d : {"/a", "/a/b", "/a/b/c", "/gone", "/gone/sub", "/many"}) mkdir(sp.at(d).c_str(), 0755);
        const std::string longer(200, 'n');
        for (int i = 0; i < 40; ++i) {
            const std::string n = std::to_string(1000 + i);
            zqtWriteFile(sp.at("/many/skip" + longer + n), n);
            zqtWriteFile(sp.at("/many/file" + longer + n), n);
        }
        zqtWriteFile(sp.at("/top.txt"), "top");
        zqtWriteFile(sp.at("/a/one"), "one");
        zqtWriteFile(sp.at("/a/b/two"), std::string(70000, 't'));
        zqtWriteFile(sp.at("/a/b/c/three"), "three");
        zqtWriteFile(sp.at("/a/mode"), "mode");
        zqtWriteFile(sp.at("/gone/sub/x"), "x");
        zqtWriteFile(sp.at("/old"), "old");
        (void)!symlink("a/one", sp.at("/ln").c_str());
    }
    // What the next incremental has to do: new, changed and changed-mode
    // files, and a file and a subtree to expire.
    static void change(const Space& sp)
    {
        zqtWriteFile(sp.at("/a/one"), "one, edited");
        zqtWriteFile(sp.at("/a/b/new"), "new");
        chmod(sp.at("/a/mode").c_str(), 0600);
        unlink(sp.at("/old").c_str());
        unlink(sp.at("/gone/sub/x").c_str());
        rmdir(sp.at("/gone/sub").c_str());
        rmdir(sp.at("/gone").c_str());
    }
    int incremental(const Space& sp)
    {
        BackupObj* o = baNewBackupObj(s, status, this);
        if (!o) return RC_NO_MEMORY;
        fileSpec_t* f = fmNewFileSpec(sp.dir.path().c_str(), "", "/*");
        int rc = RC_NO_MEMORY;
        if (f) {
            fmSetfsID(f, sp.fsID);
            fmSetDirDelimiter(f, '/');
            baSpec b;
            baInitDefaultSpec(&b, f, BA_OP_INCR);
            b.subdir = 1;
            b.wildcards = 1;
            b.wholeFS = 1;
            rc = baIncremental(o, &b);
            fmDeleteFileSpec(f);
        }
        baDeleteBackupObj(o);
        return rc;
    }
    // The active backup copies of a file space, by name.
    std::set<std::string> active(const Space& sp)
    {
        std::string out;
        EXPECT_TRUE(server.dump(&out)) << out;
        std::set<std::string> names;
        const std::string fs = " fs " + std::to_string(sp.fsID) + " ";
        for (size_t at = 0; at < out.size();) {
            size_t e = out.find('\n', at);
            std::string line = out.substr(at, e - at);
            at = e == std::string::npos ? out.size() : e + 1;
            if (line.rfind("OBJECT ", 0) != 0 || line.find(fs) == std::string::npos) continue;
            if (line.find(" state 1 ") == std::string::npos || line.find(" archive ") != std::string::npos) continue;
            // A name is quoted, its quotes and backslashes escaped.
            auto field = [&](const std::string& key) {
                size_t p = line.find(" " + key + " ") + key.size() + 2;
                if (line[p] != '"') return line.substr(p, line.find(' ', p) - p);
                size_t e = p + 1;
                while (e < line.size() && line[e] != '"') e += line[e] == '\\' ? 2 : 1;
                return line.substr(p + 1, e - p - 1);
            };
            names.insert(field("path") + field("name"));
        }
        return names;
    }
    static int restoreCallback(int, rCallBackData*, void*, int, zqUint64_t, double, int) { return RC_CONTINUE; }
    // A whole restore of the file space into dest.
    int restore(const Space& sp, const std::string& dest)
    {
        RestoreObj* obj = new_RestoreObj(s, RM_RESTORE, restoreCallback, nullptr);
        if (!obj) return RC_NO_MEMORY;
        RestoreSpec spec{};
        fileSpec_t* source = fmNewFileSpec(sp.dir.path().c_str(), "", "/*");
        fileSpec_t* d = fmNewFileSpec(dest.c_str(), "", "");
        int rc = source && d ? RC_OK : RC_NO_MEMORY;
        if (rc == RC_OK) {
            fmSetfsID(source, sp.fsID);
            source->dirDelimiter = '/';
            d->dirDelimiter = '/';
            rc = rmInitDefaultSpec(s, &spec, source, d, RM_RESTORE);
        }
        if (source) fmDeleteFileSpec(source);
        if (d) fmDeleteFileSpec(d);
        if (rc == RC_OK) {
            spec.wildcards = 1;
            spec.wholeDir = 1;
            spec.subdir = 1;
            spec.preservePath = RM_PP_COMPLETE;
            spec.replaceSetting = RM_REPL_ALL;
            spec.replaceState = RM_STATE_REPLACE;
            rc = rmInitFinalSpec(obj, &spec);
        }
        if (rc == RC_OK) rc = rpBuildRestList(obj, &spec);
        if (rc == RC_OK) rc = rpDoIt(obj, &spec);
        rmDestroyRestSpec(&spec);
        delete_RestoreObj(obj);
        return rc;
    }

    // Runs the countdown: prepare readies a run and gives the call under
    // test, check looks at a run that reported success. Each request is
    // failed once, and a second time when the first left blocks behind (the
    // texts of a message reported for the first time stay cached). With
    // onward, every request from the nth on fails too, as when memory stays
    // short: a second try after a failure fails as well.
    long countdown(bool onward, const std::function<std::function<int()>()>& prepare,
                   const std::function<void(const std::string&)>& check)
    {
        auto one = [&](long n, bool* failed, long* leftBehind) {
            std::function<int()> run = prepare();
            zqvMemStats before = zqtHeapStats();
            zqvFailNthAllocation(n, onward);
            int rc = run ? run() : -1;
            *failed = !zqvAllocationFailurePending();
            zqvFailNthAllocation(0);
            zqvMemStats after = zqtHeapStats();
            *leftBehind = after.totalAlloced - before.totalAlloced;
            return rc;
        };
        long n = 1;
        for (; n < 100000; ++n) {
            bool failed = false;
            long left = 0;
            int rc = one(n, &failed, &left);
            const std::string at = (onward ? "requests from " : "request ") + std::to_string(n) + ": ";
            if (rc != 0 && rc != RC_NO_MEMORY) faults.push_back(at + "code " + std::to_string(rc));
            if (rc == 0) check(at);
            if (!failed) {
                if (rc != 0) faults.push_back(at + "the run that met no failure gave " + std::to_string(rc));
                break;
            }
            if (left != 0) {
                one(n, &failed, &left);
                if (left != 0) faults.push_back(at + std::to_string(left) + " bytes left in use");
            }
            if (faults.size() > 20) break;
        }
        std::string all;
        for (const auto& f : faults) all += f + "\n";
        EXPECT_TRUE(faults.empty()) << all;
        return n;
    }

    // The names of a tree that a backup stores (skip* is excluded).
    static std::set<std::string> storable(const std::map<std::string, std::string>& t)
    {
        std::set<std::string> n;
        for (auto& [k, v] : t)
            if (k.find("/skip") == std::string::npos) n.insert(k);
        return n;
    }
    // The incremental of a changed tree over a store that holds its
    // earlier state, in a fresh file space each run.
    void incrementals(bool onward)
    {
        std::unique_ptr<Space> sp;
        long n = countdown(
            onward,
            [&]() -> std::function<int()> {
                sp = std::make_unique<Space>();
                build(*sp);
                addSpace(*sp);
                if (HasFatalFailure() || incremental(*sp) != 0) return nullptr;
                change(*sp);
                return [&] { return incremental(*sp); };
            },
            [&](const std::string& at) {
                auto got = active(*sp), want = storable(treeOf(sp->dir.path()));
                std::string d;
                for (auto& x : want)
                    if (!got.count(x)) d += " missing " + x;
                for (auto& x : got)
                    if (!want.count(x)) d += " extra " + x;
                if (!d.empty()) faults.push_back(at + "success with the store unlike the tree:" + d);
            });
        EXPECT_GT(n, 50) << "an incremental should allocate more than a few times";
    }
    // A whole restore of a stored tree into a fresh directory each run.
    void restores(bool onward)
    {
        Space sp;
        build(sp);
        addSpace(sp);
        ASSERT_EQ(incremental(sp), 0);
        std::map<std::string, std::string> source;
        for (auto& [k, v] : treeOf(sp.dir.path()))
            if (k.find("/skip") == std::string::npos) source[k] = v;
        std::unique_ptr<TempDir> dest;
        long n = countdown(
            onward,
            [&]() -> std::function<int()> {
                dest = std::make_unique<TempDir>();
                return [&] { return restore(sp, dest->path()); };
            },
            [&](const std::string& at) {
                if (treeOf(dest->path()) != source) faults.push_back(at + "success with the restored tree unlike its source");
            });
        EXPECT_GT(n, 50) << "a restore should allocate more than a few times";
    }
};

TEST_F(Countdown, EveryFailedAllocationOfAnIncrementalEndsInTheNoMemoryCode) { incrementals(false); }
TEST_F(Countdown, AnIncrementalThatRunsOutOfMemoryForGoodEndsInTheNoMemoryCode) { incrementals(true); }
TEST_F(Countdown, EveryFailedAllocationOfARestoreEndsInTheNoMemoryCode) { restores(false); }
TEST_F(Countdown, ARestoreThatRunsOutOfMemoryForGoodEndsInTheNoMemoryCode) { restores(true); }

} // namespace
