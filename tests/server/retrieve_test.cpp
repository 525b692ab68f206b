// Retrieval batches and the fault switches of the object store: data
// unavailable, a mount needed, a wrong EndObjData id, a dropped stream,
// answers with odd names and attribute blocks, a tape destination.
#include "objverbs.h"
#include "servertest.h"

using namespace tsc;

namespace {

// Runs each test on a store with three backup objects, f0 to f2, made in the server's first
// session. A section [faults N] applies to session N, so the first session a test opens afterwards
// is number 2.
class RetrieveTest : public ServerTest {
protected:
    // Call this first in each test. It returns void because the ASSERT macros of GoogleTest need
    // that.
    void startStore(const std::string& extra)
    {
        startWith(std::string(kBaseConfig) + extra);
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        fsid = addFileSpace(c, "/home");
        ASSERT_NE(fsid, 0u);
        ASSERT_TRUE(c.send(Out(18, 4).done()));
        for (int i = 0; i < 3; ++i) {
            Obj o;
            o.fsid = fsid;
            o.ll = "f" + std::to_string(i);
            // The seed is the number of the object, so a test can work out the expected data again
            // with pattern(1000, i).
            ASSERT_TRUE(sendInsert(c, backIns(o, 1000), pattern(1000, uint32_t(i))));
        }
        uint8_t vote, reason;
        ASSERT_TRUE(endTxn(c, vote, reason));
        ASSERT_EQ(vote, 1);
        BackQuery q;
        q.fsid = fsid;
        // The tests take ids[i] to be the object f0, f1 or f2 in turn, so they rely on the query
        // answering in the order of the inserts.
        for (const auto& v : c.query(backQry(q)).replies) ids.push_back(parseFound(v).id);
        ASSERT_EQ(ids.size(), 3u);
    }

    Client c;
    uint32_t fsid = 0;
    std::vector<uint64_t> ids;
};

} // namespace

TEST_F(RetrieveTest, BatchFaultsEndTheStreamAsAsked)
{
    startStore("[faults 2]\nunavailable = 2\n[faults 3]\nmount = 1\n[faults 4]\nmount = 1\n"
               "[faults 5]\nwrongid = yes\n[faults 6]\ndropatobject = 2\n[faults 7]\nconfirmevery = 1\n"
               "[faults 8]\nunexpected = EndObjData ConfirmResp\n");
    struct Case { const char* name; uint8_t flag; size_t objects; uint8_t vote, reason; bool ok, ended; };
    // The order of the cases is tied to the fault sections above: the first case runs in session
    // 2, the last in session 8. A case added or moved needs its section renumbered. In the dropped
    // case vote and reason are 0 because no end of transaction arrives and Retrieval keeps its
    // defaults.
    const Case cases[] = {
        {"data unavailable at the second object", 1, 2, 2, 14, true, true},
        {"a mount the client does not wait for", 1, 0, 2, 9, true, true},
        {"a mount the client waits for", 2, 3, 1, 0, true, true},
        {"EndObjData with a wrong id", 1, 3, 1, 0, false, true},
        {"dropped at the second object", 1, 1, 0, 0, true, false},
        {"Confirm after every object", 1, 3, 1, 0, true, true},
        {"an out-of-sequence verb in place of EndObjData", 1, 3, 1, 0, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Client s = session();
        Retrieval r = retrieve(s, objRtrv(11, ids, k.flag));
        EXPECT_EQ(r.ended, k.ended);
        EXPECT_EQ(r.ok, k.ok);
        EXPECT_EQ(r.objects.size(), k.objects);
        EXPECT_EQ(r.vote, k.vote);
        EXPECT_EQ(r.reason, k.reason);
        // The case that refuses the mount brings no objects, so there is no first one to compare.
        if (k.objects) { EXPECT_EQ(r.objects[0].data, pattern(1000, 0)); }
    }
    // An id that is not there, or of the other repository, ends with status 2.
    Client s = session();
    Retrieval r = retrieve(s, objRtrv(10, {ids[0], 999}));
    ASSERT_EQ(r.objects.size(), 2u);
    EXPECT_EQ(r.objects[0].status, 2);
    EXPECT_EQ(r.objects[1].status, 2);
    // Objects that cannot be found do not fail the batch: their own status tells of it, and the
    // transaction still ends with vote 1.
    EXPECT_EQ(r.vote, 1);
}

TEST_F(RetrieveTest, PartialRetrieveSendsTheSliceInItsOwnVerb)
{
    startStore("");
    const Bytes whole = pattern(1000, 1);
    // from and count give the part of the whole object that is expected. For offset 990 and length
    // 100 only 1000 - 990 = 10 bytes are left. partVerbs tells a slice sent in its own verb from
    // data sent in the ordinary ones.
    struct Case { const char* name; uint64_t offset, length; size_t from, count, partVerbs; };
    const Case cases[] = {
        {"a slice in the middle", 100, 50, 100, 50, 1},
        {"the first byte", 0, 1, 0, 1, 1},
        {"a length past the end is cut there", 990, 100, 990, 10, 1},
        {"an offset past the end gives no data", 1000, 5, 0, 0, 0},
        {"offset and length 0: the whole object in data verbs", 0, 0, 0, 1000, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Client s = session();
        Retrieval r = retrieve(s, objRtrvPartial(11, {{ids[1], k.offset, k.length}}));
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.objects.size(), 1u);
        EXPECT_EQ(r.objects[0].status, 0);
        EXPECT_EQ(r.objects[0].partVerbs, k.partVerbs);
        EXPECT_EQ(r.objects[0].data, Bytes(whole.begin() + long(k.from), whole.begin() + long(k.from + k.count)));
        EXPECT_EQ(r.vote, 1);
    }
    // Entries in the order asked, one not there among them.
    Client s = session();
    // The missing id keeps its place in the answers and does not stop the entry after it. Offset
    // 998 with length 2 asks for exactly the last two bytes.
    Retrieval r = retrieve(s, objRtrvPartial(11, {{ids[2], 0, 2}, {999, 0, 2}, {ids[0], 998, 2}}));
    ASSERT_EQ(r.objects.size(), 3u);
    const Bytes third = pattern(1000, 2), first = pattern(1000, 0);
    EXPECT_EQ(r.objects[0].data, Bytes(third.begin(), third.begin() + 2));
    EXPECT_EQ(r.objects[1].status, 2);
    EXPECT_EQ(r.objects[2].data, Bytes(first.end() - 2, first.end()));
    // A list that is not whole entries is refused.
    Client bad = session();
    ASSERT_TRUE(bad.send(Out(18, 4).done()));
    // An entry is three 64-bit values, 24 bytes, so these 16 bytes cannot be a whole one.
    ASSERT_TRUE(bad.send(Out(73, 10).b(4, 11).b(5, 1).v(6, Bytes(16, 0)).done()));
    Verb v;
    // A closed connection passes as well as an answer with another code: only object data would be
    // wrong.
    EXPECT_FALSE(bad.recv(v) && v.code == 80) << "no object data for a broken list";
}

TEST_F(RetrieveTest, AnswerFaultsShapeNamesAndAttributeBlocks)
{
    // The fault sections again follow the session numbers: the four cases run in sessions 2 to 5,
    // and the broken vchar is met in session 6.
    startStore("[faults 2]\nbadattr = yes\n[faults 3]\nlongnames = yes\n[faults 4]\ndotdot = yes\n"
               "[faults 5]\ndelay = 50\n[faults 6]\nbadvchar = BackQryResp\n[server]\nmaxtxnobjects = 0\n");
    BackQuery q;
    q.fsid = fsid;
    struct Case { const char* name; bool (*check)(const Found&); };
    const Case cases[] = {
        {"unknown attribute form", [](const Found& f) { return f.attr.size() == 97 && f.attr[0] == 3; }},
        {"over-long path", [](const Found& f) { return f.hl.size() == 5003 && f.hl.back() == '/'; }},
        {"path holding ..", [](const Found& f) { return f.hl == "/d/../../"; }},
        {"delayed answers", [](const Found& f) { return f.hl == "/d/"; }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Client s = session();
        QueryResult r = s.query(backQry(q));
        ASSERT_EQ(r.replies.size(), 3u);
        for (const auto& v : r.replies) EXPECT_TRUE(k.check(parseFound(v)));
    }
    // The path's vchar pointing outside the reply.
    Client bad = session();
    QueryResult r = bad.query(backQry(q));
    ASSERT_EQ(r.replies.size(), 3u);
    // The raw offset is checked without parseFound, because following 0xFFF0, 65520, would lead
    // far beyond the reply.
    for (const auto& v : r.replies) EXPECT_EQ(be16(v.bytes, 9), 0xFFF0);
    // A server that allows no objects per transaction says so at sign-on.
    Client z;
    ASSERT_TRUE(z.connect(server.port()));
    ASSERT_TRUE(z.identify());
    // The limit is read from the sign-on answer alone; the transaction of three inserts in
    // startStore still commits under it.
    EXPECT_EQ(z.signOn("BETA").maxObjects, 0u);
}

TEST_F(RetrieveTest, ATapeDestinationNeedsAClientThatWaits)
{
    startStore("[server]\ntapedestinations = TAPEPOOL\n");
    Obj o;
    o.fsid = fsid;
    o.mc = 2;                                  // MC_ARCH: archive copies go to TAPEPOOL
    o.ll = "tape";
    o.mountWait = 1;
    uint8_t vote, reason;
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(sendInsert(c, archIns(o, 4), bytes("tape")));
    ASSERT_TRUE(endTxn(c, vote, reason));
    // The insert is sent in full, and the refusal comes only with the vote at the end of the
    // transaction. Reason 9 is also what a retrieval gets when it will not wait for a mount.
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 9);
    o.mountWait = 2;
    // The refused transaction is over, so the second try opens a new one and sends the data again.
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(sendInsert(c, archIns(o, 4), bytes("tape")));
    ASSERT_TRUE(endTxn(c, vote, reason));
    ASSERT_EQ(vote, 1);
    ArchQuery a;
    a.fsid = fsid;
    QueryResult r = c.query(archQry(a));
    // Exactly one copy is found, so the refused insert left nothing behind.
    ASSERT_EQ(r.replies.size(), 1u);
    uint64_t id = parseFound(r.replies[0]).id;
    // The flag of the retrieval follows the same rule as mountWait on the insert: 1 is refused, 2
    // waits and gets the data.
    Retrieval no = retrieve(c, objRtrv(10, {id}, 1));
    EXPECT_EQ(no.vote, 2);
    EXPECT_EQ(no.reason, 9);
    Retrieval yes = retrieve(c, objRtrv(10, {id}, 2));
    ASSERT_EQ(yes.objects.size(), 1u);
    EXPECT_EQ(text(yes.objects[0].data), "tape");
}
