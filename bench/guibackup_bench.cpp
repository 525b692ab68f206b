// A backup of a generated tree (100,000 files of about 1 KB in 100
// directories) through the graphical client's backup controller, headless,
// its fake progress window receiving (and answering, not keeping) every
// update, beside `zqvc incremental` of the same tree against the same
// loopback server, in the same run: each round starts both from an empty
// server, in turn, and the median of the rounds is printed with the ratio
// (goal <= 1.1).
// Sizes by environment: ZQ_GUIBACKUP_BENCH_FILES (100000),
// ZQ_GUIBACKUP_BENCH_BYTES (1000 per file), ZQ_GUIBACKUP_BENCH_ROUNDS (3).
#include "bench/ratio.h"
#include "gui/controllers/backupctl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/clienttree.h"
#include "gui/controllers/fake/fakeactivity.h"
#include "gui/controllers/fake/fakebackupwin.h"
#include "gui/controllers/fake/fakewindows.h"
#include "runtime/nlsinfo.h"
#include "tests/cli/zqvcrun.h"

#include <cstdlib>

namespace {

long envOr(const char* name, long def)
{
    const char* v = getenv(name);
    return v && *v ? atol(v) : def;
}

struct NoBox : DcgBaseController {};

struct GuiBackupBench : ZqvcServer {
    std::string tree;
    std::string password = std::string("-password=") + "secret1";
    void fresh()
    {
        startOver();
        startServer(scenarioConfig("maxtxnobjects = 1000\n"));
    }
    double viaZqvc()
    {
        fresh();
        double t = benchSeconds([&] {
            std::vector<std::string> args{"i", tree + "/", "-subdir=yes", password};
            ZqvcResult r = zqvc(args, "", 900, false);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
        });
        return t;
    }
    double viaController()
    {
        fresh();
        Sess_o* s = session(0);
        snprintf(options(s)->curVerifier, OPT_NAME_LEN, "secret1");
        options(s)->maxTxnByteLimit = 2097152;
        EXPECT_EQ(CheckSession(s, 1), 0);
        fakeReset();
        fakeProgressReset();
        NoBox app;
        double t;
        {
            DcgBackupController ctl(&app, nullptr, nullptr, s);
            ctl.cgListenToInforms(INF_BACKUP_START, nullptr);
            cgLink_t node = ctl.cgGetTree()->cgGetNodeFromDir(tree.c_str(), nullptr);
            EXPECT_NE(node, nullptr) << tree;
            if (!node) return 0;
            ctl.cgGetTree()->cgSetSelectionState(node, SEL_FULL, 1);
            DcgBaOptions o = fakeBackupOptions();
            o.choice = 0;   // incremental
            fakeSetBackupOptions(o);
            unsigned long before = fakeProgressCount();
            fakeProgressKeep(false);
            t = benchSeconds([&] { ctl.cgListenToInforms(INF_BACKUP_RUN, nullptr); });
            fakeProgressKeep(true);
            EXPECT_EQ(fakeCallsOf("msgAlertBoxNLS").size(), 1u);
            printf("  controller: %u objects sent, %lu window updates\n", ctl.cgGetStats()->cgGetStatus().sent,
                   fakeProgressCount() - before);
        }
        fakeReset();
        fakeProgressReset();
        end(s);
        return t;
    }
};

TEST_F(GuiBackupBench, TheControllerBesideZqvcIncremental)
{
    nlsInit();
    const long files = envOr("ZQ_GUIBACKUP_BENCH_FILES", 100000), bytes = envOr("ZQ_GUIBACKUP_BENCH_BYTES", 1000);
    const int rounds = int(std::max(1L, envOr("ZQ_GUIBACKUP_BENCH_ROUNDS", 3)));
    TempDir top;
    tree = top.file("tree");
    mkdir(tree.c_str(), 0755);
    std::string data(size_t(bytes), 'x');
    for (long d = 0; d < 100; ++d) mkdir((tree + "/d" + std::to_string(d)).c_str(), 0755);
    for (long i = 0; i < files; ++i) {
        data[0] = char('a' + i % 26);
        zqtWriteFile(tree + "/d" + std::to_string(i % 100) + "/f" + std::to_string(i), data);
    }
    printf("tree: %ld files of %ld bytes in 100 directories\n", files, bytes);
    startServer(scenarioConfig("maxtxnobjects = 1000\n"));
    benchRatios("backup of the tree", {{"zqvc incremental", [&] { return viaZqvc(); }},
                                       {"backup controller", [&] { return viaController(); }}},
                rounds);
}

}   // namespace
