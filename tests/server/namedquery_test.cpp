// Backup and archive queries whose patterns begin with literal bytes: the
// server narrows its catalogue search by those heads, so names just beside
// a head (a longer sibling, a head of 0xFF bytes, the next path up) must
// still come back exactly when the whole pattern matches them.
#include "objverbs.h"
#include "servertest.h"

using namespace tsc;

namespace {

using Names = std::vector<std::string>;

class NamedQueryTest : public ServerTest {
protected:
    void SetUp() override
    {
        startWith(kBaseConfig);
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
        fsid = addFileSpace(c, "/home");
        ASSERT_NE(fsid, 0u);
        const std::pair<const char*, const char*> items[] = {
            {"/e/", "a"}, {"/d1/", "b"}, {"/d\xff\xff/", "a"}, {"/d1/", "a"}, {"/d10/", "a"}, {"/", "d1"}, {"/d\xff/", "a"},
        };
        for (uint8_t repo : {uint8_t(11), uint8_t(10)}) {
            ASSERT_TRUE(c.send(Out(18, 4).done()));
            for (const auto& [hl, ll] : items) {
                Obj o;
                o.fsid = fsid;
                o.hl = hl;
                o.ll = ll;
                o.descr = "d";
                ASSERT_TRUE(sendInsert(c, repo == 11 ? backIns(o, 1) : archIns(o, 1), bytes("x")));
            }
            uint8_t vote, reason;
            ASSERT_TRUE(endTxn(c, vote, reason));
            ASSERT_EQ(vote, 1);
        }
    }
    Names names(const Bytes& verb)
    {
        QueryResult r = c.query(verb);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.vote, r.replies.empty() ? 2 : 1);
        Names out;
        for (const auto& v : r.replies) { Found f = parseFound(v); out.push_back(f.hl + f.ll); }
        return out;
    }

    Client c;
    uint32_t fsid = 0;
};


} // namespace

TEST_F(NamedQueryTest, LiteralHeadsSelectExactlyWhatTheWholePatternMatches)
{
    const uint8_t any = 0x18, one = 0x19;
    struct Case { Bytes hl, ll; Names expect; };
    const Case cases[] = {
        {bytes("/d1/"), {any}, {"/d1/a", "/d1/b"}},                                  // not /d1 nor /d10/
        {bytes("/"), {any}, {"/d1"}},                                                // the next path up alone
        {bytes("/d1/"), bytes("b"), {"/d1/b"}},
        {bytes("/d1/"), {'a', any}, {"/d1/a"}},
        {{'/', 'd', '1', any}, {any}, {"/d1/a", "/d1/b", "/d10/a"}},
        {{'/', 'd', 0xFF, any}, {any}, {"/d\xff/a", "/d\xff\xff/a"}},
        {{'/', 'd', 0xFF, 0xFF, any}, {any}, {"/d\xff\xff/a"}},                  // its range ends before /e/
        {bytes("/d\xff\xff/"), {any}, {"/d\xff\xff/a"}},
        {{0xFF, any}, {any}, {}},                                                // a head with no name after it
        {{'/', 'd', one, '/'}, {any}, {"/d1/a", "/d1/b", "/d\xff/a"}},
        {{any}, bytes("a"), {"/d1/a", "/d10/a", "/d\xff/a", "/d\xff\xff/a", "/e/a"}},
        {bytes("/d2/"), {any}, {}},
        {{}, {any}, {}},
    };
    for (const auto& k : cases) {
        BackQuery q;
        q.fsid = fsid;
        q.hl = k.hl;
        q.ll = k.ll;
        EXPECT_EQ(names(backQry(q)), k.expect) << text(k.hl) << " " << text(k.ll);
        ArchQuery a;
        a.fsid = fsid;
        a.hl = k.hl;
        a.ll = k.ll;
        EXPECT_EQ(names(archQry(a)), k.expect) << "archive " << text(k.hl) << " " << text(k.ll);
    }
}
