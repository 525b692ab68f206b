// The test server's state across restarts, its command line and its stop.
#include "servertest.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <sys/wait.h>

using namespace tsc;

namespace {

// Runs the server program with args; its exit status (-1 when it did not
// exit) and what it printed.
int runServer(const std::string& args, std::string& out)
{
    // The arguments go to the shell as they are, so callers quote paths themselves. popen reads
    // only standard output, hence the redirection that brings in error messages too. Use this only
    // for runs that end by themselves, as the loop below reads until the output is closed.
    std::string cmd = std::string(ZQ_TESTSERVER_PATH) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // pclose waits for the program and returns a wait status, not an exit code. WEXITSTATUS has a
    // meaning only when WIFEXITED holds.
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(ServerTest, StateIsStillThereAfterARestart)
{
    startWith(kBaseConfig);
    uint32_t fsid = 0;
    {
        // Makes four changes to be looked for after the restart: a file space, a rule for BETA, a
        // new password and a registered node. The block closes both connections before the server
        // goes down.
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        uint8_t vote, reason;
        ASSERT_TRUE(c.change({fsAdd(c, "/srv", "EXT4", {1, 2, 3}, '/', 3, 10, 20)}, vote, reason));
        ASSERT_EQ(vote, 1);
        QueryResult q = c.query(fsQry(c, "ALPHA", {0x18}));
        ASSERT_EQ(q.replies.size(), 1u);
        fsid = be32(q.replies[0].bytes, 8);
        ASSERT_TRUE(c.change({Out(193, 25).b(4, 10).v(5, bytes("BETA")).v(9, Bytes{0x18}).l(13, fsid)
                                  .v(17, Bytes{'/', 0x18}).v(21, Bytes{0x18}).done()}, vote, reason));
        ASSERT_EQ(vote, 1);
        ASSERT_TRUE(c.change({verUpd(c, "SECRET1", "AFTER1")}, vote, reason));
        ASSERT_EQ(vote, 1);
        Client r;
        ASSERT_TRUE(r.connect(server.port()));
        ASSERT_TRUE(r.identify());
        ASSERT_EQ(r.signOn("ROOKIE", 2).result, 0);
        ASSERT_TRUE(r.change({openReg(r, "ROOK", "desk 4")}, vote, reason));
        ASSERT_EQ(vote, 1);
    }
    std::string dir = server.dataDir();
    ASSERT_TRUE(server.restart());
    EXPECT_EQ(server.dataDir(), dir);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "AFTER1"));       // the changed password, not the configured one
    QueryResult q = c.query(fsQry(c, "ALPHA", {0x18}));
    ASSERT_EQ(q.replies.size(), 1u);
    // The id must survive, not just the name, because the rule checked below refers to the file
    // space by its id.
    EXPECT_EQ(be32(q.replies[0].bytes, 8), fsid);
    EXPECT_EQ(text(field(q.replies[0].bytes, 53, 4)), "/srv");
    QueryResult rules = c.query(Out(4, 4).done());
    ASSERT_EQ(rules.replies.size(), 1u);
    EXPECT_EQ(be32(rules.replies[0].bytes, 17), fsid);
    Client r;
    ASSERT_TRUE(r.connect(server.port()));
    EXPECT_TRUE(r.logon("ROOKIE", "ROOK"));
    // BETA's expiry was configured, and it is still expired.
    Client b;
    ASSERT_TRUE(b.connect(server.port()));
    ASSERT_TRUE(b.identify());
    EXPECT_EQ(b.signOn("BETA").result, 2);
}

TEST_F(ServerTest, SigtermStopsCleanlyAndAnExistingDataDirectoryIsKept)
{
    startWith(kBaseConfig);
    std::string dir = server.dataDir();
    EXPECT_GT(server.port(), 0);
    // A session left open does not hold up the stop.
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    {
        // A client that goes without SignOff is noted once it has gone.
        Client gone;
        ASSERT_TRUE(gone.connect(server.port()));
        ASSERT_TRUE(gone.identify());
    }
    // The server notices the closed connection in its own time and no answer marks that moment, so
    // the test waits for the line. It is S2 because c was the first connection. This has to come
    // before the stop, after which no one would write it.
    EXPECT_TRUE(server.waitJournal("S2 CLOSE peer closed the connection"));
    server.stop();
    EXPECT_EQ(server.exitStatus(), 0);
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_TRUE(journalHas("S0 STOP SIGTERM"));

    LoopbackServer second;
    // The first server has stopped by now, so the second has the directory to itself.
    ASSERT_TRUE(second.start(kBaseConfig, dir)) << second.error();
    EXPECT_EQ(second.dataDir(), dir);
    Client d;
    ASSERT_TRUE(d.connect(second.port()));
    EXPECT_TRUE(d.logon("ALPHA", "SECRET1"));
}

TEST_F(ServerTest, BadConfigurationIsReportedWithItsLine)
{
    struct Case { const char* config; const char* message; };
    // Each message is only a fragment, searched for in the whole output, so the wording around it
    // may change.
    const Case cases[] = {
        {"[server]\nnosuchkey = 1\n", "line 2: unknown key \"nosuchkey\" in [server]"},
        {"[node A]\n", "needs a password"},
        {"[server]\ncodepage = 23\n", "code page is 21 or 22"},
        {"[faults]\nbadmagic = NoSuchVerb\n", "unknown verb"},
        {"[class P C]\nnumber = 1\n", "class C of unknown policy P"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.config);
        // mkstemp writes the final name over the X characters, so this must be a writable array,
        // made afresh in each pass.
        char path[] = "/tmp/zqcfg.XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, k.config, strlen(k.config)), ssize_t(strlen(k.config)));
        close(fd);
        std::string out;
        int status = runServer(std::string("--config ") + path + " --data /tmp/zqcfgdata.unused --port 0", out);
        unlink(path);
        // Status 2 means the server refused to run, here as well as for the old catalogue layouts
        // below.
        EXPECT_EQ(status, 2);
        EXPECT_NE(out.find(k.message), std::string::npos) << out;
    }
}

TEST_F(ServerTest, ACatalogueOfAnEarlierLayoutIsRefusedWithAMessage)
{
    startWith(kBaseConfig);
    // The catalogue is changed from outside, so the server must not have it open.
    server.stop();
    std::string db = server.dataDir() + "/catalog.db";
    // 1: a data file per object; 2: ids drawn by SQLite.
    for (const char* layout : {"1", "2"}) {
        SCOPED_TRACE(layout);
        // The Python program stands in double quotes for the shell, so its own double quotes are
        // escaped twice, once for C++ and once for the shell. The database path is passed as an
        // argument instead of being pasted into the program. Without the commit the update would
        // be lost when Python exits.
        std::string mark = "python3 -c \"import sqlite3, sys; c = sqlite3.connect(sys.argv[1]);"
                           " c.execute(\\\"UPDATE meta SET value = '" + std::string(layout) + "' WHERE key = 'schema'\\\");"
                           " c.commit()\" '" + db + "'";
        ASSERT_EQ(system(mark.c_str()), 0);
        std::string out;
        EXPECT_EQ(runServer("--dump '" + server.dataDir() + "'", out), 2);
        EXPECT_NE(out.find("of another layout"), std::string::npos) << out;
    }
}
