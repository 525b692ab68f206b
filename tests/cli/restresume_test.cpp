// Interrupted restores as zqvc runs them against the loopback server: a
// client killed in the middle on the no-query road (then RESTART RESTORE)
// and on the classic road (then the same restore again), a connection the
// server drops (the client reconnects by itself) and one it may not
// reconnect: each ends with the tree equal to its source, nothing of a
// file left under a temporary name, and no question about a file the
// restore wrote itself.
#include "tests/cli/zqvcrun.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

struct Entry {
    bool dir = false;
    std::string content;
    unsigned mode = 0;
    long mtime = 0;
    bool operator==(const Entry& o) const
    {
        return dir == o.dir && content == o.content && mode == o.mode && (dir || mtime == o.mtime);
    }
};

// Every object below root by its relative name; the names of restore
// temporaries found on the way go to temps.
std::map<std::string, Entry> treeOf(const std::string& root, std::vector<std::string>* temps = nullptr)
{
    std::map<std::string, Entry> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = e.path().string().substr(root.size());
        if (temps && rel.find(".zqrestore.") != std::string::npos) temps->push_back(rel);
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0) continue;
        Entry x;
        x.dir = S_ISDIR(st.st_mode);
        x.mode = st.st_mode & 07777;
        x.mtime = long(st.st_mtime);
        if (!x.dir) x.content = zqtReadFile(e.path().string());
        out[rel] = x;
    }
    return out;
}


// The first difference of two trees, or "".
std::string firstDifference(const std::map<std::string, Entry>& want, const std::map<std::string, Entry>& got)
{
    for (auto& [name, w] : want) {
        auto g = got.find(name);
        if (g == got.end()) return "missing " + name;
        if (!(g->second == w)) return "differs " + name;
    }
    for (auto& [name, g] : got)
        if (!want.count(name)) return "extra " + name;
    return "";
}

constexpr int kDirs = 5, kFiles = 5000;

struct RestResume : ZqvcServer {
    std::string src, dst, copy;   // copy: where the source lands below dst

    // The server with faults, and a tree of many small files backed up by
    // the first session: the restore is the server's second session.
    void begin(const std::string& faults, const std::string& sysExtra = "")
    {
        startServer(scenarioConfig("", faults), sysExtra);
        if (HasFatalFailure()) return;
        src = work.file("src");
        dst = work.file("dst");
        copy = dst + src.substr(work.path().size());
        zqvcMakeTree(src, kDirs, kFiles, [](int f) { return std::string(size_t(100 + f % 7), char('a' + f % 26)); });
        ZqvcResult b = zqvc({"sel", src + "/*", "-subdir=yes", "-quiet"}, "", 90);
        ASSERT_EQ(b.status, 0) << b.out << b.err;
    }
    // Starts the restore and kills it once the files below dst reach at
    // least the count (with settle, once their count then stays the same
    // for a second: the client waits on the server); the restore must not
    // have ended by itself by then.
    void killAt(std::vector<std::string> args, size_t count, bool settle = false)
    {
        pid_t pid = zqvcStart(std::move(args));
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        auto still = std::chrono::steady_clock::now();
        size_t last = 0;
        for (;;) {
            int st;
            ASSERT_EQ(waitpid(pid, &st, WNOHANG), 0) << "the restore ended before it was killed";
            ASSERT_LT(std::chrono::steady_clock::now(), until) << zqvcFilesBelow(dst) << " files";
            size_t n = zqvcFilesBelow(dst);
            if (n != last) still = std::chrono::steady_clock::now();
            last = n;
            if (n >= count && (!settle || std::chrono::steady_clock::now() - still > std::chrono::seconds(1))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        kill(pid, SIGKILL);
        ZqvcResult r = zqvcWait(pid, 10);
        ASSERT_EQ(r.status, -SIGKILL) << r.out << r.err;
        ASSERT_LT(zqvcFilesBelow(dst), size_t(kFiles));
    }
    // The classic road lists the files alone (their directories are made
    // on the way): every file equal, no temporary left.
    void expectCopyHoldsTheSourceFiles()
    {
        std::vector<std::string> temps;
        auto got = treeOf(copy, &temps);
        EXPECT_TRUE(temps.empty()) << temps.front();
        for (auto& [name, w] : treeOf(src))
            if (!w.dir) {
                ASSERT_TRUE(got.count(name)) << name;
                EXPECT_TRUE(got[name] == w) << name;
            }
    }
    void expectCopyEqualsSource()
    {
        std::vector<std::string> temps;
        auto got = treeOf(copy, &temps);
        EXPECT_TRUE(temps.empty()) << temps.front();
        EXPECT_EQ(firstDifference(treeOf(src), got), "");
    }
};

const std::string kAsked = "exists.";   // the file-exists question and its skip notice

} // namespace

// Killed while the objects stream (the server waits before object 1,500,
// so that the kill falls inside the restore), then resumed or run again.
TEST_F(RestResume, AKilledRestoreIsCompletedByRestartOrARerun)
{
    struct Road {
        const char* name;
        bool noQuery;
    } roads[] = {{"no-query", true}, {"classic", false}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        begin("\n[faults 2]\nstall = 1500 4000\n");
        if (HasFatalFailure()) return;
        // The whole directory takes the no-query road; a name pattern the classic one.
        std::vector<std::string> args = road.noQuery
                                            ? std::vector<std::string>{"restore", src + "/*", dst + "/", "-subdir=yes", "-replace=all"}
                                            : std::vector<std::string>{"restore", src + "/f*", dst + "/", "-subdir=yes", "-replace=all"};
        killAt(args, 300);
        if (HasFatalFailure()) return;
        ZqvcResult again = road.noQuery ? zqvc({"restart", "restore"}, "1\n", 90) : zqvc(args, "", 90);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ(zqvcCount(again.out, kAsked), 0) << again.out;
        EXPECT_NE(again.out.find("Total number of objects failed: 0"), std::string::npos) << again.out;
        if (road.noQuery) {
            expectCopyEqualsSource();
            ZqvcResult none = zqvc({"restart", "restore"});
            EXPECT_EQ(none.status, 121) << none.out << none.err;
        } else {
            expectCopyHoldsTheSourceFiles();
        }
        startOver();
    }
}

// Killed while the client waits on the server, everything it was sent
// written: the restart sends again from the client's last Confirm, and the
// files the killed run wrote are replaced without a question although the
// restore asks before replacing.
TEST_F(RestResume, FilesTheRestoreWroteAreReplacedWithoutAQuestion)
{
    begin("\n[faults 2]\nstall = 1500 60000\n");
    if (HasFatalFailure()) return;
    killAt({"restore", src + "/*", dst + "/", "-subdir=yes"}, 1400, true);
    if (HasFatalFailure()) return;
    ZqvcResult again = zqvc({"restart", "restore"}, "1\n", 90);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(zqvcCount(again.out, kAsked), 0) << again.out;
    expectCopyEqualsSource();
}

namespace {

struct DropCase {
    const char* name;
    bool noQuery;
    bool reconnects;
};

} // namespace

// The server drops the connection as object 1,200 of 2,002 begins (of the
// files on the classic road); the client reconnects or, with
// COMMRESTARTDURATION 0, fails at once. Neither asks about a file.
struct Dropped : RestResume {
    void run(const DropCase& c)
    {
        startServer(scenarioConfig("", "\n[faults 2]\ndropatobject = 1200\n"),
                    c.reconnects ? "  COMMRESTARTDURATION 2\n  COMMRESTARTINTERVAL 0\n" : "  COMMRESTARTDURATION 0\n");
        if (HasFatalFailure()) return;
        src = work.file("src");
        dst = work.file("dst");
        copy = dst + src.substr(work.path().size());
        zqvcMakeTree(src, 2, 2000, [](int f) { return std::string(size_t(50 + f % 300), char('a' + f % 26)); }, 0750);
        ZqvcResult b = zqvc({"sel", src + "/*", "-subdir=yes", "-quiet"}, "", 90);
        ASSERT_EQ(b.status, 0) << b.out << b.err;
        ZqvcResult r = zqvc({"restore", src + (c.noQuery ? "/*" : "/f*"), dst + "/", "-subdir=yes"}, "", 90);
        EXPECT_EQ(zqvcCount(r.out, kAsked), 0) << r.out;
        if (c.reconnects) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_NE(r.out.find("Reconnect attempt"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.out.find("Reconnect attempt"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("trying to reconnect"), std::string::npos) << r.out;
            EXPECT_LT(zqvcFilesBelow(dst), 2000u);
        }
        if (c.noQuery && !c.reconnects) {
            ZqvcResult resumed = zqvc({"restart", "restore"}, "1\n", 90);
            EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
            EXPECT_EQ(zqvcCount(resumed.out, kAsked), 0) << resumed.out;
        }
        if (c.noQuery) {
            expectCopyEqualsSource();
            ZqvcResult none = zqvc({"restart", "restore"});
            EXPECT_EQ(none.status, 121) << none.out << none.err;
        } else if (c.reconnects) {
            expectCopyHoldsTheSourceFiles();
        }
        startOver();
    }
};

// The client reconnects, the server resumes before its last Confirm (the
// classic road asks again for the batch), and the client skips what it
// has: the tree equals the source.
TEST_F(Dropped, TheRestoreReconnectsAndCompletesWithoutAQuestion)
{
    for (const DropCase& c : {DropCase{"no-query", true, true}, DropCase{"classic", false, true}}) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// Without reconnecting the restore fails at once on either road; the
// no-query one stays restartable and its restart completes the tree.
TEST_F(Dropped, WithoutReconnectingTheRestoreFailsAtOnce)
{
    for (const DropCase& c : {DropCase{"no-query", true, false}, DropCase{"classic", false, false}}) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}
