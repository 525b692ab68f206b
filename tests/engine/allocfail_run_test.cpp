// Running out of memory at every allocation of a whole incremental and of a
// whole restore in turn, against the loopback server: the heap's countdown
// fails the first, the second, ... request, until a run goes through
// without meeting the failure. Every run must end in success or the
// no-memory code, leave no block behind, and succeed only with everything
// stored (or restored).
#include "tests/engine/runfixture.h"
#include "tests/support/heaptest.h"

#include <functional>
#include <memory>

namespace {

struct Countdown : RunFixture {
    std::vector<std::string> faults;

    // Files named skip* are excluded by the server's option set.
    std::string config() override
    {
        std::string c = scenarioConfig();
        const std::string at = "option = 222 0 exclude.dir /tmp/cache\n";
        return c.insert(c.find(at) + at.size(), "option = 222 1 exclude /.../skip*\n");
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
    int incremental(const Space& sp) { return RunFixture::incremental(sp.dir.path(), sp.fsID, status, this); }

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
                auto got = activeNames(sp->fsID), want = storable(runTreeOf(sp->dir.path()));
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
        for (auto& [k, v] : runTreeOf(sp.dir.path()))
            if (k.find("/skip") == std::string::npos) source[k] = v;
        std::unique_ptr<TempDir> dest;
        long n = countdown(
            onward,
            [&]() -> std::function<int()> {
                dest = std::make_unique<TempDir>();
                return [&] { return restore(sp.dir.path(), sp.fsID, dest->path()); };
            },
            [&](const std::string& at) {
                if (runTreeOf(dest->path()) != source) faults.push_back(at + "success with the restored tree unlike its source");
            });
        EXPECT_GT(n, 50) << "a restore should allocate more than a few times";
    }
};

TEST_F(Countdown, EveryFailedAllocationOfAnIncrementalEndsInTheNoMemoryCode) { incrementals(false); }
TEST_F(Countdown, AnIncrementalThatRunsOutOfMemoryForGoodEndsInTheNoMemoryCode) { incrementals(true); }
TEST_F(Countdown, EveryFailedAllocationOfARestoreEndsInTheNoMemoryCode) { restores(false); }
TEST_F(Countdown, ARestoreThatRunsOutOfMemoryForGoodEndsInTheNoMemoryCode) { restores(true); }

} // namespace
