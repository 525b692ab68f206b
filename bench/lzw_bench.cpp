// The LZW coder and expander against the ncompress package's compress and
// uncompress on the same inputs (a text corpus, random data, zeros), timed
// side by side in each iteration. Counter "ratio" is the median over the
// iterations of our time over the reference time: at most 1 is the goal in
// both directions. The reference runs as a process reading and writing
// files in a temporary folder, so its time includes start-up and file I/O
// (a few ms against several MB).
#include "fileaccess/lzw.h"
#include "runtime/retcodes.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes corpus(int kind)
{
    constexpr size_t n = 8u << 20;
    std::mt19937 rng(42);
    Bytes b;
    b.reserve(n);
    if (kind == 0) {
        static const char* words[] = {"the", "backup", "of", "file", "space", "server", "and",
                                      "restore", "object", "node", "policy", "data", "directory",
                                      "management", "class", "volume", "archive", "copy", "group"};
        while (b.size() < n) {
            const char* w = words[rng() % (sizeof words / sizeof *words)];
            b.insert(b.end(), w, w + strlen(w));
            b.push_back(rng() % 9 == 0 ? '\n' : ' ');
            if (rng() % 50 == 0) {
                std::string num = std::to_string(rng() % 100000);
                b.insert(b.end(), num.begin(), num.end());
            }
        }
        b.resize(n);
    } else if (kind == 1) {
        b.resize(n / 2);
        for (auto& c : b) c = uint8_t(rng());
    } else {
        b.assign(n, 0);
    }
    return b;
}

// The engine's way: 32 KB reads, 32 KB verb buffers. The output is only
// summed, as the reference writes to /dev/null.
uint64_t compress(cmObject* c, const Bytes& in, Bytes* keep = nullptr)
{
    constexpr long IN = 32764, OUT = 32764;
    Bytes buf(OUT);
    uint64_t sum = 0;
    c->cmInit(c, 12);
    long pos = 0;
    for (;;) {
        long chunk = std::min(IN, long(in.size()) - pos);
        long len;
        int status;
        int rc = c->cmData(c, chunk ? in.data() + pos : nullptr, chunk, buf.data(), OUT, &len, &status);
        if (rc != RC_OK) break;
        if (status == CM_STATUS_OUTPUT_FULL) {
            sum += uint64_t(len) + buf[0];
            if (keep) keep->insert(keep->end(), buf.begin(), buf.begin() + len);
        } else if (status == CM_STATUS_NEED_INPUT) {
            pos += chunk;
        }
    }
    return sum;
}

uint64_t expand(cmObject* x, const Bytes& in)
{
    constexpr long IN = 32764, OUT = 32768;
    Bytes buf(OUT);
    uint64_t sum = 0;
    x->cmInit(x, 16);
    long pos = 0;
    for (;;) {
        long chunk = std::min(IN, long(in.size()) - pos);
        long len;
        int status;
        int rc = x->cmData(x, chunk ? in.data() + pos : nullptr, chunk, buf.data(), OUT, &len, &status);
        if (rc != RC_OK) break;
        if (status == CM_STATUS_OUTPUT_FULL) sum += uint64_t(len) + buf[0];
        else if (status == CM_STATUS_NEED_INPUT) pos += chunk;
    }
    return sum;
}

void writeFile(const std::string& path, const Bytes& b)
{
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void run(benchmark::State& state, bool expanding)
{
    int kind = int(state.range(0));
    Bytes data = corpus(kind);
    char dir[] = "/tmp/lzwbenchXXXXXX";
    if (!mkdtemp(dir)) { state.SkipWithError("no temporary folder"); return; }
    std::string in = std::string(dir) + "/in", z = in + ".Z";
    writeFile(in, data);
    std::string refCompress = "/usr/bin/compress -f -b 12 -c < " + in + " > " + z;
    std::string refExpand = "/usr/bin/uncompress.real -c < " + z + " > /dev/null";
    if (system(refCompress.c_str()) < 0) { state.SkipWithError("compress did not run"); return; }
    cmObject* c = cmNewCompression();
    cmObject* x = cmNewExpansion();
    Bytes packed;
    compress(c, data, &packed);
    double ours = 0, ref = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (expanding) benchmark::DoNotOptimize(expand(x, packed));
        else benchmark::DoNotOptimize(compress(c, data));
        auto t1 = Clock::now();
        if (system((expanding ? refExpand : refCompress).c_str()) != 0) state.SkipWithError("reference failed");
        auto t2 = Clock::now();
        ours += seconds(t0, t1);
        ref += seconds(t1, t2);
        ratios.push_back(seconds(t0, t1) / seconds(t1, t2));
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ours_ms"] = 1000 * ours / state.iterations();
    state.counters["ref_ms"] = 1000 * ref / state.iterations();
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.SetLabel(kind == 0 ? "text 8 MB" : kind == 1 ? "random 4 MB" : "zeros 8 MB");
    cmDeleteCompression(c);
    cmDeleteExpansion(x);
    unlink(in.c_str());
    unlink(z.c_str());
    rmdir(dir);
}

void BM_LzwCompressVsCompress(benchmark::State& state) { run(state, false); }
void BM_LzwExpandVsUncompress(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_LzwCompressVsCompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(BM_LzwExpandVsUncompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(11);
