// No-query restores: the server's stream, its interruption, the list of
// restartable restores, the resumption and the cancel.
#include "objverbs.h"
#include "servertest.h"

using namespace tsc;

namespace {

class NoQueryTest : public ServerTest {
protected:
    void startStore(const std::string& extra = "", int count = 6, size_t step = 20000)
    {
        startWith(std::string(kBaseConfig) + extra);
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        fsid = addFileSpace(c, "/home");
        ASSERT_NE(fsid, 0u);
        ASSERT_TRUE(c.send(Out(18, 4).done()));
        for (int i = 0; i < count; ++i) {
            Obj o;
            o.fsid = fsid;
            o.ll = "f" + std::to_string(i);
            Bytes d = i == 0 ? Bytes() : pattern(size_t(i) * step, uint32_t(i));
            data[o.hl + o.ll] = d;
            ASSERT_TRUE(sendInsert(c, backIns(o, d.size()), d));
        }
        Obj dir;
        dir.fsid = fsid;
        dir.hl = "/e/";
        dir.ll = "other";
        ASSERT_TRUE(sendInsert(c, backIns(dir, 0), {}));
        uint8_t vote, reason;
        ASSERT_TRUE(endTxn(c, vote, reason));
        ASSERT_EQ(vote, 1);
        // The server order: the restore-order keys of the enhanced answers.
        BackQuery q;
        q.fsid = fsid;
        q.hl = {'/', 'd', '/'};
        QueryResult r = c.query(backQry(q));
        for (const auto& v : r.replies) {
            Found f = parseFound(v);
            Bytes key = f.order;
            order.push_back({key, f.hl + f.ll});
        }
        std::sort(order.begin(), order.end());
    }
    NoQuery request()
    {
        NoQuery q;
        q.fsid = fsid;
        return q;
    }
    // Session 2 streams the whole request and is dropped after sent objects.
    void streamCutAt(size_t sent)
    {
        Client s = session();
        ASSERT_TRUE(s.send(noQueryRestore(request())));
        Stream cut = readStream(s);
        EXPECT_FALSE(cut.ended);
        EXPECT_EQ(cut.objects.size(), sent);
        ASSERT_TRUE(server.waitJournal("S2 CLOSE dropped at an object"));
    }
    // A resumed stream ends cleanly with the objects from first on.
    void expectRestFrom(const Stream& rest, size_t first)
    {
        ASSERT_TRUE(rest.ended);
        EXPECT_EQ(rest.status, 0);
        ASSERT_EQ(rest.objects.size(), order.size() - first);
        for (size_t i = 0; i < rest.objects.size(); ++i) {
            EXPECT_EQ(rest.objects[i].name, order[i + first].second);
            EXPECT_EQ(rest.objects[i].data, data[order[i + first].second]);
        }
    }
    QueryResult restarts(Client& s) { return s.query(Out(98, 20).v(4, bytes("")).v(8, Bytes{0x18}).done()); }

    Client c;
    uint32_t fsid = 0;
    std::map<std::string, Bytes> data;
    std::vector<std::pair<Bytes, std::string>> order;
};

} // namespace

TEST_F(NoQueryTest, StreamsTheMatchingObjectsInServerOrderAndForgetsTheRestoreAtTheEnd)
{
    startStore();
    ASSERT_TRUE(c.send(noQueryRestore(request())));
    Stream s = readStream(c);
    ASSERT_TRUE(s.ended);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.beginTxns, 1);
    EXPECT_EQ(s.endTxns, 1);
    ASSERT_EQ(s.objects.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(s.objects[i].name, order[i].second);
        EXPECT_EQ(sha256(s.objects[i].data), sha256(data[order[i].second]));
        EXPECT_EQ(s.objects[i].status, data[order[i].second].empty() ? 5 : 0);
    }
    QueryResult kept = restarts(c);
    EXPECT_TRUE(kept.replies.empty());
    EXPECT_EQ(kept.vote, 2);
    EXPECT_EQ(kept.reason, 2);

    // Nothing matched; a restart of nothing kept.
    NoQuery none = request();
    none.llPat = bytes("nosuch");
    ASSERT_TRUE(c.send(noQueryRestore(none)));
    EXPECT_EQ(readStream(c).status, 2);
    NoQuery again = request();
    again.restart = 1;
    ASSERT_TRUE(c.send(noQueryRestore(again)));
    Stream r = readStream(c);
    EXPECT_EQ(r.status, 37);
    EXPECT_TRUE(r.objects.empty());
}

TEST_F(NoQueryTest, AnInterruptedRestoreIsKeptListedResumedAndThenForgotten)
{
    // Session 2 confirms its third object and is dropped as its fourth begins.
    startStore("[faults 2]\ndropatobject = 4\nconfirmevery = 3\n[faults 3]\ndate = 2024-07-01 08:00:00\n");
    streamCutAt(3);
    if (HasFatalFailure()) return;
    Client s = session();
    QueryResult kept = restarts(s);
    ASSERT_EQ(kept.replies.size(), 1u);
    EXPECT_EQ(kept.vote, 1);
    const Bytes& e = kept.replies[0].bytes;
    ASSERT_EQ(kept.replies[0].code, 99u);
    NoQuery q = request();
    EXPECT_EQ(text(field(e, 65, 4)), "ALPHA");
    EXPECT_EQ(e[12], q.opt[1]);
    EXPECT_EQ(field(e, 65, 13), Bytes{0x18});
    EXPECT_EQ(e[34], q.opt[2]);
    EXPECT_EQ(e[39], q.opt[3]);
    EXPECT_EQ(be32(e, 41), q.val1);
    EXPECT_EQ(be32(e, 45), q.val2);
    EXPECT_EQ(field(e, 65, 49), q.block);
    uint32_t key = be32(e, 53);
    EXPECT_NE(key, 0u);

    // Another request does not restart it; the same one resumes a little
    // before where it stopped.
    NoQuery other = request();
    other.restart = 1;
    other.block = {2, 1, 1};
    ASSERT_TRUE(s.send(noQueryRestore(other)));
    EXPECT_EQ(readStream(s).status, 37);
    q.restart = 1;
    q.opt[4] = 1;
    ASSERT_TRUE(s.send(noQueryRestore(q)));
    expectRestFrom(readStream(s), 1);
    EXPECT_EQ(restarts(s).vote, 2);
}

// The resume point is what the client confirmed: a long stream asks after
// every 256 objects; dropped past that Confirm it resumes just before it,
// not where it was cut.
TEST_F(NoQueryTest, ALongStreamDroppedLateResumesFromItsLastConfirm)
{
    startStore("[faults 2]\ndropatobject = 290\n", 300, 7);
    Client cut = session();
    ASSERT_TRUE(cut.send(noQueryRestore(request())));
    Stream st = readStream(cut);
    EXPECT_FALSE(st.ended);
    EXPECT_EQ(st.objects.size(), 289u);
    EXPECT_EQ(st.confirms, 1);
    ASSERT_TRUE(server.waitJournal("S2 CLOSE dropped at an object"));
    Client s = session();
    NoQuery q = request();
    q.restart = 1;
    ASSERT_TRUE(s.send(noQueryRestore(q)));
    expectRestFrom(readStream(s), 254);
}

// Objects the client was sent but never confirmed are sent again: a client
// that goes away with the stream in flight, before its first answer or
// after it, resumes from its last answer.
TEST_F(NoQueryTest, WhatTheClientNeverConfirmedIsSentAgain)
{
    startStore("[faults]\nconfirmevery = 5\n", 20, 3);
    struct Case { int answered; size_t from; } cases[] = {{0, 0}, {1, 3}, {3, 13}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.answered);
        NoQuery q = request();
        q.block = {2, 1, uint8_t(k.answered)};   // one restartable restore per case
        {
            Client c = session();
            // A Confirm every 5 objects; the client answers k.answered of
            // them and leaves without a word at the next.
            ASSERT_TRUE(c.send(noQueryRestore(q)));
            int answered = 0;
            Verb v;
            while (c.recv(v)) {
                if (v.code == 19 || v.code == 85) break;
                if (v.code != 9) continue;
                if (answered == k.answered) break;
                ++answered;
                ASSERT_TRUE(c.send(Out(86, 7).b(4, 3).w(5, 0).done()));
            }
            EXPECT_EQ(answered, k.answered);
        }
        Client s = session();
        q.restart = 1;
        ASSERT_TRUE(s.send(noQueryRestore(q)));
        expectRestFrom(readStream(s), k.from);
    }
}

TEST_F(NoQueryTest, CancelRemovesAKeptRestore)
{
    startStore("[faults 2]\ndropatobject = 2\n[faults 3]\ndropatobject = 1\n");
    for (int i = 0; i < 2; ++i) {
        Client s = session();
        NoQuery q = request();
        q.block = {2, 1, uint8_t(i)};
        ASSERT_TRUE(s.send(noQueryRestore(q)));
        readStream(s);
    }
    ASSERT_TRUE(server.waitJournal("S3 CLOSE dropped at an object"));
    Client s = session();
    QueryResult kept = restarts(s);
    ASSERT_EQ(kept.replies.size(), 2u);
    const Bytes& e = kept.replies[0].bytes;
    Bytes date(e.begin() + 17, e.begin() + 24);
    uint8_t vote, reason;
    // A wrong date names nothing.
    QueryResult wrong = s.query(Out(100, 26).l(4, be32(e, 53)).raw(8, wireDate(1999, 1, 1)).done());
    EXPECT_EQ(wrong.vote, 2);
    EXPECT_EQ(wrong.reason, 2);
    QueryResult done = s.query(Out(100, 26).l(4, be32(e, 53)).raw(8, date).done());
    EXPECT_TRUE(done.ended);
    EXPECT_EQ(done.vote, 1);
    kept = restarts(s);
    ASSERT_EQ(kept.replies.size(), 1u);
    EXPECT_EQ(field(kept.replies[0].bytes, 65, 49), (Bytes{2, 1, 1}));
    (void)vote;
    (void)reason;
}

TEST_F(NoQueryTest, MountsConfirmsAndUnavailableDataInTheStream)
{
    startStore("[faults 2]\nmount = 2\nconfirmevery = 2\nunavailable = 4\n"
               "[faults 3]\nmount = 1\n");
    Client s = session();
    NoQuery q = request();
    q.opt[2] = 1;                         // the client answers mounts
    ASSERT_TRUE(s.send(noQueryRestore(q)));
    Stream st = readStream(s, 3);         // skip the volume's object
    ASSERT_TRUE(st.ended);
    EXPECT_TRUE(st.ok);
    EXPECT_EQ(st.status, 0);
    EXPECT_EQ(st.mounts, 1);
    EXPECT_EQ(st.objects.size(), order.size() - 1);
    EXPECT_EQ(st.confirms, int(st.objects.size()) / 2);
    ASSERT_GE(st.objects.size(), 3u);
    EXPECT_EQ(st.objects[2].status, 14);
    EXPECT_TRUE(st.objects[2].data.empty());

    // A client in quiet mode is not asked: the server waits as if answered.
    Client quiet = session();
    ASSERT_TRUE(quiet.send(noQueryRestore(request())));
    Stream qs = readStream(quiet, 0);
    EXPECT_EQ(qs.status, 0);
    EXPECT_EQ(qs.mounts, 1);
    EXPECT_EQ(qs.objects.size(), order.size());
}

// A client sends the events it kept before it answers the end of the
// transaction (and a Confirm): the stream takes them and goes on.
TEST_F(NoQueryTest, EventsBeforeTheAnswersAreTaken)
{
    startStore("[faults]\nconfirmevery = 2\n");
    Client s = session();
    ASSERT_TRUE(s.send(noQueryRestore(request())));
    Verb v;
    size_t objects = 0;
    uint8_t status = 0xFF;
    while (s.recv(v)) {
        if (v.code == 143) ++objects;
        if (v.code == 9) {
            ASSERT_TRUE(s.send(eventLog(14100, 2, 0, {}, "before a confirm")));
            ASSERT_TRUE(s.send(Out(86, 7).b(4, 3).w(5, 0).done()));
        }
        if (v.code == 19) {
            ASSERT_TRUE(s.send(eventLog(14100, 2, 0, {}, "before the end")));
            ASSERT_TRUE(s.send(Out(84, 6).b(4, 1).b(5, 0).done()));
        }
        if (v.code == 85) {
            status = v.bytes[4];
            break;
        }
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(objects, order.size());
    EXPECT_TRUE(journalHas("text=\"before a confirm\""));
    EXPECT_TRUE(journalHas("text=\"before the end\""));
    EXPECT_TRUE(restarts(s).replies.empty());
}
