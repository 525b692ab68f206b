// Interleaved timing for the benchmarks that compare the client's code with
// a reference: each round runs every contender once, in turn, so that the
// machine's noise falls on all alike; the median of the rounds is kept and
// printed as a ratio to the reference.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct BenchContender {
    std::string name;
    std::function<double()> run;      // one timed run: seconds
};

inline double benchSeconds(const std::function<void()>& body)
{
    auto t0 = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The first contender is the reference; prints one line per other one.
inline void benchRatios(const std::string& title, std::vector<BenchContender> c, int rounds)
{
    std::vector<std::vector<double>> t(c.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < c.size(); ++i) t[i].push_back(c[i].run());
    std::vector<double> med;
    for (auto& v : t) {
        std::sort(v.begin(), v.end());
        med.push_back(v[v.size() / 2]);
    }
    for (size_t i = 1; i < c.size(); ++i)
        printf("%-34s %-18s %9.3f ms  %-16s %9.3f ms  ratio %5.2fx\n", title.c_str(), c[i].name.c_str(),
               med[i] * 1e3, c[0].name.c_str(), med[0] * 1e3, med[i] / med[0]);
    fflush(stdout);
}
