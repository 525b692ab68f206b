// The backup drivers end to end through the transaction list against the
// loopback server, checked in the server's store (its dump) and journal:
// a fixture tree of every kind of object stored by a first incremental,
// nothing sent by a second, exactly the changes by a third; incremental by
// date; a selective backup of a deep file with its parents first; an
// archive of a link; an archive with delete-files.
#include "session/cutxn.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "tests/engine/bkfixture.h"
#include "tests/support/faulttable.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/time.h>

namespace {

// The server's store, read through its own dump.
struct StoreObject {
    std::string repo, name, state;
    int type = 0;
    std::string attributes;
};

std::string field(const std::string& line, const std::string& key)
{
    size_t p = line.find(" " + key + " ");
    if (p == std::string::npos) return "";
    p += key.size() + 2;
    if (line[p] == '"') {
        size_t e = p + 1;
        while (e < line.size() && line[e] != '"') e += line[e] == '\\' ? 2 : 1;
        return line.substr(p + 1, e - p - 1);
    }
    return line.substr(p, line.find(' ', p) - p);
}

// A name as the dump writes it: bytes outside printable ASCII, quotes and
// backslashes as \xNN.
std::string dumped(const std::string& raw)
{
    std::string s;
    for (unsigned char c : raw) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') s += char(c);
        else {
            char b[8];
            snprintf(b, sizeof b, "\\x%02x", c);
            s += b;
        }
    }
    return s;
}

struct EndToEnd : BackupFixture {
    std::vector<std::string> committed;   // names, in the order of their commits
    std::vector<std::string> existedAtSend;   // objects of kind 25 present when sent
    int (*onCommit)(EndToEnd*, const TxnBlock*) = nullptr;
    std::function<void(const TxnBlock*)> beforeSend;
    std::function<void()> onDataVerb;
    std::function<void(const TxnBlock*)> onFailed;

    static int status(int code, void* record, void* data)
    {
        EndToEnd* t = static_cast<EndToEnd*>(data);
        t->statusCodes.push_back(code);
        if (code == TL_STATUS_SENDING && t->beforeSend) t->beforeSend(static_cast<TxnBlock*>(record));
        if (code == TL_STATUS_FAILED && t->onFailed) t->onFailed(static_cast<TxnBlock*>(record));
        if (code == TL_STATUS_THROUGHPUT && t->onDataVerb && static_cast<tlThroughput*>(record)->kind == TL_TP_DATA_VERB)
            t->onDataVerb();
        if (code == TL_STATUS_COMMITTED) {
            const TxnBlock* b = static_cast<TxnBlock*>(record);
            t->committed.push_back(bkName(b->spec));
            if (t->onCommit) t->onCommit(t, b);
        }
        return RC_CONTINUE;
    }
    std::vector<StoreObject> store()
    {
        std::string out;
        EXPECT_TRUE(server.dump(&out)) << out;
        std::vector<StoreObject> objs;
        size_t at = 0;
        while (at < out.size()) {
            size_t e = out.find('\n', at);
            std::string line = out.substr(at, e - at);
            at = e == std::string::npos ? out.size() : e + 1;
            if (line.rfind("OBJECT ", 0) != 0) continue;
            StoreObject o;
            o.repo = line.find(" archive ") != std::string::npos ? "archive" : "backup";
            o.name = field(line, "path") + field(line, "name");
            o.state = field(line, "state");
            o.type = atoi(field(line, "type").c_str());
            o.attributes = field(line, "attributes");
            objs.push_back(o);
        }
        return objs;
    }
    std::set<std::string> active()
    {
        std::set<std::string> s;
        for (const StoreObject& o : store())
            if (o.repo == "backup" && o.state == "1") s.insert(o.name);
        return s;
    }
    // Every object below the file space as find lists it, in the dump's form.
    std::set<std::string> localObjects()
    {
        std::set<std::string> s;
        FILE* p = popen(("cd '" + tree.fs() + "' && find . -mindepth 1 -print0").c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        for (size_t at = 0; at < out.size();) {
            size_t e = out.find('\0', at);
            s.insert(dumped(out.substr(at + 1, e - at - 1)));
            at = e + 1;
        }
        return s;
    }
    size_t verbs(const std::string& name) { return zqtCount(server.journal(), " " + name + " "); }
    int run(int operation, fileSpec_t* f, const nfDate* date = nullptr, int deleteFiles = 0,
            const char* description = nullptr, int subdir = 1, int wildcards = 1)
    {
        BackupObj* o = baNewBackupObj(s, status, this);
        EXPECT_NE(o, nullptr);
        if (!o) return -1;
        baSpec b;
        baInitDefaultSpec(&b, f, operation);
        b.subdir = subdir;
        b.wildcards = wildcards;
        b.wholeFS = f->hl == nullptr || f->hl[0] == '\0';
        b.deleteFiles = deleteFiles;
        b.description = description;
        int rc = operation == BA_OP_INCR             ? baIncremental(o, &b)
                 : operation == BA_OP_INCR_BY_DATE ? baPartIncremental(o, &b, date)
                                                   : baSelective(o, &b);
        baDeleteBackupObj(o);
        fmDeleteFileSpec(f);
        return rc;
    }
    void buildTree()
    {
        tree.mkdirs("/docs");
        tree.file("/docs/a.txt", "alpha\n");
        tree.file("/docs/b.txt", std::string(70000, 'b'));
        tree.file("/empty", "");
        tree.file("/sparse", "head");
        ASSERT_EQ(truncate(tree.at("/sparse").c_str(), 4 << 20), 0);
        tree.link("docs/a.txt", "/link");
        tree.file("/hard1", "shared");
        tree.hardlink("/hard1", "/hard2");
        tree.fifo("/fifo");
        std::string deep;
        for (int i = 1; i <= 12; ++i) deep += "/d" + std::to_string(i);
        tree.mkdirs("/deep" + deep);
        tree.file("/deep" + deep + "/leaf.txt", "leaf");
        tree.mkdirs("/with blank");
        tree.file("/with blank/f x", "blank");
        tree.mkdirs("/caf\xc3\xa9");
        tree.file("/caf\xc3\xa9/\xff\xfe.bin", "bytes");
        tree.mkdirs("/sub/s2");
        tree.file("/sub/s1", "1");
        tree.file("/sub/s2/s3", "3");
    }
};

TEST_F(EndToEnd, ThreeIncrementalsStoreEverythingThenNothingThenExactlyTheChanges)
{
    buildTree();
    ASSERT_EQ(run(BA_OP_INCR, operand()), 0);
    EXPECT_EQ(active(), localObjects());
    const size_t ins1 = verbs("BackIns");
    EXPECT_EQ(ins1, localObjects().size());

    // Nothing changed: no data, no update, no expiry.
    const size_t upd1 = verbs("BackUpd"), del1 = verbs("BackDel"), data1 = verbs("Data");
    ASSERT_EQ(run(BA_OP_INCR, operand()), 0);
    EXPECT_EQ(verbs("BackIns"), ins1);
    EXPECT_EQ(verbs("Data"), data1);
    EXPECT_EQ(verbs("BackUpd"), upd1);
    EXPECT_EQ(verbs("BackDel"), del1);

    tree.file("/docs/a.txt", "alpha, edited\n");
    ASSERT_EQ(chown(tree.at("/docs/b.txt").c_str(), 4321, 4321), 0);
    ASSERT_EQ(chmod(tree.at("/empty").c_str(), 0600), 0);
    ASSERT_EQ(unlink(tree.at("/with blank/f x").c_str()), 0);
    ASSERT_EQ(system(("rm -rf '" + tree.at("/sub") + "'").c_str()), 0);
    tree.file("/new.txt", "new");
    ASSERT_EQ(run(BA_OP_INCR, operand()), 0);
    EXPECT_EQ(verbs("BackIns") - ins1, 2u);    // the edited and the new file
    EXPECT_EQ(verbs("BackUpd") - upd1, 2u);    // the owner and the mode change
    EXPECT_EQ(verbs("BackDel") - del1, 5u);    // the file, and the subtree with its directory
    EXPECT_EQ(active(), localObjects());
    std::map<std::string, int> versions;
    for (const StoreObject& o : store()) ++versions[o.name];
    EXPECT_EQ(versions["/docs/a.txt"], 2);
    EXPECT_EQ(versions["/docs/b.txt"], 1);
    for (const char* gone : {"/with blank/f x", "/sub", "/sub/s1", "/sub/s2", "/sub/s2/s3"})
        EXPECT_EQ(active().count(gone), 0u) << gone;

    // The updated attributes took: a fourth run finds nothing to do.
    const size_t ins3 = verbs("BackIns"), upd3 = verbs("BackUpd"), del3 = verbs("BackDel");
    ASSERT_EQ(run(BA_OP_INCR, operand()), 0);
    EXPECT_EQ(verbs("BackIns"), ins3);
    EXPECT_EQ(verbs("BackUpd"), upd3);
    EXPECT_EQ(verbs("BackDel"), del3);
}

// Below a directory the server's versions come per directory, each asked
// for while the one before is compared; whatever the compare sends between
// (a ping every 500 objects, a changed file, a subtree to expire) waits for
// those answers, and every directory's versions land in their own place.
TEST_F(EndToEnd, AQueryAskedAheadLeavesTheSessionInStepAndEachDirectoryItsOwnVersions)
{
    tree.mkdirs("/top/a/b");
    tree.mkdirs("/top/a/c/deeper");
    tree.mkdirs("/top/d");
    for (int i = 0; i < 1200; ++i) tree.file("/top/a/f" + std::to_string(1000 + i), "x");
    for (const char* f : {"/top/a/b/one", "/top/a/c/two", "/top/a/c/deeper/three", "/top/d/four", "/top/five"})
        tree.file(f, f);
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    EXPECT_EQ(active(), localObjects());
    const size_t ins1 = verbs("BackIns"), queries1 = verbs("BackQry"), pings1 = verbs("Ping");

    // Nothing changed: nothing sent, the pings of 1,200 objects still made.
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    EXPECT_EQ(verbs("BackIns"), ins1);
    EXPECT_EQ(verbs("BackUpd") + verbs("BackDel"), 0u);
    EXPECT_GE(verbs("Ping") - pings1, 2u);
    const size_t queries2 = verbs("BackQry") - queries1;

    // A change in every directory, the one in /top/a past its first ping.
    tree.file("/top/a/f2150", "edited");
    tree.file("/top/a/b/new", "new");
    ASSERT_EQ(system(("rm -rf '" + tree.at("/top/a/c") + "'").c_str()), 0);
    tree.file("/top/d/four", "four, edited");
    tree.file("/top/six", "six");
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    EXPECT_EQ(verbs("BackIns") - ins1, 4u);   // two edited, two new
    EXPECT_EQ(verbs("BackDel"), 4u);          // c with its subtree
    EXPECT_EQ(active(), localObjects());

    // And a run after it finds nothing, asking what the unchanged run asked less the gone subtree.
    const size_t ins3 = verbs("BackIns"), queries3 = verbs("BackQry");
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    EXPECT_EQ(verbs("BackIns"), ins3);
    EXPECT_EQ(verbs("BackDel"), 4u);
    EXPECT_EQ(verbs("BackQry") - queries3, queries2 - 2);
    EXPECT_EQ(server.journal().find("FAULT"), std::string::npos) << server.journal();
}

// Directories p0 to p5 below /top, each with files and a subdirectory s
// of files; p0/s holds enough for a ping. Small directories, so that the
// walk foresees several and asks for their versions before it gets there.
struct AskedAhead : EndToEnd {
    std::vector<std::string> failedNames;
    std::vector<int>         failedCodes;

    void SetUp() override
    {
        EndToEnd::SetUp();
        for (int p = 0; p < 6; ++p) {
            const std::string d = "/top/p" + std::to_string(p);
            tree.mkdirs(d + "/s");
            for (int i = 0; i < 5; ++i) tree.file(d + "/f" + std::to_string(i), d);
            for (int i = 0; i < (p ? 5 : 700); ++i) tree.file(d + "/s/g" + std::to_string(i), d + "/s");
        }
    }
    void watchFailures()
    {
        onFailed = [this](const TxnBlock* b) {
            failedNames.push_back(bkName(b->spec));
            failedCodes.push_back(b->rc);
        };
    }
    // A change of one file in every directory, a subtree gone, a file new.
    size_t changeEverywhere(const std::vector<int>& dirs)
    {
        size_t changed = 0;
        for (int p : dirs) {
            const std::string d = "/top/p" + std::to_string(p);
            tree.file(d + "/f1", "edited");
            tree.file(d + "/s/g3", "edited");
            changed += 2;
        }
        return changed;
    }
};

// Each directory's versions come from its own query, asked for before the
// walk gets there, while the sends and the expiry between (each with
// several queries out) wait for their answers: exactly the changes go.
TEST_F(AskedAhead, EveryDirectoryHasItsOwnVersionsAroundTheSendsAndExpiries)
{
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    EXPECT_EQ(active(), localObjects());
    const size_t ins1 = verbs("BackIns"), queries1 = verbs("BackQry");
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    EXPECT_EQ(verbs("BackIns"), ins1);
    EXPECT_EQ(verbs("BackUpd") + verbs("BackDel"), 0u);
    // The files of each of the 13 directories asked for once, beside the
    // three queries of the operand and the directories below it.
    const size_t queries2 = verbs("BackQry") - queries1;
    EXPECT_EQ(queries2, 13u + 3u);

    const size_t changed = changeEverywhere({0, 1, 2, 3, 4, 5});
    ASSERT_EQ(system(("rm -rf '" + tree.at("/top/p3/s") + "'").c_str()), 0);
    tree.file("/top/p5/new", "new");
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    // The edits less p3/s/g3, gone with its folder, and the new file.
    EXPECT_EQ(verbs("BackIns") - ins1, changed);
    EXPECT_EQ(verbs("BackDel"), 6u);                       // p3/s and its five files
    EXPECT_EQ(active(), localObjects());

    // Each directory is asked for once: the unchanged run's queries less the gone one.
    const size_t ins3 = verbs("BackIns"), queries3 = verbs("BackQry");
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    EXPECT_EQ(verbs("BackIns"), ins3);
    EXPECT_EQ(verbs("BackDel"), 6u);
    EXPECT_EQ(verbs("BackQry") - queries3, queries2 - 1);
    EXPECT_EQ(server.journal().find("FAULT"), std::string::npos) << server.journal();
}

// A directory the walk asked for but cannot read is passed by: its answers
// are read and dropped with the later queries out, its subtree is left as
// the server holds it, and every directory after it still compares with
// its own versions.
TEST_F(AskedAhead, ADirectoryThatCannotBeReadIsPassedByWithTheQueriesAfterItInStep)
{
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    const std::set<std::string> before = active();
    const size_t ins1 = verbs("BackIns");
    // Nothing changed before it: the queries after it are still out there.
    const size_t changed = changeEverywhere({2, 3, 4, 5});
    tree.file("/top/p1/f1", "edited, unseen");
    watchFailures();
    {
        ZqtFaultTable faults({{ZqtCall::Open, "/top/p1", 1, EACCES, 0}});
        ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    }
    EXPECT_EQ(failedCodes, (std::vector<int>{RC_ACCESS_DENIED})) << ::testing::PrintToString(failedNames);
    EXPECT_EQ(verbs("BackIns") - ins1, changed);
    EXPECT_EQ(verbs("BackDel"), 0u);
    EXPECT_EQ(active(), before);
    EXPECT_EQ(server.journal().find("FAULT"), std::string::npos) << server.journal();

    // Readable again, the one change there goes, and nothing else.
    const size_t ins2 = verbs("BackIns");
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    EXPECT_EQ(verbs("BackIns") - ins2, 1u);
    EXPECT_EQ(active(), localObjects());
}

// The connection lost at the first keep-alive ping of a run: at its send,
// or at its answer (the ping sent, the answer never had).
int (*gRealSend)(Sess_o*, uint8_t*) = nullptr;
int (*gRealRecv)(Sess_o*, uint8_t*) = nullptr;
bool gCutPing = false;
void cutConnection(Sess_o* s)
{
    gCutPing = false;
    shutdown(s->sessGetCommt(s)->sk.fd, SHUT_RDWR);
}
int cutAtPingSend(Sess_o* s, uint8_t* verb)
{
    if (!gCutPing || verbGetCode(verb) != VB_Ping) return gRealSend(s, verb);
    cutConnection(s);
    return RC_TCPIP_FAILURE;
}
int cutAtPingAnswer(Sess_o* s, uint8_t* buf)
{
    int rc = gRealRecv(s, buf);
    if (rc != RC_OK || !gCutPing || verbGetCode(buf) != VB_Ping) return rc;
    cutConnection(s);
    return RC_TCPIP_FAILURE;
}

// Wherever the ping finds the connection gone, behind queries asked ahead
// or with none out, the run reconnects once and goes on: each change sent
// once, the server's versions those of the disk.
TEST_F(AskedAhead, AConnectionLostAtAPingIsReopenedAndTheRunGoesOn)
{
    ASSERT_EQ(run(BA_OP_INCR, operand("/top")), 0);
    watchFailures();
    options(s)->commRestartDuration = 1;
    options(s)->commRestartInterval = 0;
    gRealSend = s->sessSendVerb;
    gRealRecv = s->sessRecvVerb;
    // Where the ping goes: after the queries out are answered, when the
    // compare of p0/s next uses the session; behind them, when it does not
    // before the walk asks further; by itself, with no query out.
    enum Where { AfterAnswers, BehindQueries, Alone };
    struct Case {
        const char* what;
        Where       where;
        bool        atAnswer;
    } const cases[] = {
        {"send, after the answers", AfterAnswers, false},   {"answer, after the answers", AfterAnswers, true},
        {"send, behind the queries", BehindQueries, false}, {"answer, behind the queries", BehindQueries, true},
        {"send, nothing out", Alone, false},                {"answer, nothing out", Alone, true},
    };
    int edit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing is sent before the ping with queries out (a send would
        // have them answered first); changes after it.
        const std::string n = std::to_string(++edit);
        const std::vector<std::string> edited =
            c.where == AfterAnswers    ? std::vector<std::string>{"/top/p0/s/g6" + n, "/top/p4/f" + n}
            : c.where == BehindQueries ? std::vector<std::string>{"/top/p4/f" + n, "/top/p5/s/g" + n}
                                       : std::vector<std::string>{"/top/p0/s/g1" + n, "/top/p0/s/g6" + n};
        const char* under = c.where == Alone ? "/top/p0/s" : "/top";
        for (const std::string& f : edited) tree.file(f, "edited " + n);
        const size_t ins = verbs("BackIns");
        const uint32_t reconnects = s->sessGetUint32(s, SI_RECONNECTS);
        s->sessSendVerb = c.atAnswer ? gRealSend : cutAtPingSend;
        s->sessRecvVerb = c.atAnswer ? cutAtPingAnswer : gRealRecv;
        gCutPing = true;
        const int rc = run(BA_OP_INCR, operand(under));
        s->sessSendVerb = gRealSend;
        s->sessRecvVerb = gRealRecv;
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(failedNames, std::vector<std::string>{}) << ::testing::PrintToString(failedCodes);
        EXPECT_FALSE(gCutPing) << "no ping sent";
        EXPECT_EQ(s->sessGetUint32(s, SI_RECONNECTS), reconnects + 1);
        EXPECT_EQ(verbs("BackIns") - ins, edited.size());
        EXPECT_EQ(active(), localObjects());
        // Nothing left undone: a run after it sends nothing.
        const size_t ins2 = verbs("BackIns");
        EXPECT_EQ(run(BA_OP_INCR, operand("/top")), 0);
        EXPECT_EQ(verbs("BackIns"), ins2);
        EXPECT_EQ(verbs("BackUpd") + verbs("BackDel"), 0u);
    }
}

TEST_F(EndToEnd, ByDateSendsOnlyWhatChangedAfterTheDate)
{
    tree.file("/old", "o");
    tree.file("/new", "n");
    struct timeval past[2] = {{1577836800, 0}, {1577836800, 0}};   // 2020
    ASSERT_EQ(utimes(tree.at("/old").c_str(), past), 0);
    ASSERT_EQ(utimes(tree.fs().c_str(), past), 0);
    nfDate date;
    struct tm tm{};
    tm.tm_year = 123;   // 2023
    tm.tm_mday = 1;
    dateConvert(&tm, &date);
    ASSERT_EQ(run(BA_OP_INCR_BY_DATE, operand(), &date), 0);
    EXPECT_EQ(active(), (std::set<std::string>{"/new"}));
}

TEST_F(EndToEnd, SelectiveBackupOfADeepFileSendsItsParentsFirst)
{
    tree.mkdirs("/a/b/c");
    tree.file("/a/b/c/f", "deep");
    ASSERT_EQ(run(BA_OP_SELECTIVE, operand("/a/b/c", "/f"), nullptr, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(committed, (std::vector<std::string>{"/a", "/a/b", "/a/b/c", "/a/b/c/f"}));
    EXPECT_EQ(active(), (std::set<std::string>{"/a", "/a/b", "/a/b/c", "/a/b/c/f"}));
}

TEST_F(EndToEnd, AnArchiveOfALinkStoresTheLink)
{
    tree.file("/target", "t");
    tree.link("target", "/ln");
    ASSERT_EQ(run(BA_OP_ARCHIVE, operand("", "/ln"), nullptr, 0, "links", 0, 0), 0);
    size_t archived = 0;
    for (const StoreObject& o : store())
        if (o.repo == "archive") {
            ++archived;
            EXPECT_EQ(o.name, "/ln");
        }
    EXPECT_EQ(archived, 1u);
    EXPECT_EQ(access(tree.at("/ln").c_str(), F_OK), 0);   // kept without delete-files
}

// Archive copies under dynamic serialization: a file that changes while
// it is sent is committed all the same.
struct DynamicArchive : EndToEnd {
    std::string config() override
    {
        std::string c = scenarioConfig();
        const std::string group = "[archive STANDARD MC_DEF]\n";
        c.insert(c.find(group) + group.size(), "serialization = 4\n");
        return c;
    }
};

// With delete-files the local file goes only once its copy is committed,
// and stays when it changed while it was sent.
TEST_F(DynamicArchive, AnArchiveWithDeleteFilesDeletesOnlyAfterTheCommitAndOnlyUnchangedFiles)
{
    tree.file("/keep", std::string(300000, 'k'));   // several data verbs
    tree.file("/go", "stays the same");
    onCommit = [](EndToEnd*, const TxnBlock* b) {
        baDeleteArchived(b);
        return 0;
    };
    std::string sending;
    beforeSend = [&](const TxnBlock* b) {
        sending = bkName(b->spec);
        if (access(tree.at(sending).c_str(), F_OK) == 0) existedAtSend.push_back(sending);
    };
    bool changed = false;
    onDataVerb = [&] {
        if (sending != "/keep" || changed) return;
        changed = true;
        tree.file("/keep", "changed while it was being sent");
    };
    ASSERT_EQ(run(BA_OP_ARCHIVE, operand("", "/*"), nullptr, 1, "cleanup", 0, 1), 0);
    EXPECT_TRUE(changed);
    std::sort(existedAtSend.begin(), existedAtSend.end());
    EXPECT_EQ(existedAtSend, (std::vector<std::string>{"/go", "/keep"}));
    // Both copies were committed; only the unchanged file went.
    std::sort(committed.begin(), committed.end());
    EXPECT_EQ(committed, (std::vector<std::string>{"/go", "/keep"}));
    EXPECT_NE(access(tree.at("/go").c_str(), F_OK), 0);
    EXPECT_EQ(access(tree.at("/keep").c_str(), F_OK), 0);
}

} // namespace

// The missing parents of an operand: their queries go out together where
// the transaction list takes them all, and the server sees the same verbs
// in the same order as when each is asked and queued in turn (a limit of
// two objects: the first two go to the server before the third is queued).
struct ParentsAsked : EndToEnd, testing::WithParamInterface<std::pair<int, std::string>> {
    std::string config() override
    {
        return scenarioConfig("maxtxnobjects = " + std::to_string(GetParam().first) + "\n");
    }
};

TEST_P(ParentsAsked, TheServerSeesThemAsOneAfterTheOther)
{
    const std::vector<std::string> parents = {"/pa", "/pa/pb", "/pa/pb/pc", "/pa/pb/pc/pd", "/pa/pb/pc/pd/pe"};
    tree.mkdirs(parents.back());
    tree.file(parents.back() + "/f", "x");
    const size_t from = server.journal().size();
    ASSERT_EQ(run(BA_OP_INCR, operand(parents.back(), "/*")), 0);
    // The verbs in, as letters, up to the last parent's query.
    std::istringstream lines(server.journal().substr(from));
    std::string line, seen;
    int queries = 0;
    while (queries < int(parents.size()) && std::getline(lines, line)) {
        if (line.find(" IN ") == std::string::npos) continue;
        if (line.find(" BackQry ") != std::string::npos) {
            seen += 'Q';
            ++queries;
        }
        if (line.find(" BackIns ") != std::string::npos) seen += 'I';
        if (line.find(" EndTxn ") != std::string::npos) seen += 'E';
    }
    EXPECT_EQ(seen, GetParam().second);
    for (const std::string& p : parents) EXPECT_EQ(active().count(p), 1u) << p;
}

INSTANTIATE_TEST_SUITE_P(Limits, ParentsAsked,
                         testing::Values(std::make_pair(256, std::string("QQQQQ")),
                                         std::make_pair(2, std::string("QQQIIEQQ"))));
