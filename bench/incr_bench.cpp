// Incremental backup through the engine against the loopback server, on a
// generated tree (100,000 files of about 5 KB, about 500 MB, in 100
// directories): the first incremental against tar piped through socat to a
// loopback sink, the unchanged incremental (per directory, the headline,
// and for the whole file space at once) and one with 1 % of the files
// changed against a bare lstat walk (the stat helper off, and on), and the
// peak resident growth of the unchanged incremental in whole-file-space
// mode per server object. Sizes by environment:
//   ZQ_INCR_BENCH_FILES (100000), ZQ_INCR_BENCH_BYTES (5000 per file),
//   ZQ_INCR_BENCH_ROUNDS (3 unchanged runs beside the walk, median shown).
// It runs at 1,000,000 files too (5 GB of disk beside the server's copy);
// the figures per file are then compared with a smaller run's.
// Goals: unchanged within 3x of the walk (helper off); first backup at
// least 0.7x the tar | socat rate.
#include "tests/engine/bkfixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

long envOr(const char* name, long def)
{
    const char* v = getenv(name);
    return v && *v ? atol(v) : def;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long statusKB(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return atol(line.c_str() + strlen(key));
    return 0;
}

long gWalked = 0;
int walkOne(const char*, const struct stat*, int, struct FTW*)
{
    ++gWalked;
    return 0;
}

// A loopback sink that reads one connection to its end.
struct Sink {
    int listenFd = -1, port = 0;
    std::thread t;
    std::atomic<long long> got{0};
    Sink()
    {
        listenFd = zqtListenLoopback(&port);
        t = std::thread([this] {
            int fd = accept(listenFd, nullptr, nullptr);
            char buf[1 << 16];
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0) got += n;
            close(fd);
        });
    }
    ~Sink()
    {
        t.join();
        close(listenFd);
    }
};

struct IncrBench : BackupFixture {
    std::string config() override
    {
        return scenarioConfig("maxtxnobjects = 1000\n");
    }
    double incremental(uint8_t mode, long* peakKB = nullptr)
    {
        BackupObj* o = baNewBackupObj(s, status, this);
        fileSpec_t* f = operand();
        baSpec b;
        baInitDefaultSpec(&b, f, BA_OP_INCR);
        b.wildcards = b.subdir = b.wholeFS = 1;
        b.srvListMode = mode;
        statusCodes.clear();
        statusCodes.shrink_to_fit();
        long before = statusKB("VmRSS:");
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        double t0 = now();
        int rc = baIncremental(o, &b);
        double t = now() - t0;
        if (peakKB) *peakKB = statusKB("VmHWM:") - before;
        EXPECT_EQ(rc, 0);
        baDeleteBackupObj(o);
        fmDeleteFileSpec(f);
        return t;
    }
    static int status(int, void*, void*) { return RC_CONTINUE; }
};

TEST_F(IncrBench, IncrementalAgainstTheBareWalkAndTarThroughSocat)
{
    const long files = envOr("ZQ_INCR_BENCH_FILES", 100000), bytes = envOr("ZQ_INCR_BENCH_BYTES", 5000);
    const long rounds = std::max(1L, envOr("ZQ_INCR_BENCH_ROUNDS", 3));
    const long dirs = files >= 1000 ? 100 : 10;
    std::string data(bytes, 'x');
    for (long i = 0; i < bytes; ++i) data[i] = char('a' + (i * 7 + i / 13) % 26);
    for (long d = 0; d < dirs; ++d) tree.mkdirs("/d" + std::to_string(d));
    for (long i = 0; i < files; ++i) {
        data[0] = char('a' + i % 26);
        tree.file("/d" + std::to_string(i % dirs) + "/f" + std::to_string(i), data);
    }
    // A program's option defaults, which the tests' zeroed record lacks.
    options(s)->maxTxnByteLimit = 2097152;
    const double mb = double(files) * bytes / 1e6;
    printf("tree: %ld files of %ld bytes in %ld directories (%.0f MB)\n", files, bytes, dirs, mb);

    // tar through socat to the loopback sink.
    double tarT;
    {
        Sink sink;
        const std::string cmd = "tar -b256 -cf - -C '" + tree.fs() + "' . | socat -b131072 -u - TCP:127.0.0.1:" + std::to_string(sink.port);
        double t0 = now();
        ASSERT_EQ(system(cmd.c_str()), 0);
        tarT = now() - t0;
    }
    const double first = incremental(BA_LIST_PER_DIR);
    printf("first incremental   %8.3f s  %7.1f MB/s   tar | socat %8.3f s  %7.1f MB/s   rate ratio %.2fx (goal >= 0.7)\n",
           first, mb / first, tarT, mb / tarT, tarT / first);

    // The unchanged incremental beside the walk, in turns, in both list
    // modes: on a shared machine one pair says little, the median of
    // several more.
    std::vector<double> ratios, wholeRatios;
    double walk = 0;
    long peakKB = 0;
    double whole = 0;
    for (long round = 0; round < rounds; ++round) {
        gWalked = 0;
        double t0 = now();
        nftw(tree.fs().c_str(), walkOne, 64, FTW_PHYS);
        walk = now() - t0;
        const double unchanged = incremental(BA_LIST_PER_DIR);
        ratios.push_back(unchanged / walk);
        printf("unchanged, helper off %8.3f s   lstat walk %8.3f s (%ld objects)   ratio %.2fx\n", unchanged, walk,
               gWalked, unchanged / walk);
        whole = incremental(BA_LIST_WHOLE, round == 0 ? &peakKB : nullptr);
        wholeRatios.push_back(whole / walk);
        printf("unchanged, whole file space %8.3f s   ratio %.2fx\n", whole, whole / walk);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(wholeRatios.begin(), wholeRatios.end());
    printf("unchanged, helper off: median ratio of %ld rounds %.2fx (goal <= 3)\n", rounds, ratios[ratios.size() / 2]);
    printf("unchanged, whole file space: median ratio of %ld rounds %.2fx\n", rounds,
           wholeRatios[wholeRatios.size() / 2]);
    printf("unchanged, whole file space   peak resident growth %ld KB = %.0f bytes per server object\n", peakKB,
           peakKB * 1024.0 / double(files + dirs));

    options(s)->NFStimeout = 5;
    setenv("ZQV_DIR", ZQ_BINARY_DIR "/helpers/", 1);
    const double helper = incremental(BA_LIST_PER_DIR);
    options(s)->NFStimeout = 0;
    printf("unchanged, helper on  %8.3f s   ratio to the walk %.2fx\n", helper, helper / walk);

    for (long i = 0; i < files; i += 100) {
        data[1] = 'Z';
        tree.file("/d" + std::to_string(i % dirs) + "/f" + std::to_string(i), data);
    }
    const double changed = incremental(BA_LIST_PER_DIR);
    printf("1 %% changed          %8.3f s   ratio to the walk %.2fx\n", changed, changed / walk);

    // The tree's folders removed on 32 threads: where the file system
    // discards the blocks of every file removed, one unlink after another
    // takes a quarter of an hour at 1,000,000 files.
    std::atomic<long> next{0};
    std::vector<std::thread> removers;
    for (int i = 0; i < 32; ++i)
        removers.emplace_back([&] {
            for (long d; (d = next++) < dirs;) {
                std::error_code ec;
                std::filesystem::remove_all(tree.fs() + "/d" + std::to_string(d), ec);
            }
        });
    for (std::thread& t : removers) t.join();
}

} // namespace
