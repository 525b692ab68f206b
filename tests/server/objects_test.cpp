// The object store through scripted sessions: inserts with data and their
// retrieval byte for byte, versions, the changing verbs and the strict
// transaction rules.
#include "objverbs.h"
#include "servertest.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <sqlite3.h>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tsc;

namespace {

class ObjectTest : public ServerTest {
protected:
    void startStore(const std::string& extra = "")
    {
        startWith(std::string(kBaseConfig) + extra);
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        fsid = addFileSpace(c, "/home");
        ASSERT_NE(fsid, 0u);
    }
    // One transaction of inserts, each with its data; the server's vote.
    uint8_t store(const std::vector<std::pair<Obj, Bytes>>& objects, uint8_t* reasonOut = nullptr)
    {
        uint8_t vote = 0, reason = 0;
        EXPECT_TRUE(c.send(Out(18, 4).done()));
        for (const auto& [o, data] : objects) EXPECT_TRUE(sendInsert(c, backIns(o, data.size()), data));
        EXPECT_TRUE(endTxn(c, vote, reason));
        if (reasonOut) *reasonOut = reason;
        return vote;
    }
    Obj obj(const std::string& hl, const std::string& ll)
    {
        Obj o;
        o.fsid = fsid;
        o.hl = hl;
        o.ll = ll;
        return o;
    }
    std::vector<Found> found(const BackQuery& q, uint8_t* vote = nullptr, uint8_t* reason = nullptr)
    {
        QueryResult r = c.query(backQry(q));
        EXPECT_TRUE(r.ended);
        if (vote) *vote = r.vote;
        if (reason) *reason = r.reason;
        std::vector<Found> out;
        for (const auto& v : r.replies) out.push_back(parseFound(v));
        return out;
    }
    BackQuery all(uint8_t state = 1)
    {
        BackQuery q;
        q.fsid = fsid;
        q.state = state;
        return q;
    }

    Client c;
    uint32_t fsid = 0;
};

} // namespace

TEST_F(ObjectTest, DataComesBackByteForByteFromEmptyToSeveralMegabytes)
{
    startStore();
    const size_t sizes[] = {0, 1, 32763, 32764, 32765, 100000, 3 * 1024 * 1024 + 7};
    std::vector<std::pair<Obj, Bytes>> objects;
    for (size_t i = 0; i < std::size(sizes); ++i)
        objects.push_back({obj("/d/", "f" + std::to_string(i)), pattern(sizes[i], uint32_t(i))});
    // The large one in extended data verbs, the others in plain ones.
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    for (size_t i = 0; i < objects.size(); ++i) {
        bool ext = sizes[i] > 1000000;
        ASSERT_TRUE(sendInsert(c, backIns(objects[i].first, sizes[i]), objects[i].second, ext ? 1000000 : 32764, ext));
    }
    uint8_t vote, reason;
    ASSERT_TRUE(endTxn(c, vote, reason));
    ASSERT_EQ(vote, 1);

    std::vector<Found> f = found(all());
    ASSERT_EQ(f.size(), objects.size());
    // The store holds the bytes as sent: the dump's digests of the data
    // files against OpenSSL's of what was sent.
    std::string dump = dumpStore(server.dataDir());
    for (const auto& [o, data] : objects) {
        std::string line = "name \"" + o.ll + "\"";
        size_t at = dump.find(line);
        ASSERT_NE(at, std::string::npos) << dump;
        std::string rest = dump.substr(at, dump.find('\n', at) - at);
        EXPECT_NE(rest.find("bytes " + std::to_string(data.size()) + " sha256 " + sha256(data)), std::string::npos) << rest;
    }
    std::vector<uint64_t> ids;
    for (const auto& x : f) ids.push_back(x.id);
    for (bool large : {true, false}) {
        Client r;
        r.largeBuffers = large;
        ASSERT_TRUE(r.connect(server.port()));
        ASSERT_TRUE(r.logon("ALPHA", "SECRET1"));
        Retrieval got = retrieve(r, objRtrv(11, ids));
        ASSERT_TRUE(got.ended);
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(got.vote, 1);
        ASSERT_EQ(got.objects.size(), ids.size());
        EXPECT_LE(got.largestVerb, large ? 1048576u : 32768u);
        for (size_t i = 0; i < ids.size(); ++i) {
            // Answers come in bytewise name order: f0, f1, ... f6.
            size_t k = size_t(f[i].ll[1] - '0');
            EXPECT_EQ(got.objects[i].id, ids[i]);
            EXPECT_EQ(got.objects[i].status, sizes[k] == 0 ? 5 : 0) << f[i].ll;
            EXPECT_EQ(sha256(got.objects[i].data), sha256(objects[k].second)) << f[i].ll;
        }
    }
}

TEST_F(ObjectTest, ANewVersionDeactivatesThePreviousOneAndPointInTimeFindsEither)
{
    // Sessions 1 to 3 run on clocks of their own: the first two insert,
    // the third queries.
    startStore("[faults 1]\ndate = 2024-01-01 10:00:00\n[faults 2]\ndate = 2024-02-01 10:00:00\n");
    Obj o = obj("/d/", "file");
    ASSERT_EQ(store({{o, bytes("first")}}), 1);
    c.close();
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    ASSERT_EQ(store({{o, bytes("second one")}}), 1);

    std::vector<Found> active = found(all(1));
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].state, 1);
    EXPECT_EQ(active[0].ins, wireDate(2024, 2, 1, 10));
    std::vector<Found> inactive = found(all(2));
    ASSERT_EQ(inactive.size(), 1u);
    EXPECT_EQ(inactive[0].state, 2);
    EXPECT_EQ(inactive[0].ins, wireDate(2024, 1, 1, 10));
    EXPECT_EQ(inactive[0].second, wireDate(2024, 2, 1, 10));
    EXPECT_EQ(found(all(255)).size(), 2u);

    struct Case { Bytes pit; int expect; };   // index 0: the old version, 1: the new one, -1: none
    const Case cases[] = {
        {wireDate(2023, 12, 31), -1},
        {wireDate(2024, 1, 1, 10), 0},
        {wireDate(2024, 1, 15), 0},
        {wireDate(2024, 2, 1, 9, 59, 59), 0},
        {wireDate(2024, 2, 1, 10), 1},
        {wireDate(2030, 1, 1), 1},
    };
    for (const auto& k : cases) {
        BackQuery q = all(1);
        q.date = k.pit;
        uint8_t vote, reason;
        std::vector<Found> f = found(q, &vote, &reason);
        if (k.expect < 0) {
            EXPECT_TRUE(f.empty());
            EXPECT_EQ(vote, 2);
            EXPECT_EQ(reason, 2);
            continue;
        }
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].id, k.expect ? active[0].id : inactive[0].id);
    }
    Retrieval got = retrieve(c, objRtrv(11, {inactive[0].id, active[0].id}));
    ASSERT_EQ(got.objects.size(), 2u);
    EXPECT_EQ(text(got.objects[0].data), "first");
    EXPECT_EQ(text(got.objects[1].data), "second one");
}

TEST_F(ObjectTest, DeleteUpdateRebindAndRenameChangeWhatTheyName)
{
    startStore();
    Obj a = obj("/d/", "a"), b = obj("/d/", "b");
    ASSERT_EQ(store({{a, bytes("A")}, {b, bytes("B")}}), 1);
    uint8_t vote, reason;

    Bytes attr(97, 0x06);
    attr[50] = 0x77;
    ASSERT_TRUE(c.change({backUpd(a, "MC_ARCH", attr)}, vote, reason));
    ASSERT_EQ(vote, 1);
    ASSERT_TRUE(c.change({backRebind(b, 7)}, vote, reason));
    ASSERT_EQ(vote, 1);
    std::vector<Found> f = found(all());
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].attr, attr);
    EXPECT_EQ(f[0].mc, 2u);            // MC_ARCH is class 2 of the policy set
    EXPECT_EQ(f[1].mc, 7u);

    ASSERT_TRUE(c.change({backRename(b, "/e/", "c")}, vote, reason));
    ASSERT_EQ(vote, 1);
    ASSERT_TRUE(c.change({backDel(a)}, vote, reason));
    ASSERT_EQ(vote, 1);
    f = found(all());
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].hl + f[0].ll, "/e/c");
    f = found(all(2));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].hl + f[0].ll, "/d/a");

    // What names nothing, or a taken name, aborts with its reason.
    struct Case { Bytes verb; uint8_t reason; };
    Obj c2 = obj("/e/", "c");
    const Case refused[] = {
        {backDel(a), 2},                         // no active version left
        {backUpd(obj("/x/", "y"), "", attr), 2},
        {backUpd(c2, "NOSUCH", {}), 2},
        {backRebind(obj("/x/", "y"), 3), 2},
        {backRename(obj("/x/", "y"), "/z/", "z"), 2},
        {backRename(c2, "/d/", "a"), 7},         // /d/a still has its inactive version
    };
    for (const auto& k : refused) {
        ASSERT_TRUE(c.change({k.verb}, vote, reason));
        EXPECT_EQ(vote, 2);
        EXPECT_EQ(reason, k.reason);
    }
    EXPECT_EQ(found(all()).size(), 1u);
}

TEST_F(ObjectTest, AnAbortedTransactionLeavesNothing)
{
    startStore("[faults 1]\nabort = 22\naborttxn = 5\n");
    Obj keep = obj("/d/", "keep");
    ASSERT_EQ(store({{keep, bytes("kept")}}), 1);     // transaction 3 of the session
    uint8_t reason;

    // The client's abort; data beyond the estimate; an unknown file space;
    // the server's chosen abort (transaction 5 of this session).
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(sendInsert(c, backIns(obj("/d/", "x1"), 3), bytes("abc")));
    uint8_t vote;
    ASSERT_TRUE(endTxn(c, vote, reason, 2));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 3);

    EXPECT_EQ(store({{obj("/d/", "x2"), bytes("xx")}}), 2);   // transaction 5: the switch
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(sendInsert(c, backIns(obj("/d/", "x3"), 4), bytes("12345")));
    ASSERT_TRUE(endTxn(c, vote, reason));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 13);
    Obj lost = obj("/d/", "x4");
    lost.fsid = 999;
    EXPECT_EQ(store({{obj("/d/", "x5"), bytes("5")}, {lost, bytes("4")}}, &reason), 2);
    EXPECT_EQ(reason, 2);
    // A new version of keep in an aborted transaction leaves the old one active.
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(sendInsert(c, backIns(keep, 3), bytes("new")));
    ASSERT_TRUE(c.send(backDel(obj("/none/", "z"))));
    ASSERT_TRUE(endTxn(c, vote, reason));
    EXPECT_EQ(vote, 2);
    // New names, more than go into the catalogue at once, then one into a
    // file space that is not there: none of them is left, nor written by
    // what comes next.
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    for (int i = 0; i < 45; ++i) ASSERT_TRUE(sendInsert(c, backIns(obj("/n/", "m" + std::to_string(i)), 1), bytes("m")));
    ASSERT_TRUE(sendInsert(c, backIns(lost, 1), bytes("4")));
    ASSERT_TRUE(endTxn(c, vote, reason));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 2);

    std::vector<Found> f = found(all(255));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].ll, "keep");
    EXPECT_EQ(f[0].state, 1);
    Retrieval got = retrieve(c, objRtrv(11, {f[0].id}));
    ASSERT_EQ(got.objects.size(), 1u);
    EXPECT_EQ(text(got.objects[0].data), "kept");
    // Only the committed transaction's data file is left.
    EXPECT_EQ(dataFiles(), 1);
    std::string dump = dumpStore(server.dataDir());
    size_t rows = 0;
    for (size_t at = dump.find("OBJECT"); at != std::string::npos; at = dump.find("\nOBJECT", at + 1)) ++rows;
    EXPECT_EQ(rows, 1u) << dump;
}

// A transaction of many objects is written to the catalogue while the
// rest of it comes: one insert into a file space that is not there, among
// the first, in the middle or among the last, aborts the whole
// transaction with its reason, is journalled once, and the next
// transaction of as many objects commits all of them.
TEST_F(ObjectTest, ARefusedChangeAnywhereInAManyObjectTransactionAbortsItAll)
{
    startStore();
    constexpr int kObjects = 100;
    Obj lost = obj("/lost/", "x");
    lost.fsid = 999;
    int txn = 0;
    for (int refusedAt : {3, 40, 97}) {
        SCOPED_TRACE("the refused insert at " + std::to_string(refusedAt));
        std::vector<std::pair<Obj, Bytes>> objects;
        for (int i = 0; i < kObjects; ++i)
            objects.push_back({i == refusedAt ? lost : obj("/t" + std::to_string(txn) + "/", "m" + std::to_string(i)),
                               bytes("d" + std::to_string(i))});
        uint8_t reason = 0;
        EXPECT_EQ(store(objects, &reason), 2);
        EXPECT_EQ(reason, 2);
        EXPECT_TRUE(found(all(255)).empty());
        ++txn;
    }
    const std::string journal = server.journal();
    size_t notes = 0;
    for (size_t at = journal.find("refused with reason 2"); at != std::string::npos;
         at = journal.find("refused with reason 2", at + 1))
        ++notes;
    EXPECT_EQ(notes, 3u) << journal;
    std::vector<std::pair<Obj, Bytes>> objects;
    for (int i = 0; i < kObjects; ++i) objects.push_back({obj("/ok/", "m" + std::to_string(i)), bytes("d" + std::to_string(i))});
    EXPECT_EQ(store(objects), 1);
    std::vector<Found> f = found(all(255));
    ASSERT_EQ(f.size(), size_t(kObjects));
    for (const Found& o : f) EXPECT_EQ(o.hl, "/ok/");
    Retrieval got = retrieve(c, objRtrv(11, {f[57].id}));
    ASSERT_EQ(got.objects.size(), 1u);
    EXPECT_EQ(text(got.objects[0].data), "d" + f[57].ll.substr(1));
}

// A row the catalogue itself refuses, in the middle of a run of rows,
// refuses the transaction: none of the run's rows before it, nor any other
// row of the transaction, is kept, and the next transaction commits.
TEST_F(ObjectTest, ARowTheCatalogueRefusesInARunLeavesNothingOfItsTransaction)
{
    startStore();
    c.close();
    server.stop();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((server.dataDir() + "/catalog.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const char* sql = "CREATE TRIGGER refuse BEFORE INSERT ON objects WHEN NEW.ll = CAST('bad' AS BLOB)"
                      " BEGIN SELECT RAISE(FAIL, 'refused here'); END;";
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    for (int refusedAt : {5, 45, 70}) {
        SCOPED_TRACE("the refused row at " + std::to_string(refusedAt));
        std::vector<std::pair<Obj, Bytes>> objects;
        for (int i = 0; i < 72; ++i) objects.push_back({obj("/r/", i == refusedAt ? "bad" : "m" + std::to_string(i)), bytes("r")});
        uint8_t reason = 0;
        EXPECT_EQ(store(objects, &reason), 2);
        EXPECT_EQ(reason, 9);
        EXPECT_TRUE(found(all(255)).empty());
    }
    EXPECT_TRUE(server.waitJournal("refused here"));
    std::vector<std::pair<Obj, Bytes>> objects;
    for (int i = 0; i < 72; ++i) objects.push_back({obj("/ok/", "m" + std::to_string(i)), bytes("ok")});
    EXPECT_EQ(store(objects), 1);
    EXPECT_EQ(found(all(255)).size(), 72u);
}

// The rows of a transaction go to the catalogue in runs of several: a
// transaction of any number of objects, whatever runs its rows fall into,
// stores each object once, under its own name, with its own data, its
// ids given one after the other.
TEST_F(ObjectTest, EveryObjectOfATransactionOfAnySizeIsStoredOnceWithItsData)
{
    startStore();
    for (int n : {1, 2, 3, 31, 32, 33, 63, 64, 95, 127}) {
        SCOPED_TRACE(std::to_string(n) + " objects");
        const std::string hl = "/n" + std::to_string(n) + "/";
        std::vector<std::pair<Obj, Bytes>> objects;
        for (int i = 0; i < n; ++i) objects.push_back({obj(hl, "m" + std::to_string(i)), bytes(hl + std::to_string(i))});
        ASSERT_EQ(store(objects), 1);
        BackQuery q = all(255);
        q.hl = bytes(hl);
        std::vector<Found> f = found(q);
        ASSERT_EQ(f.size(), size_t(n));
        std::vector<uint64_t> ids;
        std::map<uint64_t, std::string> nameOf;
        for (const Found& o : f) {
            ids.push_back(o.id);
            nameOf[o.id] = o.ll;
        }
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids.back() - ids.front(), uint64_t(n - 1)) << "the ids are not one after the other";
        EXPECT_EQ(nameOf.size(), size_t(n));
        Retrieval got = retrieve(c, objRtrv(11, ids));
        ASSERT_EQ(got.objects.size(), size_t(n));
        for (const Retrieved& r : got.objects)
            EXPECT_EQ(text(r.data), hl + nameOf[r.id].substr(1)) << "object " << r.id << " " << nameOf[r.id];
    }
}

// A transaction of many objects is written to the catalogue while it
// comes; whichever way it then ends without a commit, nothing of it stays.
TEST_F(ObjectTest, AManyObjectTransactionThatDoesNotCommitLeavesNothing)
{
    startStore();
    Obj keep = obj("/d/", "keep");
    ASSERT_EQ(store({{keep, bytes("kept")}}), 1);
    enum End { ClientAbort, QueryAfterChanges, DataOverEstimate, ConnectionLost };
    const struct { const char* what; End end; } cases[] = {
        {"the client votes abort", ClientAbort},
        {"a query comes after the changes", QueryAfterChanges},
        {"the last object's data exceeds its estimate", DataOverEstimate},
        {"the connection is lost", ConnectionLost},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(c.send(Out(18, 4).done()));
        for (int i = 0; i < 70; ++i) ASSERT_TRUE(sendInsert(c, backIns(obj("/n/", "m" + std::to_string(i)), 1), bytes("m")));
        ASSERT_TRUE(sendInsert(c, backIns(keep, 9), bytes("new")));
        uint8_t vote = 0, reason = 0;
        switch (k.end) {
        case ClientAbort:
            ASSERT_TRUE(endTxn(c, vote, reason, 2));
            EXPECT_EQ(vote, 2);
            break;
        case QueryAfterChanges: {
            ASSERT_TRUE(c.send(backQry(all())));
            Verb v;
            ASSERT_TRUE(c.recv(v));
            ASSERT_EQ(v.code, 19);   // the transaction's end, refused
            EXPECT_EQ(v.bytes[4], 2);
            break;
        }
        case DataOverEstimate:
            ASSERT_TRUE(sendInsert(c, backIns(obj("/n/", "last"), 1), bytes("toolong")));
            ASSERT_TRUE(endTxn(c, vote, reason));
            EXPECT_EQ(vote, 2);
            break;
        case ConnectionLost:
            c.close();
            ASSERT_TRUE(c.connect(server.port()));
            ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
            break;
        }
        std::vector<Found> f = found(all(255));
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].ll, "keep");
        EXPECT_EQ(f[0].state, 1);
    }
    // A lost session removes its pack files once it has seen the close,
    // which may be after the next session's query.
    for (int i = 0; i < 1000 && dataFiles() != 1; i++) usleep(10000);
    EXPECT_EQ(dataFiles(), 1);
}

// The data of small verbs reaches its file on a thread while the next
// verbs arrive: a write that fails there still aborts the transaction,
// which stores nothing. The server runs with a bound on its file sizes.
TEST_F(ObjectTest, ADataWriteThatFailsAbortsTheTransaction)
{
    struct rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit bound = old;
    bound.rlim_cur = 1 << 20;
    void (*oldXfsz)(int) = signal(SIGXFSZ, SIG_IGN);   // a write past the bound fails instead
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &bound), 0);
    startStore();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldXfsz);
    if (HasFatalFailure()) return;
    ASSERT_EQ(store({{obj("/d/", "small"), bytes("fits")}}), 1);
    uint8_t reason = 0;
    const Bytes big = pattern(3 << 20, 7);
    EXPECT_EQ(store({{obj("/d/", "big"), big}, {obj("/d/", "after"), bytes("a")}}, &reason), 2);
    EXPECT_EQ(reason, 9);
    EXPECT_TRUE(journalHas("cannot write "));
    std::vector<Found> f = found(all(255));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].ll, "small");
}

// Another session's commit waits for such a transaction to end, then goes.
TEST_F(ObjectTest, ASessionCommitsBesideAManyObjectTransactionOfAnother)
{
    startStore();
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(sendInsert(c, backIns(obj("/a/", "m" + std::to_string(i)), 1), bytes("a")));
    uint8_t otherVote = 0;
    std::thread other([&] {
        Client b;
        uint8_t reason = 0;
        if (!b.connect(server.port()) || !b.logon("ALPHA", "SECRET1")) return;
        EXPECT_TRUE(b.send(Out(18, 4).done()));
        EXPECT_TRUE(sendInsert(b, backIns(obj("/b/", "one"), 1), bytes("b")));
        EXPECT_TRUE(endTxn(b, otherVote, reason));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uint8_t vote = 0, reason = 0;
    ASSERT_TRUE(endTxn(c, vote, reason));
    other.join();
    EXPECT_EQ(vote, 1);
    EXPECT_EQ(otherVote, 1);
    EXPECT_EQ(found(all()).size(), 41u);
}

TEST_F(ObjectTest, InsertsAmongOtherChangesOfOneTransactionApplyInTheirOrder)
{
    startStore();
    auto name = [](int i) { return "n" + std::to_string(i); };
    auto data = [](int i) { return pattern(size_t(50 + i), uint32_t(i)); };
    Bytes attr(97, 0x06);
    attr[10] = 0x55;
    // 70 new names, a delete and an update of two of them, a new version of
    // the deleted one, 30 more names.
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    for (int i = 0; i < 70; ++i) ASSERT_TRUE(sendInsert(c, backIns(obj("/d/", name(i)), 200), data(i)));
    ASSERT_TRUE(c.send(backDel(obj("/d/", name(5)))));
    ASSERT_TRUE(c.send(backUpd(obj("/d/", name(40)), "", attr)));
    ASSERT_TRUE(sendInsert(c, backIns(obj("/d/", name(5)), 200), bytes("again")));
    for (int i = 70; i < 100; ++i) ASSERT_TRUE(sendInsert(c, backIns(obj("/d/", name(i)), 200), data(i)));
    uint8_t vote, reason;
    ASSERT_TRUE(endTxn(c, vote, reason));
    ASSERT_EQ(vote, 1) << "reason " << int(reason);

    std::map<std::string, Found> active;
    for (const Found& f : found(all(1))) active[f.ll] = f;
    ASSERT_EQ(active.size(), 100u);
    std::vector<Found> inactive = found(all(2));
    ASSERT_EQ(inactive.size(), 1u);
    EXPECT_EQ(inactive[0].ll, name(5));
    EXPECT_EQ(active[name(40)].attr, attr);
    EXPECT_EQ(active[name(41)].attr, Bytes(97, 0x06));
    // Ids follow the order of the inserts; the new version of n5 comes between n69 and n70.
    for (int i = 1; i < 100; ++i)
        if (i != 5 && i != 6) {
            EXPECT_LT(active[name(i - 1)].id, active[name(i)].id) << i;
        }
    EXPECT_LT(inactive[0].id, active[name(6)].id);
    EXPECT_LT(active[name(69)].id, active[name(5)].id);
    EXPECT_LT(active[name(5)].id, active[name(70)].id);

    const int sample[] = {0, 31, 32, 33, 63, 64, 69, 70, 99};
    std::vector<uint64_t> ids = {inactive[0].id, active[name(5)].id};
    for (int i : sample) ids.push_back(active[name(i)].id);
    Retrieval got = retrieve(c, objRtrv(11, ids));
    ASSERT_EQ(got.objects.size(), ids.size());
    EXPECT_EQ(got.objects[0].data, data(5));
    EXPECT_EQ(text(got.objects[1].data), "again");
    for (size_t k = 0; k < std::size(sample); ++k) EXPECT_EQ(got.objects[k + 2].data, data(sample[k])) << sample[k];
}

TEST_F(ObjectTest, AFileSpaceGoneSinceItWasFoundRefusesTheInsert)
{
    startStore();
    ASSERT_EQ(store({{obj("/d/", "a"), bytes("a")}}), 1);
    uint8_t vote, reason;
    // Another session deletes the file space between two transactions.
    Client other;
    ASSERT_TRUE(other.connect(server.port()));
    ASSERT_TRUE(other.logon("ALPHA", "SECRET1"));
    ASSERT_TRUE(other.change({Out(178, 9).l(4, fsid).b(8, 1).done()}, vote, reason));
    ASSERT_EQ(vote, 1);
    EXPECT_EQ(store({{obj("/d/", "b"), bytes("b")}}, &reason), 2);
    EXPECT_EQ(reason, 2);

    // A file space added and stored into by a transaction that is refused.
    const uint32_t next = fsid + 1;          // the id the next file space gets
    Obj o = obj("/d/", "c"), lost = obj("/d/", "x");
    o.fsid = next;
    lost.fsid = 999;
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(c.send(fsAdd(c, "/new", "EXT4", {}, '/', 0, 0, 0)));
    ASSERT_TRUE(sendInsert(c, backIns(o, 1), bytes("c")));
    ASSERT_TRUE(sendInsert(c, backIns(lost, 1), bytes("x")));
    ASSERT_TRUE(endTxn(c, vote, reason));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(store({{o, bytes("c")}}, &reason), 2);
    EXPECT_EQ(reason, 2);
    EXPECT_EQ(addFileSpace(c, "/new"), next);
}

TEST_F(ObjectTest, TheCatalogueLogStaysBoundedOverALongSession)
{
    startStore();
    // The rows hold more than 23 MB of attributes, which all pass through
    // the log; it is copied back into the database as it goes (within
    // about 16 MB and a transaction), not only when the session ends.
    const std::string log = server.dataDir() + "/catalog.db-wal";
    off_t largest = 0;
    Bytes attr(1500, 0x06);
    for (int t = 0; t < 60; ++t) {
        ASSERT_TRUE(c.send(Out(18, 4).done()));
        for (int i = 0; i < 256; ++i) {
            Obj o = obj("/dir" + std::to_string(t) + "/", "file" + std::to_string(i));
            o.attr = attr;
            ASSERT_TRUE(c.send(backIns(o, 0)));
        }
        uint8_t vote, reason;
        ASSERT_TRUE(endTxn(c, vote, reason));
        ASSERT_EQ(vote, 1) << "reason " << int(reason);
        struct stat st = {};
        if (stat(log.c_str(), &st) == 0) largest = std::max(largest, st.st_size);
    }
    EXPECT_LT(largest, 20 << 20);
}

TEST_F(ObjectTest, DataWithoutAnInsertEndsTheSession)
{
    startStore();
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(c.send(dataVerb(bytes("stray"))));
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_TRUE(server.waitJournal("FAULT sequence: Data without an insert"));
}

// An insert whose names are not split as the layout wants ends the session
// and keeps nothing: a path that would later go out empty, a path without
// its delimiter, a name that still begins with it or is empty. Other
// types travel unsplit but still need a path. The file space's root is a
// directory with neither.
TEST_F(ObjectTest, AnInsertWithoutAPathOrNotSplitIsRefused)
{
    struct Case { uint8_t type; const char *hl, *ll; bool refused; } cases[] = {
        {1, "", "f", true}, {1, "/d", "/f", true}, {2, "/d", "f", true}, {1, "/d/", "/f", true},
        {255, "/d/", "", true}, {4, "", "x", true}, {4, "/d", "/x", false}, {1, "/d/", "f", false},
        {2, "", "", false}, {1, "", "", true},
    };
    startStore();
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.hl) + " " + k.ll);
        Client s = session();
        Obj o;
        o.fsid = fsid;
        o.type = k.type;
        o.hl = k.hl;
        o.ll = k.ll;
        ASSERT_TRUE(s.send(Out(18, 4).done()));
        ASSERT_TRUE(s.send(backIns(o, 0)));
        if (k.refused) {
            EXPECT_TRUE(s.closedByPeer());
            EXPECT_TRUE(server.waitJournal("has no path or is not split"));
        } else {
            uint8_t vote = 0, reason = 0;
            EXPECT_TRUE(endTxn(s, vote, reason));
            EXPECT_EQ(vote, 1);
        }
    }
    BackQuery q;
    q.fsid = fsid;
    q.type = 0;
    QueryResult r = c.query(backQry(q));
    ASSERT_EQ(r.replies.size(), 2u);
    EXPECT_EQ(parseFound(r.replies[0]).hl + parseFound(r.replies[0]).ll, "/d/x");
    EXPECT_EQ(parseFound(r.replies[1]).hl + parseFound(r.replies[1]).ll, "/d/f");
}

TEST_F(ObjectTest, TheStorageLimitRefusesWhatWouldNotFit)
{
    startStore("[server]\nstoragelimit = 100\n");
    ASSERT_EQ(store({{obj("/d/", "first"), pattern(60, 1)}}), 1);
    struct Case { uint64_t announced; size_t bytes; uint8_t vote, reason; };
    const Case cases[] = {
        {200, 10, 2, 11},     // the announced total does not fit what is left
        {30, 50, 2, 12},      // the data does not
        {0, 40, 1, 0},        // BeginTxn: only the data counts, and it fits
        {1, 1, 2, 12},        // now the store is full
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(n);
        Bytes begin = k.announced ? Out(196, 20).l(4, 0).l(8, uint32_t(k.announced)).done() : Out(18, 4).done();
        ASSERT_TRUE(c.send(begin));
        ASSERT_TRUE(sendInsert(c, backIns(obj("/d/", "n" + std::to_string(n++)), k.bytes), pattern(k.bytes, 2)));
        uint8_t vote, reason;
        ASSERT_TRUE(endTxn(c, vote, reason));
        EXPECT_EQ(vote, k.vote);
        EXPECT_EQ(reason, k.reason);
    }
    EXPECT_EQ(found(all()).size(), 2u);
}

TEST_F(ObjectTest, DeletingAFileSpaceRemovesItsObjectsOfThatKindAndTheirData)
{
    startStore();
    ASSERT_EQ(store({{obj("/d/", "b1"), bytes("backup one")}}), 1);
    Obj a = obj("/d/", "a1");
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(sendInsert(c, archIns(a, 11), bytes("archive one")));
    uint8_t vote, reason;
    ASSERT_TRUE(endTxn(c, vote, reason));
    ASSERT_EQ(vote, 1);
    EXPECT_EQ(dataFiles(), 2);
    ArchQuery aq;
    aq.fsid = fsid;

    // Kind 11: the backup objects go, the archive copy and the registration stay.
    ASSERT_TRUE(c.change({Out(178, 9).l(4, fsid).b(8, 11).done()}, vote, reason));
    ASSERT_EQ(vote, 1);
    EXPECT_EQ(found(all(255)).size(), 0u);
    EXPECT_EQ(c.query(archQry(aq)).replies.size(), 1u);
    EXPECT_EQ(c.query(fsQry(c, "", bytes("/home"))).replies.size(), 1u);
    EXPECT_EQ(dataFiles(), 1);
    // Kind 1: everything.
    ASSERT_TRUE(c.change({Out(178, 9).l(4, fsid).b(8, 1).done()}, vote, reason));
    ASSERT_EQ(vote, 1);
    EXPECT_EQ(c.query(archQry(aq)).vote, 2);
    EXPECT_TRUE(c.query(fsQry(c, "", bytes("/home"))).replies.empty());
    EXPECT_EQ(dataFiles(), 0);
}

TEST_F(ObjectTest, ATransactionsObjectsShareADataFileThatGoesWithTheLastOfThem)
{
    // Each object's data in one file: none is spread over others.
    startStore("[server]\nstripefiles = 1\n");
    // Four archive copies in one transaction; the third is large enough that
    // the fourth begins a new file.
    const size_t sizes[] = {5000, 1, (64u << 20) + 3, 70000};
    std::vector<Bytes> data;
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    for (size_t i = 0; i < std::size(sizes); ++i) {
        data.push_back(pattern(sizes[i], uint32_t(40 + i)));
        bool ext = sizes[i] > 1000000;
        ASSERT_TRUE(sendInsert(c, archIns(obj("/d/", "a" + std::to_string(i)), sizes[i]), data.back(), ext ? 1000000 : 32764, ext));
    }
    uint8_t vote, reason;
    ASSERT_TRUE(endTxn(c, vote, reason));
    ASSERT_EQ(vote, 1);
    EXPECT_EQ(dataFiles(), 2);
    ArchQuery aq;
    aq.fsid = fsid;
    std::vector<uint64_t> ids;
    for (const auto& v : c.query(archQry(aq)).replies) ids.push_back(parseFound(v).id);   // a0 .. a3
    ASSERT_EQ(ids.size(), 4u);
    // The dump digests exactly each object's bytes.
    std::string dump = dumpStore(server.dataDir());
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_NE(dump.find("bytes " + std::to_string(sizes[i]) + " sha256 " + sha256(data[i])), std::string::npos) << i;

    // Each object's range, in an order other than the file's.
    auto check = [&](const std::vector<size_t>& which) {
        std::vector<uint64_t> want;
        for (size_t k : which) want.push_back(ids[k]);
        Retrieval got = retrieve(c, objRtrv(10, want));
        ASSERT_EQ(got.objects.size(), which.size());
        for (size_t j = 0; j < which.size(); ++j) EXPECT_EQ(sha256(got.objects[j].data), sha256(data[which[j]])) << which[j];
    };
    check({3, 1, 0, 2});
    // Deleting some of a file's objects keeps it for the others; the last
    // one takes it along.
    struct Step { std::vector<size_t> del, left; int files; };
    const Step steps[] = {{{0}, {3, 1, 2}, 2}, {{3}, {1, 2}, 1}, {{1, 2}, {}, 0}};
    for (const Step& st : steps) {
        std::vector<Bytes> verbs;
        for (size_t k : st.del) verbs.push_back(archDel(ids[k]));
        ASSERT_TRUE(c.change(verbs, vote, reason));
        ASSERT_EQ(vote, 1);
        EXPECT_EQ(dataFiles(), st.files);
        if (!st.left.empty()) check(st.left);
    }
}

TEST_F(ObjectTest, AnIdIsNeverGivenAgainOnceTheObjectsAboveItAreGone)
{
    startStore();
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(sendInsert(c, archIns(obj("/d/", "a0"), 2), bytes("a0")));
    ASSERT_TRUE(sendInsert(c, archIns(obj("/d/", "a1"), 2), bytes("a1")));
    uint8_t vote, reason;
    ASSERT_TRUE(endTxn(c, vote, reason));
    ASSERT_EQ(vote, 1);
    ArchQuery aq;
    aq.fsid = fsid;
    std::vector<uint64_t> copies;
    for (const auto& v : c.query(archQry(aq)).replies) copies.push_back(parseFound(v).id);
    ASSERT_EQ(copies.size(), 2u);
    uint64_t highest = std::max(copies[0], copies[1]);

    // The highest goes; a commit refused after an insert gives nothing.
    ASSERT_TRUE(c.change({archDel(highest)}, vote, reason));
    ASSERT_EQ(vote, 1);
    Obj lost = obj("/d/", "x");
    lost.fsid = 999;
    ASSERT_EQ(store({{obj("/d/", "b0"), bytes("b")}, {lost, bytes("x")}}), 2);
    ASSERT_EQ(store({{obj("/d/", "b1"), bytes("b")}}), 1);
    std::vector<Found> f = found(all());
    ASSERT_EQ(f.size(), 1u);
    EXPECT_GT(f[0].id, highest);
    highest = f[0].id;

    // Across a restart, with the backup objects removed (only a lower
    // archive copy is left).
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    ASSERT_TRUE(c.change({Out(178, 9).l(4, fsid).b(8, 11).done()}, vote, reason));
    ASSERT_EQ(vote, 1);
    ASSERT_EQ(store({{obj("/d/", "b2"), bytes("b")}, {obj("/d/", "b3"), bytes("b")}}), 1);
    f = found(all());
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].id, highest + 1);
    EXPECT_EQ(f[1].id, highest + 2);
}

// An insert into a file space that held no backup version when the session
// first stored there still replaces whatever version of its name came since.
TEST_F(ObjectTest, ANewVersionFindsThePreviousOneWhereverItCameFrom)
{
    startStore();
    Client other;
    ASSERT_TRUE(other.connect(server.port()));
    ASSERT_TRUE(other.logon("ALPHA", "SECRET1"));
    auto insert = [&](Client& who, const std::vector<Obj>& objs) {
        uint8_t vote = 0, reason = 0;
        EXPECT_TRUE(who.send(Out(18, 4).done()));
        for (const Obj& o : objs) EXPECT_TRUE(sendInsert(who, backIns(o, 1), bytes("v")));
        EXPECT_TRUE(endTxn(who, vote, reason));
        EXPECT_EQ(vote, 1) << "reason " << int(reason);
    };
    struct Case { const char* what; int inactive; };
    const Case cases[] = {
        {"twice in one transaction", 1},
        {"in the session's next transaction", 1},
        {"by another session in between", 1},
        {"renamed to it in between", 1},
        {"three times over two transactions", 2},
        {"again after a thousand other names", 1},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].what);
        // A file space of its own, empty when the session first stores there.
        fsid = addFileSpace(c, "/case" + std::to_string(k));
        ASSERT_NE(fsid, 0u);
        Obj x = obj("/d/", "x"), y = obj("/d/", "y");
        switch (k) {
        case 0: insert(c, {y, x, x}); break;
        case 1: insert(c, {y, x}); insert(c, {x}); break;
        case 2: insert(c, {y}); insert(other, {x}); insert(c, {x}); break;
        case 3: {
            insert(c, {y});
            uint8_t vote, reason;
            ASSERT_TRUE(c.change({backRename(y, "/d/", "x")}, vote, reason));
            ASSERT_EQ(vote, 1);
            insert(c, {x});
            break;
        }
        case 4: insert(c, {x, y, x}); insert(c, {x}); break;
        case 5: {
            std::vector<Obj> many = {x};
            for (int i = 0; i < 1200; ++i) {
                many.push_back(obj("/d/" + std::to_string(i % 7) + "/", "n" + std::to_string(i)));
                if (many.size() == 200) { insert(c, many); many.clear(); }
            }
            many.push_back(x);
            insert(c, many);
            break;
        }
        }
        BackQuery q = all(255);
        q.ll = bytes("x");
        std::vector<Found> f = found(q);
        int active = 0, inactive = 0;
        for (const Found& v : f) (v.state == 1 ? active : inactive)++;
        EXPECT_EQ(active, 1);
        EXPECT_EQ(inactive, cases[k].inactive);
    }
}

TEST_F(ObjectTest, AFileSpaceDeletedInTheTransactionThatStoredInItLeavesNoData)
{
    startStore();
    ASSERT_EQ(store({{obj("/d/", "old"), bytes("old")}}), 1);
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(sendInsert(c, archIns(obj("/d/", "a"), 3), bytes("new")));
    ASSERT_TRUE(sendInsert(c, backIns(obj("/d/", "b"), 3), bytes("new")));
    ASSERT_TRUE(c.send(Out(178, 9).l(4, fsid).b(8, 1).done()));
    uint8_t vote, reason;
    ASSERT_TRUE(endTxn(c, vote, reason));
    ASSERT_EQ(vote, 1);
    EXPECT_EQ(dataFiles(), 0);
    EXPECT_EQ(dumpStore(server.dataDir()).find("OBJECT"), std::string::npos);
}

TEST_F(ObjectTest, DataVerbsArrivingTogetherInOneWriteAreStoredByteForByte)
{
    startStore();
    // A whole transaction in one write: the server reads many verbs at once,
    // headers and data falling across the ends of what each read brings.
    struct Piece { size_t size, chunk; bool ext; };
    const Piece pieces[] = {{1, 1, false},        {6700, 6700, false}, {4093, 11, false},  {100000, 32764, false},
                            {300, 300, true},     {70001, 70001, true}, {20000, 7, true},  {900000, 6599, false},
                            {250000, 250000, true}, {13, 13, false}, {50000, 16383, false}, {40000, 16384, true}};
    Bytes blob = Out(18, 4).done();
    std::vector<Bytes> data;
    for (size_t i = 0; i < std::size(pieces); ++i) {
        const Piece& p = pieces[i];
        data.push_back(pattern(p.size, uint32_t(70 + i)));
        Bytes ins = backIns(obj("/w/", "p" + std::to_string(i)), p.size);
        blob.insert(blob.end(), ins.begin(), ins.end());
        for (size_t at = 0; at < p.size; at += p.chunk) {
            Bytes part(data[i].begin() + long(at), data[i].begin() + long(std::min(p.size, at + p.chunk)));
            Bytes v = p.ext ? extDataVerb(part) : dataVerb(part);
            blob.insert(blob.end(), v.begin(), v.end());
        }
    }
    ASSERT_TRUE(c.sendRaw(blob));
    uint8_t vote, reason;
    ASSERT_TRUE(endTxn(c, vote, reason));
    ASSERT_EQ(vote, 1) << int(reason);
    std::string dump = dumpStore(server.dataDir());
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_NE(dump.find("bytes " + std::to_string(pieces[i].size) + " sha256 " + sha256(data[i])), std::string::npos) << i;
}
