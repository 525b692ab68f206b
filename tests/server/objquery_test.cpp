// Object queries: patterns with the server's wildcard bytes, owners, type
// filters, order, response forms, other nodes' objects through access
// rules, archive copies by date and description.
#include "objverbs.h"
#include "servertest.h"

using namespace tsc;

namespace {

// The password is written in lower case here, while the tests sign on with "G3". startStore puts
// this section right behind the base configuration, and whatever sections a test adds follow it.
const char* kGamma = "[node GAMMA]\npassword = g3\npolicy = STANDARD\n";

class QueryTest : public ServerTest {
protected:
    // Returns void because the ASSERT macros need that. The client c is the first to connect after
    // the start, so it is session 1 for the numbered [faults n] sections a test passes in extra.
    void startStore(const std::string& extra = "")
    {
        startWith(std::string(kBaseConfig) + kGamma + extra);
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        fsid = addFileSpace(c, "/home");
        // addFileSpace answers 0 when the file space could not be added or found.
        ASSERT_NE(fsid, 0u);
        // Inserted out of name order.
        struct Item { const char* hl; const char* ll; uint8_t type; const char* owner; };
        // The mix is chosen so that each filter has something to leave out: two types, three
        // owners of which one is empty, and /ab/ beside /a/ to catch a pattern that matches a mere
        // prefix.
        const Item items[] = {
            {"/z/", "last", 1, "bob"}, {"/a/", "f", 1, "ann"}, {"/a/b/c/", "deep", 1, "ann"},
            {"/a/", "b", 2, "ann"}, {"/a/b/", "c", 2, ""}, {"/a/", "g", 1, "bob"}, {"/ab/", "f", 1, "ann"},
        };
        // All seven inserts share one transaction, opened here and closed by endTxn below, so they
        // are committed together or not at all.
        ASSERT_TRUE(c.send(Out(18, 4).done()));
        for (const auto& i : items) {
            Obj o;
            o.fsid = fsid;
            o.hl = i.hl;
            o.ll = i.ll;
            o.type = i.type;
            o.owner = i.owner;
            // The estimate of 1 is the true size of the one-byte content.
            ASSERT_TRUE(sendInsert(c, backIns(o, 1), bytes("x")));
        }
        uint8_t vote, reason;
        ASSERT_TRUE(endTxn(c, vote, reason));
        ASSERT_EQ(vote, 1);
    }
    // Returns the names in the order the replies arrived, so a comparison with the result also
    // checks the server's sorting. It uses EXPECT because an ASSERT cannot stand in a function
    // that returns a value.
    std::vector<std::string> names(Client& cl, const BackQuery& q, uint8_t* vote = nullptr)
    {
        QueryResult r = cl.query(backQry(q));
        EXPECT_TRUE(r.ended);
        if (vote) *vote = r.vote;
        std::vector<std::string> out;
        for (const auto& v : r.replies) { Found f = parseFound(v); out.push_back(f.hl + f.ll); }
        return out;
    }

    Client c;
    uint32_t fsid = 0;
};

using Names = std::vector<std::string>;

} // namespace

// The expected order compares the high-level part first and the low-level part second. That is why
// /a/f (parts "/a/" and "f") comes before /a/b/c (parts "/a/b/" and "c"), though the joined
// strings would sort the other way. "/" is lower than any letter, so everything under /a/ precedes
// /ab/f.
TEST_F(QueryTest, PatternsOwnersAndTypesSelectInBytewiseNameOrder)
{
    startStore();
    struct Case { Bytes hl, ll; uint8_t type; Bytes owner; Names expect; };
    const Bytes any = {0x18};
    // 0x18 stands for a run of bytes that may be empty: "/a/" followed by it still finds /a/f.
    // 0x19 stands for exactly one byte: "/a", 0x19, "/" finds /ab/ but not /a/. Type 255 takes
    // both types. An empty owner filter takes every owner, while "a" with 0x18 leaves out the
    // object whose owner is empty.
    const Case cases[] = {
        {{'/', 0x18}, any, 255, {}, {"/a/b", "/a/f", "/a/g", "/a/b/c", "/a/b/c/deep", "/ab/f", "/z/last"}},
        {{'/', 'a', '/'}, any, 255, {}, {"/a/b", "/a/f", "/a/g"}},
        {{'/', 'a', '/', 0x18}, any, 1, {}, {"/a/f", "/a/g", "/a/b/c/deep"}},   // the run takes "/" too
        {{'/', 'a', '/', 0x18, '/'}, any, 255, {}, {"/a/b/c", "/a/b/c/deep"}},
        {{'/', 'a', 0x19, '/'}, {'f'}, 255, {}, {"/ab/f"}},
        {{'/', 0x18}, {0x19}, 255, {}, {"/a/b", "/a/f", "/a/g", "/a/b/c", "/ab/f"}},
        {{'/', 'a', '/'}, {'f', 0x18}, 255, {}, {"/a/f"}},
        {{'/', 'a', '/'}, {'f', 0x18, 'x'}, 255, {}, {}},   // the name's head alone does not match
        {{'/', 0x18}, any, 2, {}, {"/a/b", "/a/b/c"}},
        {{'/', 0x18}, any, 1, bytes("bob"), {"/a/g", "/z/last"}},
        {{'/', 0x18}, any, 255, Bytes{'a', 0x18}, {"/a/b", "/a/f", "/a/b/c/deep", "/ab/f"}},
        {{'/', 0x18}, any, 255, bytes("nobody"), {}},
    };
    for (const auto& k : cases) {
        BackQuery q;
        q.fsid = fsid;
        q.hl = k.hl;
        q.ll = k.ll;
        q.type = k.type;
        q.owner = k.owner;
        uint8_t vote;
        EXPECT_EQ(names(c, q, &vote), k.expect) << text(k.hl) << " " << text(k.ll);
        // A query that finds nothing still ends in order, but with vote 2 instead of 1.
        EXPECT_EQ(vote, k.expect.empty() ? 2 : 1);
    }
    // The whole file space through the active-version query, one type at a time.
    QueryResult dirs = c.query(Out(96, 9).l(4, fsid).b(8, 2).done());
    ASSERT_EQ(dirs.replies.size(), 2u);
    EXPECT_EQ(dirs.replies[0].code, 97u);
    EXPECT_EQ(text(field(dirs.replies[0].bytes, 36, 4)) + text(field(dirs.replies[0].bytes, 36, 8)), "/a/b");
    // In parentheses this means 97 bytes of value 6, not a list of two bytes.
    EXPECT_EQ(field(dirs.replies[0].bytes, 36, 32), Bytes(97, 0x06));
    // No file space has the number 999, and the query is answered like one without a match, vote 2
    // and reason 2.
    QueryResult none = c.query(Out(96, 9).l(4, 999).b(8, 1).done());
    EXPECT_EQ(none.vote, 2);
    EXPECT_EQ(none.reason, 2);
}

// Both halves look at the same object, /z/last. It is first when unsorted because it was inserted
// first, and last when sorted because its name is highest. That lets the order keys of the two
// response forms be compared with each other.
TEST_F(QueryTest, TheUnsortedSwitchAndTheResponseForms)
{
    startStore("[faults 2]\nunsorted = yes\n[server]\nresponseform = enhanced2\n");
    BackQuery q;
    q.fsid = fsid;
    // This has to be the second client to connect, since the unsorted switch is set for session 2
    // only.
    Client u;
    ASSERT_TRUE(u.connect(server.port()));
    ASSERT_TRUE(u.logon("ALPHA", "SECRET1"));
    QueryResult r = u.query(backQry(q));
    ASSERT_EQ(r.replies.size(), 7u);
    EXPECT_EQ(r.replies[0].code, 89u);
    Found first = parseFound(r.replies[0]);
    EXPECT_EQ(first.hl + first.ll, "/z/last");
    // The enhanced key is five words of four bytes, so the last two start at offsets 12 and 16.
    EXPECT_EQ(first.order.size(), 20u);
    EXPECT_EQ(be32(first.order, 16), uint32_t(first.id));    // the low word follows the id
    EXPECT_NE(be32(first.order, 12), 0u);                    // a volume number
    // The plain form carries the two low words of the same key.
    std::string cfg = std::string(kBaseConfig) + kGamma;
    // The new configuration has neither the switch nor the response form. The stored objects
    // outlive the restart, and fsid stays valid, but a new client has to connect.
    ASSERT_TRUE(server.restart(cfg));
    Client p;
    ASSERT_TRUE(p.connect(server.port()));
    ASSERT_TRUE(p.logon("ALPHA", "SECRET1"));
    QueryResult plain = p.query(backQry(q));
    ASSERT_EQ(plain.replies.size(), 7u);
    EXPECT_EQ(plain.replies.back().code, 14u);
    Found last = parseFound(plain.replies.back());
    EXPECT_EQ(last.id, first.id);
    // Bytes 12 to 19 of the long key must equal the whole eight-byte key of the plain form.
    EXPECT_EQ(last.order, Bytes(first.order.begin() + 12, first.order.end()));
}

// The same query is asked before and after the rule is set, so the rule alone accounts for the
// difference.
TEST_F(QueryTest, AnotherNodesObjectsOnlyThroughItsRules)
{
    startStore();
    Client g;
    ASSERT_TRUE(g.connect(server.port()));
    ASSERT_TRUE(g.logon("GAMMA", "G3"));
    BackQuery q;
    q.node = "ALPHA";
    q.fsid = fsid;
    uint8_t vote, reason;
    // Without a rule GAMMA is told the same as when nothing matches, not that access was refused.
    EXPECT_EQ(names(g, q, &vote), Names{});
    EXPECT_EQ(vote, 2);
    // ALPHA lets GAMMA see what lies below /a/ and nothing else.
    ASSERT_TRUE(c.change({Out(193, 25).b(4, 11).v(5, bytes("GAM\x18")).v(9, Bytes{0x18}).l(13, fsid)
                              .v(17, Bytes{'/', 'a', '/', 0x18}).v(21, Bytes{0x18}).done()}, vote, reason));
    ASSERT_EQ(vote, 1);
    // The run in the rule's pattern crosses "/" as it does in queries, so /a/b/c/deep is open too,
    // while /ab/f and /z/last stay hidden. The extra parentheses keep the macro from splitting the
    // list at its commas.
    EXPECT_EQ(names(g, q), (Names{"/a/b", "/a/f", "/a/g", "/a/b/c", "/a/b/c/deep"}));
    // Archive copies need a rule of their own kind.
    ArchQuery a;
    a.node = "ALPHA";
    QueryResult ar = g.query(archQry(a));
    EXPECT_EQ(ar.vote, 2);
}

TEST_F(QueryTest, ArchiveCopiesByDateAndDescriptionAndTheirDelete)
{
    // The faults sections go by session number, so the order of connecting matters: c is 1 and
    // stores in May, june is 2 and stores in June, asked is 3 and is made to confirm.
    startStore("[faults 1]\ndate = 2024-05-01 12:00:00\n[faults 2]\ndate = 2024-06-01 12:00:00\n"
               "[faults 3]\nconfirmevery = 1\n"
               "[node DELTA]\npassword = d4\nsetting13 = 2\n");
    // The low-level name doubles as the content, which makes ll.size() the exact estimate. The
    // high-level name is left at the default of Obj, which shows up as "/d/" in the expected
    // names.
    auto archive = [&](Client& cl, const std::string& ll, const std::string& descr) {
        Obj o;
        o.fsid = fsid;
        o.ll = ll;
        o.descr = descr;
        ASSERT_TRUE(cl.send(Out(18, 4).done()));
        ASSERT_TRUE(sendInsert(cl, archIns(o, ll.size()), bytes(ll)));
        uint8_t vote, reason;
        ASSERT_TRUE(endTxn(cl, vote, reason));
        // The cast makes the reason print as a number, since a uint8_t would print as a character.
        ASSERT_EQ(vote, 1) << int(reason);
    };
    archive(c, "one", "Monthly May");
    Client june;
    ASSERT_TRUE(june.connect(server.port()));
    ASSERT_TRUE(june.logon("ALPHA", "SECRET1"));
    archive(june, "two", "Monthly June");
    archive(june, "three", "Monthly June");

    struct Case { Bytes descr, lo, hi; Names expect; };
    // A date whose year bytes are both 0xFF. It serves as the open upper bound and is also what
    // each reply must hold as its second date.
    const Bytes never = {0xFF, 0xFF, 0, 0, 0, 0, 0};
    // The fourth case sets the upper bound to the very second at which "one" was stored and still
    // expects it, so the bound is inclusive. The names sort bytewise, which puts "three" before
    // "two".
    const Case cases[] = {
        {{}, Bytes(7, 0), never, {"/d/one", "/d/three", "/d/two"}},
        {Bytes{'M', 0x18, 'J', 0x18}, Bytes(7, 0), never, {"/d/three", "/d/two"}},
        {{}, wireDate(2024, 5, 15), never, {"/d/three", "/d/two"}},
        {{}, Bytes(7, 0), wireDate(2024, 5, 1, 12), {"/d/one"}},
        {bytes("Weekly"), Bytes(7, 0), never, {}},
    };
    for (const auto& k : cases) {
        ArchQuery a;
        a.fsid = fsid;
        a.descr = k.descr;
        a.insLo = k.lo;
        a.insHi = k.hi;
        QueryResult r = june.query(archQry(a));
        Names got;
        for (const auto& v : r.replies) {
            EXPECT_EQ(v.code, 13u);
            Found f = parseFound(v);
            got.push_back(f.hl + f.ll);
            EXPECT_EQ(f.second, never);
        }
        EXPECT_EQ(got, k.expect);
        EXPECT_EQ(r.vote, k.expect.empty() ? 2 : 1);
    }
    // One answer per description, with its count.
    QueryResult d = june.query(Out(69, 46).v(4, bytes("")).v(8, Bytes{0x18}).v(12, Bytes{0x18})
                                   .raw(16, Bytes(7, 0)).raw(23, never).done());
    // The three copies have two different descriptions, and "Monthly June" comes first because J
    // is lower than M.
    ASSERT_EQ(d.replies.size(), 2u);
    EXPECT_EQ(text(field(d.replies[0].bytes, 44, 16)), "Monthly June");
    EXPECT_EQ(be32(d.replies[0].bytes, 12), 2u);
    EXPECT_EQ(text(field(d.replies[1].bytes, 44, 16)), "Monthly May");
    // Asked to confirm after each answer, a client that says no gets the
    // end of the answers at once (session 3).
    Client asked;
    ASSERT_TRUE(asked.connect(server.port()));
    ASSERT_TRUE(asked.logon("ALPHA", "SECRET1"));
    // The verbs are sent and read one at a time here, so that the test can answer the confirmation
    // itself.
    ASSERT_TRUE(asked.send(Out(18, 4).done()));
    ASSERT_TRUE(asked.send(Out(69, 46).v(4, bytes("")).v(8, Bytes{0x18}).v(12, Bytes{0x18})
                               .raw(16, Bytes(7, 0)).raw(23, never).done()));
    Verb v;
    ASSERT_TRUE(asked.recv(v));
    EXPECT_EQ(v.code, 15u);
    ASSERT_TRUE(asked.recv(v));
    ASSERT_EQ(v.code, 9u);
    // The 2 is the refusal; retrieve sends 1 in the same place to go on.
    ASSERT_TRUE(asked.send(Out(10, 5).b(4, 2).done()));
    ASSERT_TRUE(asked.recv(v));
    EXPECT_EQ(v.code, 19u);
    // The transaction still ends with vote 1, although the second description was never sent.
    EXPECT_EQ(v.bytes[4], 1);

    // Delete one copy; an unknown id aborts with 2; a node without the
    // permission with 4.
    ArchQuery all;
    all.fsid = fsid;
    QueryResult r = june.query(archQry(all));
    ASSERT_EQ(r.replies.size(), 3u);
    // The replies are sorted by name, so this is the id of /d/one.
    uint64_t id = parseFound(r.replies[0]).id;
    uint8_t vote, reason;
    ASSERT_TRUE(june.change({archDel(id)}, vote, reason));
    EXPECT_EQ(vote, 1);
    // The same delete again: the id was valid a moment ago and is unknown now.
    ASSERT_TRUE(june.change({archDel(id)}, vote, reason));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 2);
    EXPECT_EQ(june.query(archQry(all)).replies.size(), 2u);
    Client delta;
    ASSERT_TRUE(delta.connect(server.port()));
    ASSERT_TRUE(delta.logon("DELTA", "D4"));
    // Reason 4 instead of 2 shows that the permission decides the answer here, not whether the id
    // is known.
    ASSERT_TRUE(delta.change({archDel(1)}, vote, reason));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 4);
}

// A session that signed on with an owner other than root sees that owner's
// objects of its node; another owner's, root's included, only through a
// rule that names it.
TEST_F(QueryTest, AnOwnersSessionSeesOtherOwnersObjectsOnlyThroughARule)
{
    startStore();
    Client bob;
    ASSERT_TRUE(bob.connect(server.port()));
    ASSERT_TRUE(bob.identify());
    // The sign-on is done step by step instead of through logon, because the owner has to be
    // passed with it.
    SignOnResult s = bob.signOn("ALPHA", 4, 2, "bob");
    ASSERT_TRUE(s.result == 0 || s.result == 19);
    // Only a result with auth 1 asks for the password; otherwise the expression is simply 1 and
    // the check passes.
    ASSERT_EQ(s.auth == 1 ? bob.authenticate("SECRET1") : 1, 1);
    if (s.auth != 1) {
        Verb v;
        // With no password exchange the server's closing sign-on verb is still unread and must be
        // taken off the connection before the first query. The order of the conditions keeps v
        // from being looked at when recv failed.
        ASSERT_TRUE(bob.recv(v) && v.code == 17 && v.bytes[11] == 1);
    }
    struct Case { const char* owner; Names expect; } cases[] = {
        {"", {"/a/g", "/z/last"}},           // every owner asked: bob's own only
        {"ann", {}},
        {"bob", {"/a/g", "/z/last"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.owner);
        BackQuery q;
        q.fsid = fsid;
        q.owner = bytes(k.owner);
        EXPECT_EQ(names(bob, q), k.expect);
    }
    // The node's rule for bob opens ann's objects below /a/b/ to him.
    uint8_t vote, reason;
    // The rule is set through c, which signed on without naming an owner, and it names ALPHA
    // itself as the node with bob as the owner.
    ASSERT_TRUE(c.change({Out(193, 25).b(4, 11).v(5, bytes("ALPHA")).v(9, bytes("bob")).l(13, fsid)
                              .v(17, Bytes{'/', 'a', '/', 'b', '/', 0x18}).v(21, Bytes{0x18}).done()}, vote, reason));
    ASSERT_EQ(vote, 1);
    BackQuery q;
    q.fsid = fsid;
    q.owner = bytes("ann");
    // /a/b/c also lies below /a/b/, but its owner is empty, so a query for ann's objects does not
    // return it.
    EXPECT_EQ(names(bob, q), Names{"/a/b/c/deep"});
}
