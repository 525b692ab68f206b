// Ctrl-C (on a pseudo-terminal) and SIGTERM end zqvc at the command's next
// step: during a large backup, a restore and the wait to reconnect, the
// program is gone well before the command would have ended (within ten
// seconds, loose for loaded machines) with status 255 and message 11159,
// nothing is committed after the signal, and the terminal is as it was.
#include "tests/cli/zqvcrun.h"

#include <sys/stat.h>

namespace {

// A transaction the client commits, as the server journals it.
const std::string kCommit = " IN 19 EndTxn 6 000613a501";

struct Interrupt : ZqvcServer {
    std::string src;
    void SetUp() override
    {
        ZqvcServer::SetUp();
        src = work.file("src");
        mkdir(src.c_str(), 0755);
        for (int d = 0; d < 10; d++) {
            std::string dir = src + "/d" + std::to_string(d);
            mkdir(dir.c_str(), 0755);
            for (int f = 0; f < 100; f++) zqtWriteFile(dir + "/f" + std::to_string(f), "data " + std::to_string(f));
        }
    }
    // Transactions of five objects, each answered after 50 ms: a backup
    // of the tree lasts ten seconds and more.
    static std::string slowConfig()
    {
        return scenarioConfig("maxtxnobjects = 5\n") + "\n[faults]\ndelay = 50\n";
    }
    int commits() const { return zqvcCount(server.journal(), kCommit); }
    int events() const { return zqvcCount(server.journal(), "EventLog"); }
    // A number the harness reported; a missing one fails the comparison.
    static double num(const std::string& text) { return text.empty() ? 1e9 : std::stod(text); }
    // Waits, at most ms, until the predicate holds.
    template <class F> static bool waitFor(F ok, int ms = 20000)
    {
        for (int i = 0; i < ms / 10; i++) {
            if (ok()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ok();
    }
    // Sends sig to the run, then waits for its end: the result and the
    // seconds it took to end.
    std::pair<ZqvcResult, double> stop(pid_t pid, int sig)
    {
        auto at = std::chrono::steady_clock::now();
        kill(pid, sig);
        ZqvcResult r = zqvcWait(pid, 20);
        return {r, std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count()};
    }
    // The pseudo-terminal script: wait for text, count the commits so far,
    // press Ctrl-C.
    std::string ctrlC(const std::string& text)
    {
        return "{\"timeout\": 60, \"env\": " + ptyEnvironment() + ", \"steps\": [[\"expect\", " + jsonText(text) +
               "], [\"count\", \"before\", " + jsonText(server.journalPath()) + ", " + jsonText(kCommit) +
               "], [\"send\", \"\\u0003\"], [\"mark\", \"signal\"]]}";
    }
    std::map<std::string, std::string> onPty(const std::string& script, std::vector<std::string> args)
    {
        args.insert(args.begin(), cliProgram());
        args.push_back("-password=secret1");
        return runOnPty(script, args, work.path());
    }
};

} // namespace

TEST_F(Interrupt, SignalDuringALargeBackupAbortsItsTransaction)
{
    startServer(slowConfig());
    if (HasFatalFailure()) return;
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        int before = commits();
        pid_t pid = zqvcStart({"i", src + "/", "-subdir=yes"});
        ASSERT_TRUE(waitFor([&] { return commits() >= before + 3; })) << server.journal();
        int atSignal = commits(), eventsAtSignal = events();
        auto [r, seconds] = stop(pid, sig);
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_LT(seconds, 10.0);
        EXPECT_NE(r.err.find("QEL1159W"), std::string::npos) << r.err;
        // A commit already on its way is the one more the server may take.
        EXPECT_LE(commits(), atSignal + 1) << r.out;
        // The statistics so far are printed; nothing goes to the server after the signal.
        EXPECT_NE(r.out.find("Total number of objects backed up:"), std::string::npos) << r.out;
        EXPECT_EQ(events(), eventsAtSignal);
    }
}

TEST_F(Interrupt, CtrlCDuringABackupRestoresTheTerminal)
{
    startServer(slowConfig());
    if (HasFatalFailure()) return;
    auto r = onPty(ctrlC("Normal File-->"), {"i", src + "/", "-subdir=yes"});
    EXPECT_EQ(r["status"], "255") << r["screen"];
    EXPECT_NE(r["screen"].find("QEL1159W"), std::string::npos) << r["screen"];
    EXPECT_LT(num(r["mark.signal"]), 10.0) << r["screen"];
    EXPECT_EQ(r["stty.start"], r["stty.end"]);
    EXPECT_LE(commits(), num(r["count.before"]) + 1);
}

TEST_F(Interrupt, SignalDuringARestoreEndsItOnBothRoads)
{
    // Every verb of the server waits: the restores last several seconds.
    startServer(scenarioConfig() + "\n[faults]\ndelay = 5\n");
    if (HasFatalFailure()) return;
    ASSERT_EQ(zqvc({"i", src + "/", "-subdir=yes"}).status, 0);
    struct Road {
        const char* name;
        const char* option;
        int sig;
    } roads[] = {{"no-query", "-subdir=yes", SIGTERM}, {"classic", "-latest", SIGINT}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        std::string dest = work.file(std::string("out-") + road.name);
        pid_t pid = zqvcStart({"rest", src + "/*", dest + "/", "-subdir=yes", road.option});
        auto restored = [&] { return std::stoi(zqtCommandOutput("find '" + dest + "' -type f 2>/dev/null | wc -l")); };
        ASSERT_TRUE(waitFor([&] { return restored() >= 3; }, 60000));
        auto [r, seconds] = stop(pid, road.sig);
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_LT(seconds, 10.0);
        EXPECT_NE(r.err.find("QEL1159W"), std::string::npos) << r.err;
        EXPECT_LT(restored(), 1000);
    }
    // The interrupted no-query restore stays with the server, to be restarted.
    ZqvcResult q = zqvc({"q", "restore"});
    EXPECT_EQ(q.status, 0) << q.out << q.err;
    EXPECT_NE(q.out.find(src + "/*"), std::string::npos) << q.out;
}

TEST_F(Interrupt, CtrlCDuringARestoreRestoresTheTerminal)
{
    startServer(scenarioConfig() + "\n[faults]\ndelay = 5\n");
    if (HasFatalFailure()) return;
    ASSERT_EQ(zqvc({"i", src + "/", "-subdir=yes"}).status, 0);
    std::string dest = work.file("out");
    auto r = onPty(ctrlC("Restoring"), {"rest", src + "/*", dest + "/", "-subdir=yes"});
    EXPECT_EQ(r["status"], "255") << r["screen"];
    EXPECT_NE(r["screen"].find("QEL1159W"), std::string::npos) << r["screen"];
    EXPECT_LT(num(r["mark.signal"]), 10.0) << r["screen"];
    EXPECT_EQ(r["stty.start"], r["stty.end"]);
}

TEST_F(Interrupt, SignalDuringTheWaitToReconnectEndsTheWait)
{
    // Attempts every three seconds for two minutes.
    startServer(slowConfig(), "  COMMRESTARTDURATION 2\n  COMMRESTARTINTERVAL 3\n");
    if (HasFatalFailure()) return;
    pid_t pid = zqvcStart({"i", src + "/", "-subdir=yes"});
    ASSERT_TRUE(waitFor([&] { return commits() >= 6; })) << server.journal();
    server.stop();
    int atStop = commits();
    std::string out = work.file("stdout.txt");
    ASSERT_TRUE(waitFor([&] { return zqtReadFile(out).find("Reconnect attempt") != std::string::npos; }, 40000))
        << zqtReadFile(out);
    // Four seconds of waiting: one line for each attempt, not one a second.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    auto [r, seconds] = stop(pid, SIGTERM);
    EXPECT_EQ(r.status, 255) << r.out << r.err;
    EXPECT_LT(seconds, 10.0);
    EXPECT_NE(r.err.find("QEL1159W"), std::string::npos) << r.err;
    int lines = zqvcCount(r.out, "Reconnect attempt");
    EXPECT_GE(lines, 1) << r.out;
    EXPECT_LE(lines, 2) << r.out;
    EXPECT_EQ(commits(), atStop);
}

TEST_F(Interrupt, CtrlCDuringTheWaitToReconnectEndsTheWait)
{
    startServer(slowConfig(), "  COMMRESTARTDURATION 2\n  COMMRESTARTINTERVAL 1\n");
    if (HasFatalFailure()) return;
    // The server goes away while the backup runs; the program waits to reconnect.
    std::thread away([&] {
        waitFor([&] { return commits() >= 6; });
        server.stop();
    });
    std::string script = "{\"timeout\": 80, \"env\": " + ptyEnvironment() +
                         ", \"steps\": [[\"expect\", \"Reconnect attempt\"], [\"send\", \"\\u0003\"],"
                         " [\"mark\", \"signal\"]]}";
    auto r = onPty(script, {"i", src + "/", "-subdir=yes"});
    away.join();
    EXPECT_EQ(r["status"], "255") << r["screen"];
    EXPECT_NE(r["screen"].find("QEL1159W"), std::string::npos) << r["screen"];
    EXPECT_LT(num(r["mark.signal"]), 10.0) << r["screen"];
    EXPECT_EQ(r["stty.start"], r["stty.end"]);
}
