// File spaces and access rules on the loopback test server, and the rule
// that a transaction's changes count only when the server commits.
#include "servertest.h"

#include <sqlite3.h>

using namespace tsc;

namespace {

// 0x18 matches any run of bytes and 0x19 exactly one, so this lone byte as a name pattern selects
// every file space the session may see on the queried node.
const Bytes kAll = {0x18};

// The parts of a file space reply that the tests compare. fsReply fills it by position, so the
// member order here must stay that of its initialiser.
struct FsReply {
    std::string name, type;
    uint32_t id;
    Bytes info;
    uint8_t delimiter;
    uint16_t value;
    Bytes start, end;
};

// Fixed values are read at their own offsets. The variable ones go through field(), given the
// start of the data area (53) and the offset of the field's descriptor. The verb must hold at
// least 37 bytes: only the delimiter is read with a range check, so callers look at the reply
// count first.
FsReply fsReply(const Verb& v)
{
    const Bytes& b = v.bytes;
    return {text(field(b, 53, 4)), text(field(b, 53, 12)), be32(b, 8), field(b, 53, 16), b.at(20), be16(b, 21),
            Bytes(b.begin() + 23, b.begin() + 30), Bytes(b.begin() + 30, b.begin() + 37)};
}

// The selector tells the server which of the arguments count; the rest travel but are ignored.
// Each 64-bit number goes as two 32-bit halves, high first: 0x100000002 becomes 1 at +23 and 2 at
// +27.
Bytes fsUpd(uint32_t id, uint16_t selector, const Bytes& name, const Bytes& type, const Bytes& info, uint8_t delim,
            uint64_t occ, uint64_t cap)
{
    return Out(177, 39).l(4, id).w(8, selector).v(10, name).v(14, type).v(18, info).b(22, delim)
        .l(23, uint32_t(occ >> 32)).l(27, uint32_t(occ)).l(31, uint32_t(cap >> 32)).l(35, uint32_t(cap)).done();
}

// Kind 1 removes the registration itself, while kind 11 leaves the file space in place.
Bytes fsDel(uint32_t id, uint8_t kind) { return Out(178, 9).l(4, id).b(8, kind).done(); }

// node, owner, path and name may hold the wildcard bytes 0x18 and 0x19. fsid must be a file space
// the server knows, or the transaction is voted down.
Bytes authDef(uint8_t type, const Bytes& node, const Bytes& owner, uint32_t fsid, const Bytes& path, const Bytes& name)
{
    return Out(193, 25).b(4, type).v(5, node).v(9, owner).l(13, fsid).v(17, path).v(21, name).done();
}

// Reads one file space's numbers straight from the catalogue.
bool catalogNumbers(const std::string& dir, uint32_t id, int64_t out[4])
{
    sqlite3* db = nullptr;
    // Read-only opening never creates a missing catalogue, so a wrong directory gives false
    // instead of an empty database.
    if (sqlite3_open_v2((dir + "/catalog.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must be closed too;
        // closing a null one does nothing.
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT occ_hi, occ_lo, cap_hi, cap_lo FROM filespaces WHERE id = ?", -1, &s, nullptr) == SQLITE_OK;
    if (ok) {
        // Parameters count from 1, the result columns below from 0.
        sqlite3_bind_int64(s, 1, id);
        // With no row for the id the result is false and out keeps its old contents, so callers
        // must assert on the result before reading the numbers.
        ok = sqlite3_step(s) == SQLITE_ROW;
        for (int i = 0; ok && i < 4; ++i) out[i] = sqlite3_column_int64(s, i);
    }
    // The statement goes first, since sqlite3_close refuses to close a connection with an
    // unfinalized statement. Finalizing null after a failed prepare is harmless.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ok;
}

// Gives each test a running server and the client c, already logged on as ALPHA.
class FileSpaceTest : public ServerTest {
protected:
    void SetUp() override
    {
        // The server must be up before its port can be asked for, and changes and queries need the
        // logon.
        startWith(kBaseConfig);
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    }
    // Registers /home and learns its id by querying for it, as the commit answer carries only vote
    // and reason. Uses EXPECT because ASSERT needs a function returning void; a missing reply
    // therefore gives id 0, which callers that need the id can test for.
    uint32_t addHome()
    {
        uint8_t vote = 0, reason = 0;
        Bytes info = {0, 0, 0, 0, 0, 0, 0, 0, 9, 9};   // more than 8 bytes
        // The four halves are 1, 2, 3 and 4, all different, so any swap of halves or of the two
        // numbers shows up in the comparisons.
        EXPECT_TRUE(c.change({fsAdd(c, "/home", "EXT4", info, '/', 7, 0x100000002ull, 0x300000004ull)}, vote, reason));
        EXPECT_EQ(vote, 1);
        QueryResult q = c.query(fsQry(c, "ALPHA", bytes("/home")));
        EXPECT_EQ(q.replies.size(), 1u);
        return q.replies.empty() ? 0 : fsReply(q.replies[0]).id;
    }
    Client c;
};

} // namespace

TEST_F(FileSpaceTest, AddedFileSpaceIsQueriedFieldByField)
{
    uint32_t id = addHome();
    ASSERT_GT(id, 0u);
    QueryResult q = c.query(fsQry(c, "ALPHA", kAll));
    ASSERT_EQ(q.replies.size(), 1u);
    EXPECT_EQ(q.vote, 1);
    // The offsets used by fsReply hold for verb 180 only, so the code is checked before decoding.
    ASSERT_EQ(q.replies[0].code, 180u);
    FsReply r = fsReply(q.replies[0]);
    EXPECT_EQ(r.name, "/home");
    EXPECT_EQ(r.type, "EXT4");
    EXPECT_EQ(r.info.size(), 10u);   // the full length goes back
    EXPECT_EQ(r.delimiter, '/');
    EXPECT_EQ(r.value, 7);
    // Adding a file space sets no start date; it stays seven zero bytes until an update selects
    // it.
    EXPECT_EQ(r.start, Bytes(7, 0));
    // Occupancy at +37 and capacity at +45, high halves first.
    EXPECT_EQ(Bytes(q.replies[0].bytes.begin() + 37, q.replies[0].bytes.begin() + 53),
              (Bytes{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}));
    // Occupancy travelled at +19 and capacity at +27.
    int64_t n[4];
    ASSERT_TRUE(catalogNumbers(server.dataDir(), id, n));
    EXPECT_EQ(n[0], 1); EXPECT_EQ(n[1], 2); EXPECT_EQ(n[2], 3); EXPECT_EQ(n[3], 4);
    // A second FSAdd of the name is refused.
    uint8_t vote, reason;
    ASSERT_TRUE(c.change({fsAdd(c, "/home", "EXT4", {}, '/', 0, 0, 0)}, vote, reason));
    EXPECT_EQ(vote, 2);
    // Reason 7 marks the duplicate name, apart from reason 2 for something not found.
    EXPECT_EQ(reason, 7);
}

TEST_F(FileSpaceTest, QueryPatternsSelectByName)
{
    addHome();
    uint8_t vote, reason;
    ASSERT_TRUE(c.change({fsAdd(c, "/var", "XFS", {}, '/', 0, 0, 0), fsAdd(c, "/home2", "XFS", {}, '/', 0, 0, 0)}, vote, reason));
    ASSERT_EQ(vote, 1);
    struct Case { Bytes pattern; size_t hits; };
    // The store holds /home, /var and /home2. A literal pattern must cover the whole name, so
    // "/home" does not select /home2, while "/h" followed by 0x18 selects both. In the fourth case
    // 0x19 stands for the "v" of /var.
    for (const Case& k : {Case{kAll, 3}, Case{bytes("/home"), 1}, Case{{'/', 'h', 0x18}, 2},
                          Case{{'/', 0x19, 'a', 'r'}, 1}, Case{bytes("/none"), 0}}) {
        QueryResult q = c.query(fsQry(c, "ALPHA", k.pattern));
        EXPECT_EQ(q.replies.size(), k.hits);
        EXPECT_TRUE(q.ended);
        EXPECT_EQ(q.vote, 1);   // no match too ends with vote 1
    }
}

TEST_F(FileSpaceTest, UpdateChangesOnlyWhatTheSelectorNames)
{
    uint32_t id = addHome();
    uint8_t vote, reason;
    // Bits 0x01 and 0x08 together pick the name and the start date. The type is sent as well, but
    // with 0x02 clear it must not be stored.
    ASSERT_TRUE(c.change({fsUpd(id, 0x01 | 0x08, bytes("/house"), bytes("IGNORED"), {}, 0, 0, 0)}, vote, reason));
    ASSERT_EQ(vote, 1);
    QueryResult q = c.query(fsQry(c, "ALPHA", kAll));
    ASSERT_EQ(q.replies.size(), 1u);
    FsReply r = fsReply(q.replies[0]);
    EXPECT_EQ(r.name, "/house");
    EXPECT_EQ(r.type, "EXT4");
    // The year is two bytes, high first: 0x07E8 is 2024. Month, day, hour, minute and second
    // follow, one byte each.
    EXPECT_EQ(r.start, (Bytes{0x07, 0xE8, 3, 5, 10, 20, 30}));   // the server's date
    EXPECT_EQ(r.end, Bytes(7, 0));
    // Now the type, information, delimiter, end date and both sizes change, and the name, whose
    // bit is clear, is sent empty.
    ASSERT_TRUE(c.change({fsUpd(id, 0x02 | 0x10 | 0xE0, {}, bytes("BTRFS"), bytes("ABCDEFGH"), '\\', 5, 6)}, vote, reason));
    ASSERT_EQ(vote, 1);
    // at(0) throws if the reply is missing, which fails the test instead of reading past the end.
    r = fsReply(c.query(fsQry(c, "ALPHA", kAll)).replies.at(0));
    EXPECT_EQ(r.type, "BTRFS");
    EXPECT_EQ(text(r.info), "ABCDEFGH");
    EXPECT_EQ(r.delimiter, '\\');
    EXPECT_EQ(r.end, (Bytes{0x07, 0xE8, 3, 5, 10, 20, 30}));
    int64_t n[4];
    ASSERT_TRUE(catalogNumbers(server.dataDir(), id, n));
    // 5 and 6 fit in the low halves, at indexes 1 and 3.
    EXPECT_EQ(n[1], 5);
    EXPECT_EQ(n[3], 6);
    // An unknown id matches nothing.
    ASSERT_TRUE(c.change({fsUpd(id + 100, 0x02, {}, bytes("X"), {}, 0, 0, 0)}, vote, reason));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 2);
}

TEST_F(FileSpaceTest, DeleteRemovesTheRegistration)
{
    uint32_t id = addHome();
    uint8_t vote, reason;
    ASSERT_TRUE(c.change({fsDel(id, 11)}, vote, reason));   // backup objects only
    EXPECT_EQ(vote, 1);
    EXPECT_EQ(c.query(fsQry(c, "ALPHA", kAll)).replies.size(), 1u);
    ASSERT_TRUE(c.change({fsDel(id, 1)}, vote, reason));
    EXPECT_EQ(vote, 1);
    EXPECT_TRUE(c.query(fsQry(c, "ALPHA", kAll)).replies.empty());
    // Deleting the same id again is answered like an id that never existed.
    ASSERT_TRUE(c.change({fsDel(id, 1)}, vote, reason));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 2);
}

TEST_F(FileSpaceTest, NothingIsAppliedWithoutTheServersCommit)
{
    uint8_t vote, reason;
    // The client's own abort.
    ASSERT_TRUE(c.change({fsAdd(c, "/a", "EXT4", {}, '/', 0, 0, 0)}, vote, reason, 2));
    // The last argument, 2, made the client itself vote for abort at the end; the server echoes
    // the abort with reason 3.
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 3);
    // One failing change takes the others of its transaction with it.
    ASSERT_TRUE(c.change({fsAdd(c, "/b", "EXT4", {}, '/', 0, 0, 0), fsDel(4242, 1)}, vote, reason));
    // /b alone would be valid, but the delete of an unknown id turns the vote for the whole
    // transaction. That /b is not kept either shows in the final query.
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 2);
    // BeginTxnEnhanced with its byte total, and a Confirm answered yes on the way.
    ASSERT_TRUE(c.send(Out(196, 20).l(4, 1).l(8, 2).done()));
    ASSERT_TRUE(c.send(fsAdd(c, "/c", "EXT4", {}, '/', 0, 0, 0)));
    ASSERT_TRUE(c.send(Out(9, 4).done()));
    Verb v;
    ASSERT_TRUE(c.recv(v));
    ASSERT_EQ(v.code, 10u);
    EXPECT_EQ(v.bytes[4], 1);
    // The Confirm answer commits nothing. Only this EndTxn, with the client's vote 1, asks for the
    // commit, and the server's own verb 19 decides it.
    ASSERT_TRUE(c.send(Out(19, 6).b(4, 1).done()));
    ASSERT_TRUE(c.recv(v));
    ASSERT_EQ(v.code, 19u);
    EXPECT_EQ(v.bytes[4], 1);
    // The total is sent as halves 1 and 2: 1 * 4294967296 + 2 = 4294967298.
    EXPECT_TRUE(journalHas("announces 4294967298 bytes"));
    QueryResult q = c.query(fsQry(c, "ALPHA", kAll));
    // A single reply proves that /a and /b left nothing behind.
    ASSERT_EQ(q.replies.size(), 1u);
    EXPECT_EQ(fsReply(q.replies[0]).name, "/c");
}

TEST_F(ServerTest, AbortAndConfirmSwitchesStopTheCommit)
{
    // The number in a section's name picks the session. In the first, the second transaction ends
    // with reason 11; in the second, Confirm is answered 2.
    std::string cfg = std::string(kBaseConfig) + "\n[faults 1]\nabort = 11\naborttxn = 2\n[faults 2]\nconfirm = 2\n";
    startWith(cfg);
    {
        // The block ends c before d connects, which makes d the second session.
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        uint8_t vote, reason;
        ASSERT_TRUE(c.change({fsAdd(c, "/one", "EXT4", {}, '/', 0, 0, 0)}, vote, reason));
        EXPECT_EQ(vote, 1);
        ASSERT_TRUE(c.change({fsAdd(c, "/two", "EXT4", {}, '/', 0, 0, 0)}, vote, reason));
        EXPECT_EQ(vote, 2);
        EXPECT_EQ(reason, 11);
        EXPECT_EQ(c.query(fsQry(c, "ALPHA", kAll)).replies.size(), 1u);
    }
    Client d;
    ASSERT_TRUE(d.connect(server.port()));
    ASSERT_TRUE(d.logon("ALPHA", "SECRET1"));
    ASSERT_TRUE(d.send(Out(18, 4).done()));
    ASSERT_TRUE(d.send(fsAdd(d, "/three", "EXT4", {}, '/', 0, 0, 0)));
    ASSERT_TRUE(d.send(Out(9, 4).done()));
    Verb v;
    ASSERT_TRUE(d.recv(v));
    ASSERT_EQ(v.code, 10u);
    EXPECT_EQ(v.bytes[4], 2);
    ASSERT_TRUE(d.send(Out(19, 6).b(4, 1).done()));
    ASSERT_TRUE(d.recv(v));
    ASSERT_EQ(v.code, 19u);
    // The client voted 1, yet the commit is refused after the negative Confirm, this time with
    // reason 1.
    EXPECT_EQ(v.bytes[4], 2);
    EXPECT_EQ(v.bytes[5], 1);
}

TEST_F(FileSpaceTest, AccessRuleIsDefinedQueriedAndDeleted)
{
    uint32_t id = addHome();
    uint8_t vote, reason;
    Bytes path = {'/', 'h', 'o', 'm', 'e', '/', 0x18, '/'};
    Bytes name = {0x19, '.', 't', 'x', 't'};
    ASSERT_TRUE(c.change({authDef(11, bytes("BETA"), {0x18}, id, path, name)}, vote, reason));
    ASSERT_EQ(vote, 1);
    QueryResult q = c.query(Out(4, 4).done());
    ASSERT_TRUE(q.ended);
    EXPECT_EQ(q.vote, 1);
    ASSERT_EQ(q.replies.size(), 1u);
    const Bytes& r = q.replies[0].bytes;
    ASSERT_EQ(q.replies[0].code, 194u);
    // The server assigns the rule's number; the delete verb below names the rule by it.
    uint32_t rule = be32(r, 4);
    EXPECT_GT(rule, 0u);
    EXPECT_EQ(r[8], 11);
    // Here the data area starts at 29, right after the last descriptor (25 + 4).
    EXPECT_EQ(text(field(r, 29, 9)), "BETA");
    EXPECT_EQ(field(r, 29, 13), Bytes{0x18});
    EXPECT_EQ(be32(r, 17), id);
    EXPECT_EQ(field(r, 29, 21), path);   // wildcards stay bytes 24 and 25
    EXPECT_EQ(field(r, 29, 25), name);
    // An unknown file space and an unknown rule match nothing.
    ASSERT_TRUE(c.change({authDef(10, bytes("BETA"), {0x18}, id + 50, path, name)}, vote, reason));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 2);
    ASSERT_TRUE(c.change({Out(3, 8).l(4, rule).done()}, vote, reason));
    EXPECT_EQ(vote, 1);
    EXPECT_TRUE(c.query(Out(4, 4).done()).replies.empty());
    ASSERT_TRUE(c.change({Out(3, 8).l(4, rule).done()}, vote, reason));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 2);
}

TEST_F(FileSpaceTest, AnotherNodesFileSpacesNeedItsRule)
{
    uint32_t id = addHome();
    std::string cfg = kBaseConfig;
    // GAMMA asks for ALPHA's file spaces, before and after ALPHA grants them.
    Client g;
    // The new node needs a new configuration, hence a restart. It ends the fixture's session, so
    // ALPHA logs on again as a, but the catalogue survives and id stays valid.
    server.stop();
    cfg += "\n[node GAMMA]\npassword = g\n";
    ASSERT_TRUE(server.restart(cfg));
    ASSERT_TRUE(g.connect(server.port()));
    ASSERT_TRUE(g.logon("GAMMA", "G"));
    // Without a rule the query simply finds nothing.
    EXPECT_TRUE(g.query(fsQry(g, "ALPHA", kAll)).replies.empty());
    Client a;
    ASSERT_TRUE(a.connect(server.port()));
    ASSERT_TRUE(a.logon("ALPHA", "SECRET1"));
    uint8_t vote, reason;
    // The node field is a pattern too: "G" and 0x18 covers GAMMA. Path and name are open to
    // everything below "/".
    ASSERT_TRUE(a.change({authDef(11, {'G', 0x18}, {0x18}, id, {'/', 0x18}, {0x18})}, vote, reason));
    ASSERT_EQ(vote, 1);
    // The rule takes effect in GAMMA's session that was already open.
    EXPECT_EQ(g.query(fsQry(g, "ALPHA", kAll)).replies.size(), 1u);
}

TEST_F(ServerTest, TheFsInfoSwitchSpoilsTheInformationBlockOfEveryReply)
{
    struct Case { const char* how; Bytes head; size_t length; };
    const Bytes mark = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33};
    // head is compared as a prefix and length with the whole block, so "long" checks 12 of its 612
    // bytes.
    for (const Case& k : {Case{"short", mark, 7}, Case{"zeros", Bytes(7, 0), 7},
                          Case{"long", {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x00, 0x03, 0x0C, 0xFF, 0x02}, 612}}) {
        SCOPED_TRACE(k.how);
        startWith(std::string(kBaseConfig) + "\n[faults]\nfsinfo = " + k.how + "\n");
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        uint8_t vote = 0, reason = 0;
        // The stored block is 20 times "i", unlike all three spoiled ones, so a reply left
        // unspoiled fails. Each case has its own name, so its query finds one file space whatever
        // earlier cases stored.
        ASSERT_TRUE(c.change({fsAdd(c, std::string("/") + k.how, "EXT4", Bytes(20, 'i'), '/', 0, 0, 0)}, vote, reason));
        ASSERT_EQ(vote, 1);
        QueryResult q = c.query(fsQry(c, "ALPHA", bytes(std::string("/") + k.how)));
        ASSERT_EQ(q.replies.size(), 1u);
        Bytes info = fsReply(q.replies[0]).info;
        EXPECT_EQ(info.size(), k.length);
        EXPECT_EQ(Bytes(info.begin(), info.begin() + long(k.head.size())), k.head);
        EXPECT_TRUE(q.ended);
    }
}
