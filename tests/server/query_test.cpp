// Option and policy queries and event logging on the loopback test server.
#include "servertest.h"

using namespace tsc;

namespace {

// A policy item with its 4-byte header taken off. The value can itself be a run of items, so a
// caller goes down the tree by passing it to items() again.
struct Item {
    uint16_t id;
    Bytes value;
};

// Splits a run of policy items (16-bit length with the 4-byte header, 16-bit id).
std::vector<Item> items(const Bytes& run, bool& ok)
{
    std::vector<Item> out;
    ok = true;
    size_t at = 0;
    while (at < run.size()) {
        uint16_t len = be16(run, at);
        // The length counts the header, so anything below 4 is broken. A length of 0 would also
        // leave at where it is and the loop would never end. On a bad length, ok turns false and
        // the items read so far are still returned.
        if (len < 4 || at + len > run.size()) { ok = false; break; }
        out.push_back({be16(run, at + 2), Bytes(run.begin() + long(at + 4), run.begin() + long(at + len))});
        at += len;
    }
    return out;
}

// Returns the nth item with this id, counted from 0, or null when there are fewer. Because of the
// short circuit, nth goes down only on a matching id: with nth = 1 the first match is passed over
// and the second returned. The pointer is into v, so v must outlive it.
const Item* find(const std::vector<Item>& v, uint16_t id, int nth = 0)
{
    for (const auto& i : v)
        if (i.id == id && nth-- == 0) return &i;
    return nullptr;
}

// Tells how often an id occurs, which find cannot show, as it stops at one match.
int count(const std::vector<Item>& v, uint16_t id)
{
    int n = 0;
    for (const auto& i : v) n += i.id == id;
    return n;
}

// The node name goes through the client's serverText, so the verb has to be built with the client
// that will send it.
Bytes psQry(const Client& c, const std::string& node) { return Out(160, 8).v(4, c.serverText(node)).done(); }

struct Option {
    uint16_t id;
    uint8_t force;
    std::string value;
};

// Splits a run of options, whose header is 5 bytes: length, id and the force byte. Unlike items(),
// it reports no error: a bad length or a tail under 5 bytes just ends the list, so the tests check
// the size of the result.
std::vector<Option> options(const Bytes& run)
{
    std::vector<Option> out;
    size_t at = 0;
    while (at + 5 <= run.size()) {
        uint16_t len = be16(run, at);
        if (len < 5 || at + len > run.size()) break;
        // The length includes the header: the value YES with force 1 makes an item of 5 + 3 = 8
        // bytes.
        out.push_back({be16(run, at + 2), run[at + 4], text(Bytes(run.begin() + long(at + 5), run.begin() + long(at + len)))});
        at += len;
    }
    return out;
}

} // namespace

TEST_F(ServerTest, OptionQueryAnswersTheNodesOptionSet)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    QueryResult q = c.query(Out(162, 16).done());
    ASSERT_TRUE(q.ended);
    EXPECT_EQ(q.vote, 1);
    ASSERT_EQ(q.replies.size(), 1u);
    ASSERT_EQ(q.replies[0].code, 163u);
    auto o = options(field(q.replies[0].bytes, 20, 4));
    // The options are compared by position from here on, so their order is tested too. The
    // assertion on the size keeps the indexing within the list.
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0].id, 222); EXPECT_EQ(o[0].force, 0); EXPECT_EQ(o[0].value, "EXCLUDE.DIR /tmp/scratch");
    EXPECT_EQ(o[1].id, 55); EXPECT_EQ(o[1].force, 1); EXPECT_EQ(o[1].value, "YES");
    EXPECT_EQ(o[2].value, "some value with blanks");
}

TEST_F(ServerTest, OptionQuerySplitsOverVerbsAndHandlesNodesWithoutASet)
{
    std::string cfg = kBaseConfig;
    // The key must land inside the [server] section, so the header, 9 characters with its newline,
    // is replaced by itself plus the key. If the header were not in the configuration, replace
    // would throw.
    cfg.replace(cfg.find("[server]\n"), 9, "[server]\noptionsperverb = 2\n");
    startWith(cfg);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    QueryResult q = c.query(Out(162, 16).done());
    ASSERT_EQ(q.replies.size(), 2u);
    // Three options at two per verb make one reply of 2 and one of 1.
    EXPECT_EQ(options(field(q.replies[0].bytes, 20, 4)).size(), 2u);
    EXPECT_EQ(options(field(q.replies[1].bytes, 20, 4)).size(), 1u);
    EXPECT_EQ(q.vote, 1);

    Client e;
    ASSERT_TRUE(e.connect(server.port()));
    ASSERT_TRUE(e.logon("BETA", "BETA2", 3));
    QueryResult none = e.query(Out(162, 16).done());
    // A node without a set gets no empty reply: the query ends at once with vote 2 and reason 2,
    // as it does for an unknown node in a policy query.
    EXPECT_TRUE(none.replies.empty());
    EXPECT_EQ(none.vote, 2);
    EXPECT_EQ(none.reason, 2);
}

TEST_F(ServerTest, PolicyQueryAnswersTheWholeItemTree)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    QueryResult q = c.query(psQry(c, "ALPHA"));
    ASSERT_TRUE(q.ended);
    EXPECT_EQ(q.vote, 1);
    ASSERT_EQ(q.replies.size(), 1u);
    ASSERT_EQ(q.replies[0].code, 161u);
    bool ok;
    // The tree has three levels: the top run holds one item 3000 per management class, and each
    // class holds its copy groups as items 4000 and 4001. Ids are looked up only within their own
    // level.
    auto top = items(field(q.replies[0].bytes, 8, 4), ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(find(top, 2010) && find(top, 2040) && find(top, 2050) && find(top, 2030));
    EXPECT_EQ(text(find(top, 2010)->value), "STANDARD");
    EXPECT_EQ(text(find(top, 2020)->value), "ACTIVE");
    // A 7-byte date: the year in two bytes, high byte first (7 * 256 + 232), then one byte each
    // for month, day, hour, minute and second.
    EXPECT_EQ(find(top, 2030)->value, (Bytes{0x07, 0xE8, 1, 15, 8, 0, 0}));
    EXPECT_EQ(text(find(top, 2040)->value), "MC_DEF");
    EXPECT_EQ(find(top, 2050)->value, (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(find(top, 2060)->value, (Bytes{0, 0, 0, 99}));
    // Comparing whole byte strings checks the width as well: this item and the next are 16-bit
    // numbers, the two before them 32-bit.
    EXPECT_EQ(find(top, 2070)->value, (Bytes{0, 30}));
    EXPECT_EQ(find(top, 2080)->value, (Bytes{0, 60}));
    ASSERT_EQ(count(top, 3000), 2);

    auto def = items(find(top, 3000, 0)->value, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(text(find(def, 3010)->value), "MC_DEF");
    EXPECT_EQ(find(def, 3020)->value, (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(text(find(def, 3030)->value), "default class");
    EXPECT_EQ(find(def, 3040)->value, Bytes{3});
    ASSERT_EQ(count(def, 4000), 1);
    ASSERT_EQ(count(def, 4001), 1);
    auto bg = items(find(def, 4000)->value, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(text(find(bg, 4010)->value), "STANDARD");
    EXPECT_EQ(find(bg, 4020)->value, (Bytes{0, 0, 0, 11}));
    EXPECT_EQ(find(bg, 4050)->value, (Bytes{0, 30}));
    // A zero is sent as an item, while 4080 is left out of this group altogether and appears only
    // in the 4001 group below.
    EXPECT_EQ(find(bg, 4070)->value, (Bytes{0, 0}));
    EXPECT_EQ(find(bg, 4080), nullptr);
    EXPECT_EQ(find(bg, 4100)->value, Bytes{2});
    EXPECT_EQ(text(find(bg, 4110)->value), "BACKUPPOOL");
    auto ag = items(find(def, 4001)->value, ok);
    ASSERT_TRUE(ok);
    // 0x016D is 256 + 109 = 365.
    EXPECT_EQ(find(ag, 4030)->value, (Bytes{0x01, 0x6D}));
    EXPECT_EQ(find(ag, 4080)->value, (Bytes{0, 7}));
    EXPECT_EQ(find(ag, 4040), nullptr);

    auto arch = items(find(top, 3000, 1)->value, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(text(find(arch, 3010)->value), "MC_ARCH");
    // A class without such a group has no item 4000 at all, not an empty one.
    EXPECT_EQ(count(arch, 4000), 0);
    EXPECT_EQ(count(arch, 4001), 1);
}

TEST_F(ServerTest, PolicyQueryForOwnEmptyAndUnknownNode)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    QueryResult own = c.query(psQry(c, ""));      // empty means the own node
    EXPECT_EQ(own.replies.size(), 1u);
    QueryResult other = c.query(psQry(c, "BETA"));
    EXPECT_EQ(other.replies.size(), 1u);
    QueryResult unknown = c.query(psQry(c, "NOSUCH"));
    EXPECT_TRUE(unknown.replies.empty());
    EXPECT_EQ(unknown.vote, 2);
    EXPECT_EQ(unknown.reason, 2);   // the client gives 188
}

TEST_F(ServerTest, PolicyItemFaultsBreakTheRunAsAsked)
{
    struct Case { const char* fault; uint16_t firstLength; };
    for (const Case& k : {Case{"len0", 0}, Case{"len3", 3}}) {
        SCOPED_TRACE(k.fault);
        std::string cfg = std::string(kBaseConfig) + "\n[faults]\npolicyitems = " + k.fault + "\n";
        ASSERT_TRUE(server.start(cfg)) << server.error();
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        QueryResult q = c.query(psQry(c, "ALPHA"));
        ASSERT_EQ(q.replies.size(), 1u);
        // The length is read straight from the bytes, since items() would refuse both 0 and 3 and
        // return nothing to look at.
        EXPECT_EQ(be16(field(q.replies[0].bytes, 8, 4), 0), k.firstLength);
        // The fixture has one server, so it is stopped before the next pass starts it with another
        // fault.
        server.stop();
    }
    std::string cfg = std::string(kBaseConfig) + "\n[faults]\npolicyitems = twobackup\n";
    ASSERT_TRUE(server.start(cfg)) << server.error();
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    QueryResult q = c.query(psQry(c, "ALPHA"));
    ASSERT_EQ(q.replies.size(), 1u);
    bool ok;
    auto top = items(field(q.replies[0].bytes, 8, 4), ok);
    auto def = items(find(top, 3000)->value, ok);
    // Without the fault this class has a single item 4000, as the test of the whole tree asserts.
    EXPECT_EQ(count(def, 4000), 2);
}

TEST_F(ServerTest, EventLogIsDecodedAndRecorded)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    // A string insert, an integer and a character, as the event form lays them out.
    Bytes ins = {0, 7, 0, 5, 'a', 'b', 'c', 0, 8, 0, 3, 0, 0, 0x01, 0x02, 0, 5, 0, 1, 'Z'};
    // The lengths 7, 8 and 5 include the 4-byte headers, leaving abc, the four bytes of 0x0102 =
    // 258, and Z.
    ASSERT_TRUE(c.send(eventLog(14003, 4, 3, ins, "QEL4003E total abc 258 Z")));
    ASSERT_TRUE(c.send(eventLog(14100, 2, 0, {}, "not in the vector")));
    // No answer to EventLog: the next verb's answer comes first.
    ASSERT_TRUE(c.send(Out(24, 4).done()));
    Verb v;
    ASSERT_TRUE(c.recv(v));
    EXPECT_EQ(v.code, 24u);
    // The answer to the later verb has arrived, so both events have been handled and the journal
    // can be read without waiting.
    EXPECT_TRUE(journalHas("EVENT msg=14003 sev=4 count=3 inserts=[s:\"abc\", i:258, c:Z] text=\"QEL4003E total abc 258 Z\"\n"));
    EXPECT_TRUE(journalHas("EVENT msg=14100 sev=2 count=0 inserts=[] text=\"not in the vector\" (not asked for)"));
}

TEST_F(ServerTest, MalformedEventItemsEndTheSession)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    Bytes ins = {0, 2, 0, 5};   // an item shorter than its own header
    ASSERT_TRUE(c.send(eventLog(14003, 4, 1, ins, "x")));
    EXPECT_TRUE(c.closedByPeer());
    // The journal line names the fault, so a connection closed for some other cause would not
    // pass.
    EXPECT_TRUE(journalHas("FAULT baditems"));
}
