// The server under inputs that once broke it: patterns of many wildcard
// bytes, replies larger than the session's buffer or a 16-bit length, and
// client texts that would forge journal lines.
#include "servertest.h"

#include <sstream>

using namespace tsc;

namespace {

// Every verb received must carry the length of the bytes it holds.
void expectSound(const QueryResult& q)
{
    for (const auto& v : q.replies) {
        // An 8 in byte 2 marks the longer header, whose length is 32 bits at +8; otherwise the
        // length is the 16 bits at +0.
        size_t said = v.bytes[2] == 8 ? be32(v.bytes, 8) : be16(v.bytes, 0);
        EXPECT_EQ(said, v.bytes.size());
        EXPECT_LE(v.bytes.size(), 65535u);
    }
}

} // namespace

// Pairs one long name with patterns that a matcher trying every split of the name would take far
// too long over.
TEST_F(ServerTest, PatternsOfManyWildcardsAreMatchedInBoundedTime)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    uint8_t vote, reason;
    ASSERT_TRUE(c.change({fsAdd(c, std::string(3000, 'a'), "EXT4", {}, '/', 0, 0, 0)}, vote, reason));
    ASSERT_EQ(vote, 1);
    struct Case { Bytes pattern; size_t matches; };
    Bytes noMatch, match;
    // 1500 pairs of 0x18 and "a" match the 3000 letters, each wildcard taking whatever run is left
    // over. The "b" added later can never match, so every split would have to be ruled out.
    for (int i = 0; i < 1500; ++i) { noMatch.push_back(0x18); noMatch.push_back('a'); }
    match = noMatch;
    noMatch.push_back('b');
    // Longer than the name, yet it matches, since 0x18 also stands for an empty run.
    Bytes stars(5000, 0x18);
    // 0x19 takes exactly one byte: 2999 of them miss the 3000-byte name, 3000 fit it.
    Bytes ones(2999, 0x19);
    Bytes exact(3000, 0x19);
    const Case cases[] = {{noMatch, 0}, {match, 1}, {stars, 1}, {ones, 0}, {exact, 1}};
    for (const auto& k : cases) {
        QueryResult q = c.query(fsQry(c, "", k.pattern));
        ASSERT_TRUE(q.ended) << "pattern of " << k.pattern.size() << " bytes";
        EXPECT_EQ(q.vote, 1);
        EXPECT_EQ(q.replies.size(), k.matches) << "pattern of " << k.pattern.size() << " bytes";
    }
}

TEST_F(ServerTest, RepliesStayWithinTheBufferAndTheirLengthField)
{
    startWith(kBaseConfig);
    Client big;
    ASSERT_TRUE(big.connect(server.port()));
    ASSERT_TRUE(big.logon("ALPHA", "SECRET1"));
    uint8_t vote, reason;
    // 40000 bytes fit a large buffer but not a small one; 65500 bytes of
    // fields make a reply past a 16-bit length.
    ASSERT_TRUE(big.change({fsAdd(big, "/mid", "T", Bytes(40000, 'i'), '/', 0, 0, 0)}, vote, reason));
    ASSERT_EQ(vote, 1);
    // Type, information and name alone make 32000 + 33490 + 5 = 65495 bytes. With the 53 bytes
    // before the data area that is 65548, above the 65535 a 16-bit length can hold.
    ASSERT_TRUE(big.change({fsAdd(big, "/huge", std::string(32000, 't'), Bytes(33490, 'i'), '/', 0, 0, 0)}, vote, reason));
    ASSERT_EQ(vote, 1);

    QueryResult mid = big.query(fsQry(big, "", bytes("/mid")));
    ASSERT_TRUE(mid.ended);
    EXPECT_EQ(mid.vote, 1);
    ASSERT_EQ(mid.replies.size(), 1u);
    EXPECT_EQ(field(mid.replies[0].bytes, 53, 16).size(), 40000u);
    expectSound(mid);

    QueryResult huge = big.query(fsQry(big, "", bytes("/huge")));
    ASSERT_TRUE(huge.ended);
    // The reply is left out whole, not cut short, and the query still ends properly with vote 2
    // and reason 1.
    EXPECT_TRUE(huge.replies.empty());
    EXPECT_EQ(huge.vote, 2);
    EXPECT_EQ(huge.reason, 1);

    Client small;
    // Must be set before connecting and logging on; this session then works with the buffer of
    // 32776 bytes that the journal names below.
    small.largeBuffers = false;
    ASSERT_TRUE(small.connect(server.port()));
    ASSERT_TRUE(small.logon("ALPHA", "SECRET1"));
    QueryResult q = small.query(fsQry(small, "", bytes("/mid")));
    ASSERT_TRUE(q.ended);
    EXPECT_TRUE(q.replies.empty());
    EXPECT_EQ(q.vote, 2);
    EXPECT_EQ(q.reason, 1);
    // The session is still in step.
    QueryResult all = small.query(fsQry(small, "", bytes("/m\x18")));
    // This pattern also selects /mid, so the same refusal is the right answer to it.
    EXPECT_EQ(all.vote, 2);
    EXPECT_TRUE(journalHas("does not fit the buffer of 32776"));

    // Access rules: the same bound.
    uint32_t fsid = 0;
    QueryResult list = big.query(fsQry(big, "", bytes("/mid")));
    ASSERT_EQ(list.replies.size(), 1u);
    fsid = be32(list.replies[0].bytes, 8);
    // Owner and path make 40000 bytes, so the rule fits the large session's buffer but not the
    // small one's.
    ASSERT_TRUE(big.change({Out(193, 25).b(4, 11).v(5, bytes("BETA")).v(9, Bytes(20000, 'o')).l(13, fsid)
                                .v(17, Bytes(20000, 'p')).v(21, Bytes{0x18}).done()}, vote, reason));
    ASSERT_EQ(vote, 1);
    QueryResult rules = small.query(Out(4, 4).done());
    EXPECT_TRUE(rules.replies.empty());
    EXPECT_EQ(rules.vote, 2);
    rules = big.query(Out(4, 4).done());
    ASSERT_EQ(rules.replies.size(), 1u);
    expectSound(rules);
}

TEST_F(ServerTest, ClientTextsCannotForgeJournalLines)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.identify());
    // The newline would start a line of its own in the journal, and the quote would end the quoted
    // owner early.
    SignOnResult s = c.signOn("ALPHA", 4, 2, "me\nS0 STOP forged\r\"x");
    ASSERT_EQ(s.result, 0);
    ASSERT_EQ(c.authenticate("SECRET1"), 1);
    Client r;
    ASSERT_TRUE(r.connect(server.port()));
    ASSERT_TRUE(r.identify());
    ASSERT_EQ(r.signOn("ROOKIE", 2).result, 0);
    uint8_t vote, reason;
    ASSERT_TRUE(r.change({openReg(r, "ROOK", "desk\nS0 START forged")}, vote, reason));
    ASSERT_EQ(vote, 1);
    c.close();
    r.close();
    // The server writes its journal on its own time, so the test waits for the registration entry
    // before reading.
    ASSERT_TRUE(server.waitJournal("registered"));
    std::istringstream in(server.journal());
    for (std::string line; std::getline(in, line);) {
        // Equal positions mean that the word occurs at most once in the line; both are npos where
        // it is absent.
        EXPECT_EQ(line.find("forged"), line.rfind("forged"));
        // rfind with position 0 looks only at the start of the line, giving 0 exactly when the
        // line begins with the text.
        EXPECT_NE(line.rfind("S0 STOP forged", 0), 0u) << line;
        EXPECT_NE(line.rfind("S0 START forged", 0), 0u) << line;
    }
    // Newline, carriage return and quote appear as \x0a, \x0d and \x22, which keeps the text on
    // one line and inside its quotes.
    EXPECT_TRUE(journalHas("owner \"me\\x0aS0 STOP forged\\x0d\\x22x\""));
    EXPECT_TRUE(journalHas("contact \"desk\\x0aS0 START forged\""));
}
