// The pattern matcher on many paths against a list of include-exclude
// patterns, the way a backup examines every object: the list top-down, the
// first match decides.
#include "runtime/nlsinfo.h"
#include "runtime/wildpat.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

// What the timed loop reads. The patterns are kept compiled, and cs has to be the set they were
// compiled with, since mxMatch is given it again.
struct Workload {
    mxCharSet                               cs{};
    std::vector<std::vector<unsigned char>> patterns;
    std::vector<std::string>                paths;
};

// The lambda runs on the first call only, so no building falls into the timed loop. The fixed seed
// gives the same patterns and paths on every run; adding or moving a draw from rng changes
// everything generated after it.
const Workload& workload()
{
    static Workload w = [] {
        Workload w;
        nlsInit();
        mxSetSpecialChars(MX_PLATFORM_LOCAL, &w.cs);
        std::mt19937 rng(107);
        const std::vector<std::string> words = {"home", "usr", "src", "lib", "build", "tmp", "ann",
                                                "bob", "data", "cache", "logs", "x86_64", "share"};
        const std::vector<std::string> exts = {".c", ".h", ".o", ".log", ".tmp", ".txt", ".so", ""};
        auto word = [&] { return words[rng() % words.size()]; };
        // 200 statements of the usual shapes: suffixes at any depth, trees under
        // a directory, runs and classes inside one level.
        std::vector<std::string> texts;
        for (int i = 0; i < 200; i++) {
            // The shapes take turns through the list: of 200 patterns the first two shapes get 34
            // each and the other four 33.
            switch (i % 6) {
            case 0: texts.push_back("*" + exts[rng() % exts.size()] + std::to_string(i)); break;
            case 1: texts.push_back("/" + word() + "/.../" + word() + "/*"); break;
            case 2: texts.push_back("/" + word() + "/*/" + word() + "/*.[ch]"); break;
            case 3: texts.push_back("/.../" + word() + "/core" + std::to_string(i)); break;
            // The modulus 7 leaves out the empty last extension, which would end the pattern in a
            // bare star.
            case 4: texts.push_back("/" + word() + "/" + word() + "*/.../*" + exts[rng() % 7]); break;
            // The question mark stands in place of the first letter, so "home" becomes "?ome".
            default: texts.push_back("/" + word() + "/?" + word().substr(1) + "/.../*~"); break;
            }
        }
        for (const auto& t : texts) {
            std::vector<unsigned char> code(2048);
            size_t used = 0;
            // A text that does not compile is left out, so the "patterns" counter shows how many
            // are really in the list. The code is cut to the length used.
            if (mxCompile(t.c_str(), code.data(), code.size(), &used, &w.cs) == 0) {
                code.resize(used);
                w.patterns.push_back(code);
            }
        }
        for (int i = 0; i < 100000; i++) {
            std::string p;
            // Two to eight directories, about a third of them with a number from 0 to 99 added, as
            // in "/home/lib42/f17.c".
            int depth = 2 + rng() % 7;
            for (int k = 0; k < depth; k++)
                p += "/" + word() + (rng() % 3 ? "" : std::to_string(rng() % 100));
            p += "/f" + std::to_string(i) + exts[rng() % exts.size()];
            w.paths.push_back(p);
        }
        return w;
    }();
    return w;
}

void BM_IncludeExcludeList(benchmark::State& state)
{
    const Workload& w = workload();
    long matched = 0, tried = 0;
    for (auto _ : state) {
        for (const auto& path : w.paths) {
            for (const auto& pat : w.patterns) {
                // Items are single match calls, not paths: a path decided by the third pattern
                // adds 3, one that matches nothing adds the whole list.
                tried++;
                if (mxMatch(pat.data(), path.c_str(), &w.cs)) {
                    matched++;
                    break;
                }
            }
        }
    }
    state.SetItemsProcessed(tried);
    state.counters["paths/s"] = benchmark::Counter((double)w.paths.size() * state.iterations(),
                                                   benchmark::Counter::kIsRate);
    // A path adds at most one match per iteration, so dividing by paths times iterations keeps
    // this within 100.
    state.counters["matched%"] = 100.0 * (double)matched /
                                 ((double)w.paths.size() * (double)state.iterations());
    state.counters["patterns"] = (double)w.patterns.size();
}
BENCHMARK(BM_IncludeExcludeList)->Unit(benchmark::kMillisecond);

}  // namespace
