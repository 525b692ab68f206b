// Malformed verbs from a client end their session with a journal line and
// leave the server serving; the output switches send the bytes asked for.
#include "servertest.h"

using namespace tsc;

namespace {

// Sends the test server verbs that break the protocol, and has the server send faulty ones through
// its switches. The builders here and the BadVerb tables supply the bytes; each table row gets its
// own connection, is brought to the needed stage and must end in a closed connection and a journal
// line. Journal lines and [faults N] sections go by session number, counted from 1 in the order of
// connecting, so adding or moving a connection shifts what later checks refer to. Several tests
// close with a normal sign-on to show that the server still serves.
Bytes signOnWith(uint8_t kind, uint16_t nodeOffset)
{
    // The texts lie behind the 42-byte fixed part in the order of the calls. "Linux" takes offsets
    // 0 to 4 there, so the node name begins at 5.
    Bytes v = Out(26, 42).b(4, 0x66).v(5, bytes("Linux")).b(9, 4).b(10, kind).v(11, bytes("ALPHA")).v(15, bytes(""))
                  .v(20, bytes("AMENG")).done();
    // Overwrites the offset half of the node name's descriptor. 5 leaves the verb well formed, 500
    // points behind its end.
    v[11] = uint8_t(nodeOffset >> 8);
    v[12] = uint8_t(nodeOffset);
    return v;
}

Bytes truncatedSignOn()
{
    Bytes v = signOnWith(2, 5);
    // Ends inside the 42-byte fixed part.
    v.resize(20);
    // The length in the header is set to the 20 bytes really sent; otherwise the server would wait
    // for the rest and the fault would be a truncated verb.
    v[0] = 0;
    v[1] = 20;
    return v;
}

struct BadVerb {
    const char* name;
    int stage;           // 0 at once, 1 after Identify, 2 signed on
    // Goes out unchanged, header included; a row may hold more than one verb.
    Bytes bytes;
    // The beginning of what the journal writes after the session number; the rest of the line is
    // not compared.
    const char* faultClass;
};

} // namespace

TEST_F(ServerTest, EveryMalformedVerbClassEndsOnlyItsSession)
{
    startWith(kBaseConfig);
    // A header is a 16-bit length, the code and 0xA5. Length 0 with code 8 announces the extended
    // form of 12 bytes, with a 32-bit code and a 32-bit length. So 0x9000 is 36864, over the 32776
    // allowed before sign-on, and an extended length of 8 is below its own 12. The row with the
    // unknown verb first sends verb 18, which opens a transaction, in the same write. The SignOn
    // with offset 0 never gets as far as its fields, because the sequence is faulted first.
    const BadVerb cases[] = {
        {"bad magic", 0, {0x00, 0x04, 29, 0x00}, "FAULT badmagic"},
        {"length below the header", 0, {0x00, 0x02, 29, 0xA5}, "FAULT shortlength"},
        {"length over the buffer", 0, {0x90, 0x00, 24, 0xA5}, "FAULT longlength"},
        {"extended length over the buffer", 0, {0, 0, 8, 0xA5, 0, 0, 1, 0, 0x00, 0x20, 0, 0}, "FAULT longlength"},
        {"extended length below its header", 0, {0, 0, 8, 0xA5, 0, 0, 1, 0, 0, 0, 0, 8}, "FAULT shortlength"},
        {"verb shorter than its fixed part", 1, truncatedSignOn(), "FAULT shortverb"},
        {"vchar outside the verb", 1, signOnWith(2, 500), "FAULT badvchar"},
        {"field the layout does not allow", 1, signOnWith(3, 5), "FAULT badfield"},
        {"SignOn before Identify", 0, signOnWith(2, 0), "FAULT sequence: SignOn where Identify was expected"},
        {"change outside a transaction", 2, fsAdd(Client(), "/x", "EXT4", {}, '/', 0, 0, 0), "FAULT sequence: FSAdd (176) outside a transaction"},
        {"unknown verb in a transaction", 2, {0x00, 0x04, 18, 0xA5, 0x00, 0x04, 0x05, 0xA5}, "FAULT sequence: (Unknown) (5) inside a transaction"},
        {"SignOnAsAdmin", 2, Out(39, 20).done(), "FAULT sequence: SignOnAsAdmin (39) outside a transaction"},
    };
    // Mirrors the server's own numbering, which holds because the server was started for this test
    // and each row connects once.
    int session = 0;
    for (const BadVerb& k : cases) {
        SCOPED_TRACE(k.name);
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ++session;
        // The braces keep the macro's hidden if and else apart from this if.
        if (k.stage == 1) { ASSERT_TRUE(c.identify()); }
        if (k.stage == 2) { ASSERT_TRUE(c.logon("ALPHA", "SECRET1")); }
        ASSERT_TRUE(c.sendRaw(k.bytes));
        EXPECT_TRUE(c.closedByPeer());
        // The sixth row looks for "S6 FAULT shortverb". The blank after the number keeps S1 from
        // matching S11 or S12.
        std::string line = "S" + std::to_string(session) + " " + k.faultClass;
        EXPECT_NE(server.journal().find(line), std::string::npos) << line;
        EXPECT_NE(server.journal().find("S" + std::to_string(session) + " CLOSE"), std::string::npos);
    }
    // And the server still serves.
    Client d;
    ASSERT_TRUE(d.connect(server.port()));
    EXPECT_TRUE(d.logon("ALPHA", "SECRET1"));
}

TEST_F(ServerTest, VerbCutShortByTheClientIsJournalled)
{
    startWith(kBaseConfig);
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        // Leaving the block drops the client and with it the connection, while 33 bytes are still
        // owed.
        ASSERT_TRUE(c.sendRaw({0x00, 0x28, 26, 0xA5, 1, 2, 3}));   // 40 bytes announced, 7 sent
    }
    Client d;
    ASSERT_TRUE(d.connect(server.port()));
    EXPECT_TRUE(d.logon("ALPHA", "SECRET1"));
    // Session 1 writes it on its own time.
    EXPECT_TRUE(server.waitJournal("S1 FAULT truncated", 10000));
}

TEST_F(ServerTest, LargeBuffersAllowLongerVerbsOnlyWhenNegotiated)
{
    startWith(kBaseConfig);
    // A file-space query of 36864 bytes, over 32776.
    Bytes bigQuery = fsQry(Client(), "", Bytes(36864 - 12, 0x18));
    {
        // Before sign-on the limit is 32776.
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        ASSERT_TRUE(c.sendRaw(bigQuery));
        EXPECT_TRUE(c.closedByPeer());
        EXPECT_TRUE(journalHas("S1 FAULT longlength: length 36864 over the buffer of 32776"));
    }
    // The client map asks for large buffers and the server has function 5.
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    // The query belongs inside a transaction, which verb 18 opens.
    ASSERT_TRUE(c.sendRaw(Out(18, 4).done()));
    ASSERT_TRUE(c.sendRaw(bigQuery));
    Verb v;
    ASSERT_TRUE(c.recv(v));
    // EndTxn (19) as the answer shows that the long query was read whole and accepted.
    EXPECT_EQ(v.code, 19u);
}

TEST_F(ServerTest, OutputSwitchesSendTheFaultyBytes)
{
    // One section per block below, in the same order.
    std::string cfg = std::string(kBaseConfig) +
        "\n[faults 1]\nbadmagic = IdentifyResp\n"
        "[faults 2]\nextlength = IdentifyResp\n"
        "[faults 3]\nshortlength = IdentifyResp\n"
        "[faults 4]\nlonglength = IdentifyResp\n"
        "[faults 5]\nbadvchar = IdentifyResp\n";
    startWith(cfg);
    Bytes h;
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        // Identify is sent by hand and the answer read as raw bytes, since its header is what is
        // broken here.
        ASSERT_TRUE(c.send(Out(29, 4).done()));
        ASSERT_TRUE(c.recvBytes(h, 4));
        EXPECT_EQ(h[2], 30);
        EXPECT_EQ(h[3], 0x00);
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.send(Out(29, 4).done()));
        // The whole extended header: the marker in bytes 0 to 3, the real code at 4 and the length
        // at 8.
        ASSERT_TRUE(c.recvBytes(h, 12));
        EXPECT_EQ(Bytes(h.begin(), h.begin() + 4), (Bytes{0, 0, 8, 0xA5}));
        EXPECT_EQ(be32(h, 4), 30u);
        // 2097168, a length far beyond the few bytes of an IdentifyResp.
        EXPECT_EQ(be32(h, 8), 2u * 1048584u);
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.send(Out(29, 4).done()));
        ASSERT_TRUE(c.recvBytes(h, 4));
        EXPECT_EQ(be16(h, 0), 2);
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.send(Out(29, 4).done()));
        // The server really sends as many bytes as the false length announces, so the read
        // completes.
        ASSERT_TRUE(c.recvBytes(h, 65535));
        EXPECT_EQ(be16(h, 0), 0xFFFF);
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        // The header is intact in this case, so identify() can read the verb; only the
        // descriptor's offset at 13 points outside it.
        EXPECT_EQ(be16(c.identifyResp.bytes, 13), 0xFFF0);
    }
    EXPECT_TRUE(journalHas("S1 SWITCH badmagic IdentifyResp"));
}

TEST_F(ServerTest, ConnectionSwitches)
{
    // The number behind closeafter and halfcloseafter counts the verbs received: Identify is the
    // first, SignOn the second.
    std::string cfg = std::string(kBaseConfig) +
        "\n[faults 1]\ndrop = yes\n"
        "[faults 2]\ncloseafter = 2\n"
        "[faults 3]\nhalfcloseafter = 1\n";
    startWith(cfg);
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        EXPECT_TRUE(c.closedByPeer());
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        // The result is dropped because no answer comes; the closed connection is what counts.
        c.signOn("ALPHA");   // the second verb: closed without an answer
        EXPECT_TRUE(c.closedByPeer());
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.send(Out(29, 4).done()));
        EXPECT_TRUE(c.closedByPeer());   // end of stream: nothing more comes
    }
    // The fourth session has no section of its own and runs undisturbed.
    Client d;
    ASSERT_TRUE(d.connect(server.port()));
    EXPECT_TRUE(d.logon("ALPHA", "SECRET1"));
    EXPECT_TRUE(journalHas("S2 SWITCH closeafter 2"));
}

TEST_F(ServerTest, SignOnSwitches)
{
    std::string cfg = std::string(kBaseConfig) +
        "\n[faults 1]\nsignonresult = 19\n"
        "[faults 2]\nbadproof = yes\n"
        "[faults 3]\nauthbyte = 0\n"
        "[faults 4]\nauthresult = 0\n"
        "[faults 5]\nsignoneresult = 4\neventvectorlength = 124\n"
        "[faults 6]\nunexpected = SignOnResp ConfirmResp\n";
    startWith(cfg);
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        EXPECT_EQ(c.signOn("ALPHA").result, 19);
        // The switch changes only the result in the response; authentication still goes through.
        EXPECT_EQ(c.authenticate("SECRET1"), 1);
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        ASSERT_EQ(c.signOn("ALPHA").result, 0);
        // The return value is left aside, since the subject is the server's proof as the client
        // checked it.
        c.authenticate("SECRET1");
        EXPECT_FALSE(c.proofOk);
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        EXPECT_EQ(c.signOn("ALPHA").auth, 0);
        Verb v;
        // With the authentication byte 0 the client sends nothing more, and AuthResult (17) comes
        // by itself.
        ASSERT_TRUE(c.recv(v));
        EXPECT_EQ(v.code, 17u);
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        ASSERT_EQ(c.signOn("ALPHA").result, 0);
        EXPECT_EQ(c.authenticate("SECRET1"), 0);
        // A refusal and a bad proof are separate things: here the client is turned down by a
        // server whose proof is right.
        EXPECT_TRUE(c.proofOk);
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        SignOnResult s = c.signOn("ALPHA");
        EXPECT_EQ(s.eResult, 4);
        EXPECT_EQ(s.eventVector.size(), 124u);
    }
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        // The two sign-on verbs are sent by hand, because signOn() would look for the response
        // that the switch replaces.
        ASSERT_TRUE(c.send(signOnWith(2, 5)));
        Out e(27, 33);
        ASSERT_TRUE(c.send(e.w(4, 3).v(12, bytes("x")).b(16, 1).done()));
        Verb v;
        ASSERT_TRUE(c.recv(v));
        // The first answer is untouched; only the SignOnResp behind it is exchanged.
        EXPECT_EQ(v.code, 31u);
        ASSERT_TRUE(c.recv(v));
        EXPECT_EQ(v.code, 10u);   // ConfirmResp where SignOnResp was due
        EXPECT_EQ(v.bytes.size(), 5u);
    }
}

TEST_F(ServerTest, UnexpectedVerbWhereEndTxnIsDue)
{
    // The section has no number, yet it applies to this session.
    std::string cfg = std::string(kBaseConfig) + "\n[faults]\nunexpected = EndTxn ConfirmResp\n";
    startWith(cfg);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("ALPHA", "SECRET1"));
    ASSERT_TRUE(c.send(Out(18, 4).done()));
    ASSERT_TRUE(c.send(Out(4, 4).done()));
    Verb v;
    ASSERT_TRUE(c.recv(v));
    EXPECT_EQ(v.code, 10u);
}

TEST_F(ServerTest, VerbsLongerThanTheirLayoutOrWithGapsAreMalformed)
{
    startWith(kBaseConfig);
    // Header and byte count agree at 6, so only the layout, which ends after the 4-byte header, is
    // broken.
    Bytes identify6 = {0x00, 0x06, 29, 0xA5, 0, 0};
    // A correct extended header of 12 bytes, but on a code that may not use it.
    Bytes identifyExt = {0, 0, 8, 0xA5, 0, 0, 0, 29, 0, 0, 0, 12};
    // FSQry with a gap before its pattern, with the fields in reverse
    // order, and with bytes behind its last field.
    Bytes gap = Out(179, 12).v(4, bytes("")).v(8, Bytes{0x18}).done();
    // The extra byte becomes the first of the data area, in front of the pattern.
    gap.insert(gap.begin() + 12, 0x55);
    // The length is brought up to 14, so that the gap is the only fault left.
    gap[0] = 0; gap[1] = uint8_t(gap.size());
    gap[8] = 0; gap[9] = 1;                         // the pattern now starts at 1
    Bytes reversed = Out(179, 12).v(4, bytes("ALPHA")).v(8, Bytes{0x18}).done();
    // The six data bytes stay covered without a gap: pattern at 0, node name at 1 to 5. Only the
    // order of the descriptors is wrong.
    reversed[5] = 1; reversed[9] = 0;               // node at 1, pattern at 0
    Bytes behind = Out(179, 12).v(4, bytes("")).v(8, Bytes{0x18}).done();
    behind.push_back(0);
    // Counts the added byte, so the server reads it as part of this verb and not as the start of
    // the next.
    behind[1] = uint8_t(behind.size());
    Bytes endTxn7 = {0x00, 0x07, 19, 0xA5, 1, 0, 0};
    const BadVerb cases[] = {
        {"Identify of 6 bytes", 0, identify6, "FAULT badlayout: Identify of 6 bytes"},
        {"Identify in the extended header", 0, identifyExt, "FAULT badlayout: extended header on code 29"},
        {"gap in the data area", 2, gap, "FAULT badlayout: FSQry: a gap of 1 bytes"},
        {"fields out of descriptor order", 2, reversed, "FAULT badlayout: FSQry: the field of the descriptor at +8 lies before"},
        {"bytes behind the fields", 2, behind, "FAULT badlayout: FSQry: 1 bytes past the fields"},
        {"EndTxn of 7 bytes", 2, endTxn7, "FAULT badlayout: EndTxn: 1 bytes past"},
    };
    int session = 0;
    for (const BadVerb& k : cases) {
        SCOPED_TRACE(k.name);
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ++session;
        if (k.stage == 2) { ASSERT_TRUE(c.logon("ALPHA", "SECRET1")); }
        // Unlike the first table, stage 2 here also opens a transaction; otherwise the sequence
        // would be faulted before the layout.
        if (k.stage == 2) { ASSERT_TRUE(c.sendRaw(Out(18, 4).done())); }
        ASSERT_TRUE(c.sendRaw(k.bytes));
        EXPECT_TRUE(c.closedByPeer());
        std::string line = "S" + std::to_string(session) + " " + k.faultClass;
        // The journal is printed along with the wanted line, as the tail of the message names the
        // exact finding.
        EXPECT_TRUE(server.waitJournal(line)) << line << "\n" << server.journal();
    }
    Client d;
    ASSERT_TRUE(d.connect(server.port()));
    EXPECT_TRUE(d.logon("ALPHA", "SECRET1"));
}

TEST_F(ServerTest, IdleSessionIsEndedAfterTheIdleTimeOut)
{
    std::string config = kBaseConfig;
    // Puts the key directly under its section header; 9 is the length of "[server]" with its
    // newline. If the header were absent, replace would throw.
    config.replace(config.find("[server]\n"), 9, "[server]\nidletimeout = 1\n");
    startWith(config);
    // Silent before any verb, and silent after a signed-on session's last
    // answer: both are ended, and the server serves on.
    Client quiet;
    // Connected first, so this is S1 in the journal and the signed-on session is S2.
    ASSERT_TRUE(quiet.connect(server.port()));
    Client c = session();
    // The limits are far above the one second of the time-out, so a slow machine does not fail the
    // test.
    EXPECT_TRUE(quiet.closedByPeer(10000));
    EXPECT_TRUE(c.closedByPeer(10000));
    EXPECT_TRUE(server.waitJournal("S1 CLOSE idle for 1 s", 5000)) << server.journal();
    EXPECT_TRUE(server.waitJournal("S2 CLOSE idle for 1 s", 5000)) << server.journal();
    Client d = session();
    signOff(d);
}
