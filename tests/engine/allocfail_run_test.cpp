// Running out of memory at every allocation of a whole incremental and of a
// whole restore in turn, against the loopback server: the heap's countdown
// fails the first, the second, ... request (that one alone, or every one
// from it on), until a run goes through without meeting the failure. Every
// run must end in success or the no-memory code, leave no block behind, and
// succeed only with everything stored (or restored).
#include "tests/engine/runfixture.h"
#include "runtime/msgrepo.h"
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

    // Files, directories, a link, a deep path, a larger file, and a
    // directory of more names than one pool block of a level holds, which
    // the walk drops as excluded.
    static void build(const Space& sp)
    {
        for (const char* d : {"/a", "/a/b", "/a/b/c", "/gone", "/gone/sub", "/many"}) mkdir(sp.at(d).c_str(), 0755);
        const std::string longer(200, 'n');
        for (int i = 0; i < 40; ++i) zqtWriteFile(sp.at("/many/skip" + longer + std::to_string(1000 + i)), "x");
        zqtWriteFile(sp.at("/many/kept"), "kept");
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
    // failed once, and a second time when the first left blocks behind
    // (made once per process); the cached message texts are let go before
    // the heap is counted. With
    // onward, every request from the nth on fails too, as when memory stays
    // short: a second try after a failure fails as well.
    // Requests from to below to are failed in turn, or fewer when a run
    // goes through without meeting the failure: the request it stopped at.
    long countdown(bool onward, long from, long to, const std::function<std::function<int()>()>& prepare,
                   const std::function<void(const std::string&)>& check)
    {
        auto one = [&](long n, bool* failed, long* leftBehind) {
            std::function<int()> run = prepare();
            FlushNLSCache();
            zqvMemStats before = zqtHeapStats();
            zqvFailNthAllocation(n, onward);
            int rc = run ? run() : -1;
            *failed = !zqvAllocationFailurePending();
            zqvFailNthAllocation(0);
            FlushNLSCache();
            zqvMemStats after = zqtHeapStats();
            *leftBehind = after.totalAlloced - before.totalAlloced;
            return rc;
        };
        // One run first, so that what is made once per process is made.
        if (std::function<int()> warm = prepare(); !warm || warm() != 0) faults.push_back("the first run failed");
        long n = from;
        for (; n < to; ++n) {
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
    long incrementals(bool onward, long from, long to)
    {
        std::unique_ptr<Space> sp;
        return countdown(
            onward, from, to,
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
    }
    // A whole restore of a stored tree into a fresh directory each run.
    long restores(bool onward, long from, long to)
    {
        Space sp;
        build(sp);
        addSpace(sp);
        EXPECT_EQ(incremental(sp), 0);
        std::map<std::string, std::string> source;
        for (auto& [k, v] : runTreeOf(sp.dir.path()))
            if (k.find("/skip") == std::string::npos) source[k] = v;
        std::unique_ptr<TempDir> dest;
        return countdown(
            onward, from, to,
            [&]() -> std::function<int()> {
                dest = std::make_unique<TempDir>();
                return [&] { return restore(sp.dir.path(), sp.fsID, dest->path()); };
            },
            [&](const std::string& at) {
                if (runTreeOf(dest->path()) != source)
                    faults.push_back(at + "success with the restored tree unlike its source");
            });
    }
};

// The requests of one run are shared out among several tests, so that each
// stays short; the last one goes on until a run completes.
constexpr long kShare = 40;
constexpr long kShares = 3;

struct Share {
    const char* run;   // "incremental" or "restore"
    bool        onward;
    long        part;  // 0 .. kShares - 1
};

void PrintTo(const Share& s, std::ostream* os) { *os << s.run << (s.onward ? " from" : " at") << " share " << s.part + 1; }

struct CountdownShare : Countdown, ::testing::WithParamInterface<Share> {};

TEST_P(CountdownShare, EveryRunEndsInSuccessOrTheNoMemoryCode)
{
    const Share& p = GetParam();
    const bool last = p.part + 1 == kShares;
    const long from = 1 + p.part * kShare, to = last ? 100000 : from + kShare;
    long n = std::string(p.run) == "incremental" ? incrementals(p.onward, from, to) : restores(p.onward, from, to);
    if (p.part == 0) {
        EXPECT_GT(n, 10) << "a run should allocate more than a few times";
    }
    if (last) {
        EXPECT_LT(n, to) << "no run went through";
    }
}

std::vector<Share> shares()
{
    std::vector<Share> v;
    for (const char* run : {"incremental", "restore"})
        for (bool onward : {false, true})
            for (long part = 0; part < kShares; ++part) v.push_back({run, onward, part});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Runs, CountdownShare, ::testing::ValuesIn(shares()),
                         [](const ::testing::TestParamInfo<Share>& i) {
                             return std::string(i.param.run) + (i.param.onward ? "FailingFromTheNth" : "FailingTheNth") +
                                    "Share" + std::to_string(i.param.part + 1);
                         });

} // namespace
