// Building and sorting the local tree of a directory of 100,000 files,
// beside `find DIR -printf '%P\n' | LC_ALL=C sort` run in the same rounds;
// prints both and their ratio (goal: within 3 times the reference).
#include "bench/ratio.h"
#include "gui/controllers/clienttree.h"
#include "gui/controllers/sortnode.h"
#include "jur/psinit.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kFiles = 100'000;

std::string makeDirectory()
{
    char tmpl[] = "/tmp/zqlocaltree.XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    std::string dir = tmpl;
    for (int i = 0; i < kFiles; i++) {
        // Names out of order, so that both sides have sorting to do.
        std::string p = dir + "/f" + std::to_string((i * 7919L) % kFiles);
        int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
    }
    return dir;
}

// A fresh tree down to the directory (untimed: the folders above it are
// read too, and hold whatever the machine holds), then timed: the
// directory's files read into the tree, sorted by size (ties by name) and
// back by name, and the tree freed.
double treeRun(const std::string& dir)
{
    auto* t = new DcgClientFileSystemTree(FUNC_BACKUP);
    t->cgInsChild(nullptr, t->cgCreateMachineNode("machine", SEL_NONE));
    cgLink_t node = t->cgGetNodeFromDir(dir.c_str(), nullptr);
    if (!node) {
        fprintf(stderr, "the directory %s was not found\n", dir.c_str());
        delete t;
        return 0;
    }
    return benchSeconds([&] {
        if (t->cgLoadNode(node, 0, 0) != RC_OK) fprintf(stderr, "the directory %s was not read\n", dir.c_str());
        DSortNodeClass s;
        SortBaseMode bySize{0, SORT_SIZE}, byName{0, SORT_NAME};
        s.Sort(t, &bySize, t->cgGetPet(node), 0);
        s.Sort(t, &byName, t->cgGetPet(node), 0);
        delete t;
    });
}

double findRun(const std::string& dir)
{
    std::string cmd = "find '" + dir + "' -printf '%P\\n' | LC_ALL=C sort > /dev/null";
    return benchSeconds([&] {
        if (system(cmd.c_str()) != 0) fprintf(stderr, "the reference failed\n");
    });
}

void BM_LocalTreeOf100000Files(benchmark::State& state)
{
    char prog[] = "localtree_bench";
    char* argv[] = {prog, nullptr};
    psInitialization(argv);
    nlsInit();
    std::string dir = makeDirectory();
    for (auto _ : state) {
        benchRatios("local tree of 100000 files",
                    {{"find | sort", [&] { return findRun(dir); }}, {"tree and sort", [&] { return treeRun(dir); }}},
                    5);
    }
    system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_LocalTreeOf100000Files)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
