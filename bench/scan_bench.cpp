// The directory scan against a bare lstat walk of the same generated tree
// (100,000 files in 2,000 directories), timed side by side in each
// iteration, with the stat helper off and on. Counters "ratio_off" and
// "ratio_on" are the medians over the iterations of the scan's time over
// the bare walk's (goal at most 1.5 with the helper off); "helper_cost" is
// the median of the helper-on scan's time over the helper-off scan's in the
// same iteration, what the helper costs beside direct calls (goal at most
// 1.2).
// The helper is taken from ZQV_DIR, else from the build's helpers folder;
// "helper_ran" says whether it answered the calls of the helper-on run.
#include "fileaccess/dirscan.h"
#include "fileaccess/statcli.h"
#include "runtime/mempool.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTop = 40, kSub = 50, kFiles = 50;   // 2,000 directories of 50 files

struct Tree {
    std::string root;
    Tree()
    {
        char tmpl[] = "/tmp/zqscanbenchXXXXXX";
        root = mkdtemp(tmpl);
        for (int t = 0; t < kTop; t++) {
            std::string top = root + "/top" + std::to_string(t);
            mkdir(top.c_str(), 0755);
            for (int s = 0; s < kSub; s++) {
                std::string sub = top + "/dir" + std::to_string(s);
                mkdir(sub.c_str(), 0755);
                for (int f = 0; f < kFiles; f++) {
                    std::string file = sub + "/file" + std::to_string(f) + ".dat";
                    if (FILE* fp = fopen(file.c_str(), "w")) {
                        fputs("x", fp);
                        fclose(fp);
                    }
                }
            }
        }
    }
    ~Tree()
    {
        std::string cmd = "rm -rf '" + root + "'";
        if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", root.c_str());
    }
};

long bareWalk(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    long n = 0;
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        std::string p = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        n++;
        if (S_ISDIR(st.st_mode)) n += bareWalk(p);
    }
    closedir(d);
    return n;
}

// The engine's way: one pool pair per directory level, sorted lists.
long scanWalk(const std::string& dir)
{
    MemPool dp = mpCreate(32), fp = mpCreate(32);
    fileSpec_t* s = fmNewFileSpec("/", dir.c_str(), "");
    fioDirEntry* dirs = nullptr;
    fioDirEntry* files = nullptr;
    long n = 0;
    if (fioGetDirEntries2(nullptr, dp, fp, s, &dirs, &files, DS_FUNC_BACKUP,
                          DS_LIST_DIR | DS_SORT_FILES | DS_SORT_DIRS, nullptr) == 0) {
        for (fioDirEntry* e = files; e; e = e->next) n++;
        for (fioDirEntry* e = dirs; e; e = e->next) n += 1 + scanWalk(dir + e->name);
    }
    fmDeleteFileSpec(s);
    mpDestroy(dp);
    mpDestroy(fp);
    return n;
}

std::string helperDir()
{
    if (const char* d = getenv("ZQV_DIR")) return d;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    exe[n] = '\0';
    std::string p = exe;
    p = p.substr(0, p.rfind('/'));          // build/bench
    return p.substr(0, p.rfind('/')) + "/helpers";
}

double seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ScanVsLstatWalk(benchmark::State& state)
{
    static Tree tree;
    static clientOptions* rec = static_cast<clientOptions*>(calloc(1, sizeof(clientOptions)));
    optStubSetRecord(rec);
    setenv("ZQV_DIR", helperDir().c_str(), 1);
    double bare = 0, off = 0, on = 0;
    long want = bareWalk(tree.root), bad = 0;   // also warms the caches
    bool helperRan = true;
    std::vector<double> ratioOff, ratioOn, helperCost;
    for (auto _ : state) {
        auto t = Clock::now();
        long n = bareWalk(tree.root);
        double b = seconds(t);
        bare += b;

        rec->NFStimeout = 0;
        t = Clock::now();
        long m = scanWalk(tree.root);
        double f = seconds(t);
        off += f;

        rec->NFStimeout = 10;
        t = Clock::now();
        long k = scanWalk(tree.root);
        double o = seconds(t);
        on += o;
        ratioOff.push_back(f / b);
        ratioOn.push_back(o / b);
        helperCost.push_back(o / f);
        helperRan = helperRan && zqvStatHelperPid() > 0;
        zqvcleanUpShared();
        bad += (n != want) + (m != want) + (k != want);
    }
    optStubSetRecord(nullptr);
    state.counters["objects"] = (double)want;
    state.counters["bare_ms"] = 1000 * bare / state.iterations();
    state.counters["off_ms"] = 1000 * off / state.iterations();
    state.counters["on_ms"] = 1000 * on / state.iterations();
    state.counters["ratio_off"] = median(ratioOff);
    state.counters["ratio_on"] = median(ratioOn);
    state.counters["helper_cost"] = median(helperCost);
    state.counters["helper_ran"] = helperRan ? 1 : 0;
    state.counters["count_mismatch"] = (double)bad;
}

// One status call through the helper against the same lstat made directly:
// "ratio" is the median over the iterations of the round trip's cost over
// the bare call's. A new helper in each iteration, so that the medians
// cover where the scheduler happens to put the two processes.
void BM_HelperRoundTrip(benchmark::State& state)
{
    static clientOptions* rec = static_cast<clientOptions*>(calloc(1, sizeof(clientOptions)));
    optStubSetRecord(rec);
    setenv("ZQV_DIR", helperDir().c_str(), 1);
    rec->NFStimeout = 10;
    constexpr int kCalls = 20000;
    double bare = 0, on = 0;
    std::vector<double> ratios;
    bool helperRan = true;
    struct stat st;
    for (auto _ : state) {
        auto t = Clock::now();
        for (int i = 0; i < kCalls; i++) lstat("/tmp", &st);
        double b = seconds(t);
        zqvNFSsyscalls("/tmp", 0, &st, 3);   // starts the helper
        t = Clock::now();
        for (int i = 0; i < kCalls; i++) zqvNFSsyscalls("/tmp", 0, &st, 3);
        double o = seconds(t);
        helperRan = helperRan && zqvStatHelperPid() > 0;
        zqvcleanUpShared();
        bare += b;
        on += o;
        ratios.push_back(o / b);
    }
    state.counters["helper_ran"] = helperRan ? 1 : 0;
    optStubSetRecord(nullptr);
    state.counters["bare_us"] = 1e6 * bare / (double(kCalls) * state.iterations());
    state.counters["on_us"] = 1e6 * on / (double(kCalls) * state.iterations());
    state.counters["ratio"] = median(ratios);
}

} // namespace

BENCHMARK(BM_HelperRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_ScanVsLstatWalk)->Unit(benchmark::kMillisecond)->Iterations(7);
