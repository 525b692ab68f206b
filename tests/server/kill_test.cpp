// A session killed in the middle of a transaction leaves the store as it
// was; the dump of the data directory shows it byte for byte.
#include "objverbs.h"
#include "servertest.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace tsc;

namespace {

// The pid a session's OPEN line names.
pid_t sessionPid(const std::string& journal, int session)
{
    std::string tag = "S" + std::to_string(session) + " OPEN session " + std::to_string(session) + " pid ";
    size_t at = journal.find(tag);
    return at == std::string::npos ? -1 : pid_t(atol(journal.c_str() + at + tag.size()));
}

bool gone(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        struct timespec t = {0, 10 * 1000 * 1000};
        nanosleep(&t, nullptr);
    }
    return false;
}

// The pids of processes with a descriptor on path.
std::vector<pid_t> holders(const std::string& path)
{
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* d = readdir(proc)) {
        pid_t pid = pid_t(atol(d->d_name));
        if (pid <= 0) continue;
        std::string fds = std::string("/proc/") + d->d_name + "/fd";
        DIR* fd = opendir(fds.c_str());
        if (!fd) continue;
        while (dirent* f = readdir(fd)) {
            char target[4096];
            ssize_t n = readlink((fds + "/" + f->d_name).c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, size_t(n)) == path) {
                out.push_back(pid);
                break;
            }
        }
        closedir(fd);
    }
    closedir(proc);
    return out;
}

// Waits at most 5 s until no process holds path: the ones that still do.
std::vector<pid_t> holdersLeft(const std::string& path)
{
    std::vector<pid_t> left = holders(path);
    for (int i = 0; i < 500 && !left.empty(); ++i) {
        struct timespec t = {0, 10 * 1000 * 1000};
        nanosleep(&t, nullptr);
        left = holders(path);
    }
    return left;
}

pid_t parentOf(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    char state;
    int ppid = -1;
    return sscanf(all.c_str() + close + 1, " %c %d", &state, &ppid) == 2 ? pid_t(ppid) : -1;
}

} // namespace

// Between sessions the server holds its catalogue open; whichever way the
// server ends, nothing of it keeps the catalogue open afterwards.
TEST(ServerEnd, NoProcessHoldsTheCatalogueOnceTheServerEnded)
{
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "SIGKILL" : "SIGTERM");
        LoopbackServer server;
        ASSERT_TRUE(server.start(kBaseConfig)) << server.error();
        const std::string catalogue = server.dataDir() + "/catalog.db";
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        ASSERT_NE(addFileSpace(c, "/home"), 0u);
        pid_t first = sessionPid(server.journal(), 1);
        ASSERT_GT(first, 0);
        pid_t srv = parentOf(first);
        ASSERT_GT(srv, 1);
        c.send(Out(20, 4).done());
        EXPECT_TRUE(c.closedByPeer());
        ASSERT_TRUE(gone(first));
        // Between sessions the catalogue stays open.
        EXPECT_FALSE(holders(catalogue).empty());
        if (killed) {
            ASSERT_EQ(kill(srv, SIGKILL), 0);
        }
        server.stop();
        EXPECT_EQ(holdersLeft(catalogue), std::vector<pid_t>{});
    }
}

// The holders of path once one that is not in known holds it too (at most 5 s).
std::vector<pid_t> newHolder(const std::string& path, const std::vector<pid_t>& known)
{
    std::vector<pid_t> now = holders(path);
    for (int i = 0; i < 500; ++i) {
        for (pid_t p : now)
            if (std::find(known.begin(), known.end(), p) == known.end()) return now;
        struct timespec t = {0, 10 * 1000 * 1000};
        nanosleep(&t, nullptr);
        now = holders(path);
    }
    return now;
}

// Each session is served by a process forked ahead of its connection, its
// catalogue open already; the sessions keep the numbers of their
// connections' order, also while one is still open.
TEST(ServerStart, EachSessionIsServedByAProcessReadyBeforeItsConnection)
{
    LoopbackServer server;
    ASSERT_TRUE(server.start(kBaseConfig)) << server.error();
    const std::string catalogue = server.dataDir() + "/catalog.db";
    std::vector<pid_t> ready = holders(catalogue);
    Client first, second;
    ASSERT_TRUE(first.connect(server.port()));
    ASSERT_TRUE(first.logon("ALPHA", "SECRET1"));
    const pid_t one = sessionPid(server.journal(), 1);
    ASSERT_GT(one, 0);
    EXPECT_NE(std::find(ready.begin(), ready.end(), one), ready.end()) << "session 1 was not ready before it";
    std::vector<pid_t> known = ready;
    known.push_back(one);
    ready = newHolder(catalogue, known);
    ASSERT_TRUE(second.connect(server.port()));
    ASSERT_TRUE(second.logon("ALPHA", "SECRET1"));
    const pid_t two = sessionPid(server.journal(), 2);
    ASSERT_GT(two, 0);
    EXPECT_NE(two, one);
    EXPECT_NE(std::find(ready.begin(), ready.end(), two), ready.end()) << "session 2 was not ready before it";
    EXPECT_EQ(parentOf(two), parentOf(one));
    for (Client* c : {&first, &second}) {
        c->send(Out(20, 4).done());
        EXPECT_TRUE(c->closedByPeer());
    }
    EXPECT_TRUE(gone(one));
    EXPECT_TRUE(gone(two));
    server.stop();
    EXPECT_EQ(holdersLeft(catalogue), std::vector<pid_t>{});
}

// The catalogue's log has begun (its header written) before the server
// takes its first session, fresh or started again on its data: the first
// session's first commit only adds to it.
TEST(ServerStart, TheCatalogueLogHasBegunBeforeTheFirstSession)
{
    LoopbackServer server;
    ASSERT_TRUE(server.start(kBaseConfig)) << server.error();
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "started again" : "fresh");
        if (again) {
            Client c;
            ASSERT_TRUE(c.connect(server.port()));
            ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
            ASSERT_NE(addFileSpace(c, "/home"), 0u);
            c.send(Out(20, 4).done());
            EXPECT_TRUE(c.closedByPeer());
            ASSERT_TRUE(server.restart()) << server.error();
        }
        struct stat st;
        ASSERT_EQ(stat((server.dataDir() + "/catalog.db-wal").c_str(), &st), 0);
        EXPECT_GT(st.st_size, 32) << "the log holds no page";
    }
    server.stop();
}

TEST_F(ServerTest, ASessionKilledInATransactionOfAHundredObjectsLeavesTheStoreAsBefore)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    uint32_t fsid = addFileSpace(c, "/home");
    ASSERT_NE(fsid, 0u);
    Obj o;
    o.fsid = fsid;
    uint8_t vote, reason;
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    for (int i = 0; i < 3; ++i) {
        o.ll = "before" + std::to_string(i);
        ASSERT_TRUE(sendInsert(c, backIns(o, 5000), pattern(5000, uint32_t(i))));
    }
    ASSERT_TRUE(endTxn(c, vote, reason));
    ASSERT_EQ(vote, 1);
    std::string before = dumpStore(server.dataDir());
    ASSERT_NE(before.find("name \"before2\""), std::string::npos) << before;

    // A second session: 100 objects, a new version of one kept object and a
    // delete among them; then it is killed before its EndTxn.
    Client k;
    ASSERT_TRUE(k.connect(server.port()));
    ASSERT_TRUE(k.logon("ALPHA", "SECRET1"));
    ASSERT_TRUE(k.send(Out(18, 4).done()));
    o.ll = "before0";
    ASSERT_TRUE(k.send(backDel(o)));
    for (int i = 0; i < 100; ++i) {
        o.ll = i == 50 ? "before1" : "lost" + std::to_string(i);
        ASSERT_TRUE(sendInsert(k, backIns(o, 20000), pattern(20000, uint32_t(100 + i))));
    }
    // A Ping answered inside the transaction: the server has read every verb.
    ASSERT_TRUE(k.send(Out(24, 4).done()));
    Verb pong;
    ASSERT_TRUE(k.recv(pong));
    ASSERT_EQ(pong.code, 24u);
    pid_t pid = sessionPid(server.journal(), 2);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(gone(pid));
    EXPECT_TRUE(k.closedByPeer());

    EXPECT_EQ(dumpStore(server.dataDir()), before);
    // The next session works: it stores, finds and reads back.
    Client n;
    ASSERT_TRUE(n.connect(server.port()));
    ASSERT_TRUE(n.logon("ALPHA", "SECRET1"));
    ASSERT_TRUE(n.send(Out(18, 4).done()));
    o.ll = "after";
    ASSERT_TRUE(sendInsert(n, backIns(o, 3), bytes("new")));
    ASSERT_TRUE(endTxn(n, vote, reason));
    ASSERT_EQ(vote, 1);
    BackQuery q;
    q.fsid = fsid;
    QueryResult r = n.query(backQry(q));
    ASSERT_EQ(r.replies.size(), 4u);
    std::vector<uint64_t> ids;
    for (const auto& v : r.replies) ids.push_back(parseFound(v).id);
    Retrieval got = retrieve(n, objRtrv(11, ids));
    ASSERT_EQ(got.objects.size(), 4u);
    EXPECT_EQ(text(got.objects[0].data), "new");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got.objects[size_t(i) + 1].data, pattern(5000, uint32_t(i)));
    // A restart clears the data the killed session left in flight: its pack
    // file goes, the two committed ones stay.
    EXPECT_EQ(dataFiles(), 3);
    ASSERT_TRUE(server.restart());
    EXPECT_NE(dumpStore(server.dataDir()).find("name \"after\""), std::string::npos);
    EXPECT_EQ(dataFiles(), 2);
}
