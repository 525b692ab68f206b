// Administrative sessions of the test server: AdmCmd answered from the
// scripted table as a response stream cut into AdmCmdResp verbs, the
// confirmation round, enciphered command text, console and mount streams,
// answers from the server's state and the fault switches of the stream.
#include "servertest.h"

#include <unistd.h>

using namespace tsc;

namespace {

// Runs administrative sessions against a test server whose answers are scripted, and compares the
// response streams byte for byte with streams built here by hand. This script is appended to the
// base configuration; admin() signs on, admCmd() builds the command verb and readStream() joins
// the data of the response verbs, whatever their sizes. The expected bytes come from the small
// record builders, so a change to an answer in the script needs the same change in statusStream()
// or in the test that uses it. Journal lines confirm what the server understood.
const char* kAnswers = R"(
[admin PLAIN]
password = open1
authentication = off

[answer]
pattern = Q STAT*
text = Server status~
table = Two columns
column = 10 1 Name
column = 6 2 Count
row = s:ALPHA | u:70000
row = s:BETA | i:-5
console = 42 BOSS QEW0001I a console line
end = 0 2

[answer]
pattern = DELETE VOLUME *
confirm = yes
screen = volume deleted

[console]
console = 7 SERVER QEW0002I first
console = 8 SERVER second

[mount]
console = 9 LIB mount volume A1
)";

// Numbers travel with the high byte first.
void put16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); }
// Two 16-bit halves, high half first: 70000 becomes 0, 1, 17, 112.
void put32(Bytes& b, uint32_t v) { put16(b, uint16_t(v >> 16)); put16(b, uint16_t(v)); }
// Writes neither a length nor a terminator; a caller that needs a length puts it in front.
void putText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// A type byte, three zero bytes, a 16-bit length and the value: cell(1, bytes("ALPHA")) takes 6 +
// 5 = 11 bytes.
Bytes cell(uint8_t type, const Bytes& v)
{
    Bytes b = {type, 0, 0, 0};
    put16(b, uint16_t(v.size()));
    b.insert(b.end(), v.begin(), v.end());
    return b;
}

// A 16-byte head with the number n, nine pairs of 16-bit offset and length, then the texts: 52
// bytes before the first character.
Bytes consoleRecord(int32_t n, const std::string& name, const std::string& msg)
{
    Bytes b = {5, 0, 0, 0, 0};
    put32(b, uint32_t(n));
    b.insert(b.end(), 7, 0);
    // Counts from the start of the text area, not of the record. For "BOSS" and the 23-byte
    // message of the script, pair 1 is 0, 4 and pair 8 is 4, 23.
    uint16_t off = 0;
    for (int i = 0; i < 9; ++i) {
        // Only pairs 1 and 8 carry text. The empty ones still get the running offset, so pairs 2
        // to 7 hold 4, 0 in that example and not 0, 0.
        size_t len = i == 1 ? name.size() : i == 8 ? msg.size() : 0;
        put16(b, off);
        put16(b, uint16_t(len));
        off = uint16_t(off + len);
    }
    putText(b, name);
    putText(b, msg);
    return b;
}

// The stream of "Q STAT*", laid out here from the record layouts.
Bytes statusStream()
{
    // Record type 1 is plain text behind a 16-bit length. The tilde belongs to the 14 bytes and is
    // passed on unchanged.
    Bytes s = {1};
    put16(s, 14);
    putText(s, "Server status~");
    // Record type 2 opens a table: number of columns, length of the title, title, then the
    // columns.
    s.push_back(2);
    put16(s, 2);
    put16(s, 11);
    putText(s, "Two columns");
    // Width, alignment, length of the heading and heading, from "column = 10 1 Name"; alignment 1
    // is left and 2 is right.
    put16(s, 10); s.push_back(1); put16(s, 4); putText(s, "Name");
    put16(s, 6); s.push_back(2); put16(s, 5); putText(s, "Count");
    Bytes n70000, nm5;
    put32(n70000, 70000);
    // The negative value goes out in two's complement: 255, 255, 255, 251.
    put32(nm5, uint32_t(-5));
    // The cells follow each other without a mark between rows; with two columns the third cell
    // opens the second row. Types 1, 2 and 3 answer to s:, u: and i: in the script.
    for (const Bytes& c : {cell(1, bytes("ALPHA")), cell(2, n70000), cell(1, bytes("BETA")), cell(3, nm5)})
        s.insert(s.end(), c.begin(), c.end());
    // Shaped like the head of an empty cell, so a reader that expects a cell takes six bytes and
    // learns that the table is over.
    const Bytes endTable = {255, 0, 0, 0, 0, 0};
    s.insert(s.end(), endTable.begin(), endTable.end());
    Bytes con = consoleRecord(42, "BOSS", "QEW0001I a console line");
    s.insert(s.end(), con.begin(), con.end());
    // The closing record from "end = 0 2": a 16-bit 0 and a 32-bit 2. endRecord() does not fit
    // here because it leaves the second number 0.
    const Bytes end = {255, 0, 0, 0, 0, 0, 2};
    s.insert(s.end(), end.begin(), end.end());
    return s;
}

// Seven bytes in all; endRecord(3) is 255, 0, 3, 0, 0, 0, 0.
Bytes endRecord(uint16_t code)
{
    Bytes b = {255};
    put16(b, code);
    put32(b, 0);
    return b;
}

// The fixed part is 10 bytes: the descriptor of the text at 4, commit at 8, confirm at 9. The text
// follows it.
Bytes admCmd(const Client& c, const std::string& command, uint8_t commit, uint8_t confirm)
{
    Bytes t = c.serverText(command);
    // Enciphers in place without changing the length. Whether this happens depends on the client's
    // key, so the verb must be built after authentication.
    if (c.haveKey) cbc(true, c.sessionKey, kVector, t.data(), t.size());
    return Out(240, 10).v(4, t).b(8, commit).b(9, confirm).done();
}

// Reads AdmCmdResp verbs until `want` stream bytes came; the sizes of the verbs' data.
bool readStream(Client& c, size_t want, Bytes& stream, std::vector<size_t>* pieces = nullptr)
{
    // Lets a test reuse one buffer for several answers; pieces is not cleared and keeps growing.
    stream.clear();
    Verb v;
    while (stream.size() < want) {
        // A verb other than AdmCmdResp (241) ends the reading, with the bytes so far left in
        // stream.
        if (!c.recv(v) || v.code != 241) return false;
        stream.insert(stream.end(), v.bytes.begin() + 4, v.bytes.end());
        if (pieces) pieces->push_back(v.bytes.size() - 4);
    }
    // Overshooting fails too: a last verb that brings more than the expected bytes makes the sizes
    // differ.
    return stream.size() == want;
}

class AdminTest : public ServerTest {
protected:
    void SetUp() override { startWith(std::string(kBaseConfig) + kAnswers); }
    // The extra text lands behind the [mount] section, so it has to begin with a section header of
    // its own. Sessions are numbered from 1 again for the fault sections.
    void restartWith(const std::string& extra)
    {
        server.stop();
        startWith(std::string(kBaseConfig) + kAnswers + extra);
    }
    // Type 7 takes commands, 6 streams the console and 10 the mounts. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    Client admin(uint8_t type = 7)
    {
        Client c;
        EXPECT_TRUE(c.connect(server.port()));
        EXPECT_TRUE(c.identify());
        EXPECT_EQ(c.signOn("BOSS", type, 1).result, 0);
        EXPECT_EQ(c.authenticate("CHIEF"), 1);
        return c;
    }
};

} // namespace

TEST_F(AdminTest, CommandIsAnsweredWithPlainTableAndConsoleRecords)
{
    Client c = admin();
    // Without a key admCmd() would send plain text, and the journal line below would not say
    // enciphered.
    ASSERT_TRUE(c.haveKey);
    const Bytes want = statusStream();
    // The lower-case text still matches the pattern Q STAT*, and confirm 1 brings no question
    // because that answer is not marked confirm.
    ASSERT_TRUE(c.send(admCmd(c, "q status", 1, 1)));
    Bytes got;
    std::vector<size_t> pieces;
    ASSERT_TRUE(readStream(c, want.size(), got, &pieces));
    EXPECT_EQ(got, want);
    EXPECT_EQ(pieces.size(), 1u);   // it fits one verb
    signOff(c);
    EXPECT_TRUE(journalHas("ADMIN command \"q status\" commit 1 confirm 1 enciphered"));
    EXPECT_TRUE(journalHas("ADMIN answer of pattern \"Q STAT*\""));
}

TEST_F(AdminTest, StreamSplitAtEveryByteBoundaryAcrossVerbs)
{
    // Session K cuts the answer after K bytes; one more cuts every byte.
    const Bytes want = statusStream();
    std::string faults;
    // Pass 3 adds section [faults 3] with admsplit = 3. The stream has 185 bytes, so this makes
    // 184 sections and the next line the last.
    for (size_t k = 1; k < want.size(); ++k) faults += "[faults " + std::to_string(k) + "]\nadmsplit = " + std::to_string(k) + "\n";
    faults += "[faults " + std::to_string(want.size()) + "]\nadmchunk = 1\n";
    restartWith(faults);
    // k is both the number of the session and the place of the cut, so each pass must open exactly
    // one connection.
    for (size_t k = 1; k <= want.size(); ++k) {
        SCOPED_TRACE(k);
        Client c = admin();
        ASSERT_TRUE(c.send(admCmd(c, "Q STATUS", 1, 0)));
        Bytes got;
        // New in each pass, since readStream() only appends to it.
        std::vector<size_t> pieces;
        ASSERT_TRUE(readStream(c, want.size(), got, &pieces));
        EXPECT_EQ(got, want);
        if (k < want.size()) EXPECT_EQ(pieces, (std::vector<size_t>{k, want.size() - k}));
        else EXPECT_EQ(pieces, std::vector<size_t>(want.size(), 1));
        c.close();
    }
}

TEST_F(AdminTest, ConfirmationRoundAsksThenRunsTheResentCommand)
{
    Client c = admin();
    Bytes got;
    ASSERT_TRUE(c.send(admCmd(c, "delete volume VOL1", 1, 1)));
    // The question is a bare end record with code 1; nothing is run yet.
    ASSERT_TRUE(readStream(c, 7, got));
    EXPECT_EQ(got, endRecord(1));
    // The same text with confirm 0 is the consent.
    ASSERT_TRUE(c.send(admCmd(c, "delete volume VOL1", 1, 0)));
    // Record type 4 with the 14 bytes from the screen line of the script.
    Bytes want = {4, 0, 14};
    putText(want, "volume deleted");
    Bytes e = endRecord(0);
    want.insert(want.end(), e.begin(), e.end());
    ASSERT_TRUE(readStream(c, want.size(), got));
    EXPECT_EQ(got, want);
    signOff(c);
    EXPECT_TRUE(journalHas("ADMIN asks confirmation for \"delete volume VOL1\""));
    EXPECT_TRUE(journalHas("ADMIN confirmed"));
}

TEST_F(AdminTest, CommandTextIsDecipheredUnderTheSessionKeyOrTakenPlain)
{
    // 22 bytes: two whole blocks and a residual of 6 under the key; the
    // administrator without authentication sends the text as it is.
    const std::string command = "Q STATUS FORMAT=DETAIL";
    Client c = admin();
    ASSERT_TRUE(c.haveKey);
    Bytes sent = admCmd(c, command, 0, 0);
    // The text starts at byte 10, behind the fixed part, and must not be readable there.
    EXPECT_NE(Bytes(sent.begin() + 10, sent.end()), bytes(command));
    ASSERT_TRUE(c.send(sent));
    Bytes got;
    const Bytes want = statusStream();
    ASSERT_TRUE(readStream(c, want.size(), got));
    EXPECT_EQ(got, want);
    signOff(c);

    Client p;
    ASSERT_TRUE(p.connect(server.port()));
    ASSERT_TRUE(p.identify());
    ASSERT_EQ(p.signOn("PLAIN", 7, 1).result, 0);
    Verb v;
    // This verb has to be taken off first; readStream() would meet it in place of 241 and fail.
    ASSERT_TRUE(p.recv(v));   // AuthResult at once
    ASSERT_FALSE(p.haveKey);
    ASSERT_TRUE(p.send(admCmd(p, command, 0, 0)));
    ASSERT_TRUE(readStream(p, want.size(), got));
    EXPECT_EQ(got, want);
    signOff(p);
    EXPECT_TRUE(journalHas("ADMIN command \"" + command + "\" commit 0 confirm 0 enciphered"));
    EXPECT_TRUE(journalHas("ADMIN command \"" + command + "\" commit 0 confirm 0 plain"));
}

TEST_F(AdminTest, CommitRollbackHaltAndUnknownCommands)
{
    Client c = admin();
    Bytes got;
    // Neither command has an entry in the script; the server answers them itself with code 0.
    for (const char* t : {"COMMIT", "ROLLBACK"}) {
        ASSERT_TRUE(c.send(admCmd(c, t, 1, 0)));
        ASSERT_TRUE(readStream(c, 7, got));
        EXPECT_EQ(got, endRecord(0)) << t;
    }
    ASSERT_TRUE(c.send(admCmd(c, "frobnicate", 1, 1)));
    Bytes want = {1, 0, 29};
    putText(want, "Command not known: frobnicate");
    Bytes e = endRecord(3);
    want.insert(want.end(), e.begin(), e.end());
    ASSERT_TRUE(readStream(c, want.size(), got));
    EXPECT_EQ(got, want);
    // The command that gets no answer, sent without confirmation.
    ASSERT_TRUE(c.send(admCmd(c, "halt", 1, 0)));
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_TRUE(journalHas("ADMIN commit"));
    EXPECT_TRUE(journalHas("ADMIN rollback"));
    EXPECT_TRUE(journalHas("ADMIN halt"));
}

TEST_F(AdminTest, ConsoleAndMountSessionsStreamWithoutACommand)
{
    struct Case { uint8_t type; Bytes want; };
    Bytes console = consoleRecord(7, "SERVER", "QEW0002I first");
    Bytes second = consoleRecord(8, "SERVER", "second");
    console.insert(console.end(), second.begin(), second.end());
    Bytes mount = consoleRecord(9, "LIB", "mount volume A1");
    Bytes e = endRecord(0);
    console.insert(console.end(), e.begin(), e.end());
    mount.insert(mount.end(), e.begin(), e.end());
    // The type given at sign-on alone chooses the stream. Each ends with an end record of code 0
    // behind its last console record.
    for (const Case& k : {Case{6, console}, Case{10, mount}}) {
        SCOPED_TRACE(int(k.type));
        Client c = admin(k.type);
        Bytes got;
        ASSERT_TRUE(readStream(c, k.want.size(), got));
        EXPECT_EQ(got, k.want);
        signOff(c);
    }
}

TEST_F(AdminTest, QueriesAnsweredFromTheServersState)
{
    {
        Client n = session();
        uint8_t vote = 0, reason = 0;
        // Gives ALPHA the one file space that the table below counts; the vote must be 1 before
        // the query makes sense.
        ASSERT_TRUE(n.change({fsAdd(n, "/home", "EXT4", {}, '/', 0, 0, 0)}, vote, reason));
        ASSERT_EQ(vote, 1);
    }
    Client c = admin();
    ASSERT_TRUE(c.send(admCmd(c, "query node", 1, 0)));
    // Columns "Node Name" 20 left, "File Spaces" 10 right; a row per node of the configuration.
    Bytes want = {2};
    put16(want, 2);
    put16(want, 5);
    putText(want, "Nodes");
    put16(want, 20); want.push_back(1); put16(want, 9); putText(want, "Node Name");
    put16(want, 10); want.push_back(2); put16(want, 11); putText(want, "File Spaces");
    for (auto [name, count] : {std::pair{"ALPHA", 1u}, std::pair{"BETA", 0u}}) {
        Bytes num;
        put32(num, count);
        for (const Bytes& x : {cell(1, bytes(name)), cell(2, num)}) want.insert(want.end(), x.begin(), x.end());
    }
    // The end of the table, six bytes, and the end record with code 0, seven bytes.
    const Bytes tail = {255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0};
    want.insert(want.end(), tail.begin(), tail.end());
    Bytes got;
    ASSERT_TRUE(readStream(c, want.size(), got));
    EXPECT_EQ(got, want);
    // The file spaces name their node, name and id.
    ASSERT_TRUE(c.send(admCmd(c, "q filespace", 1, 0)));
    Verb v;
    ASSERT_TRUE(c.recv(v));
    std::string all(v.bytes.begin(), v.bytes.end());
    EXPECT_NE(all.find("ALPHA"), std::string::npos);
    EXPECT_NE(all.find("/home"), std::string::npos);
    signOff(c);
}

TEST_F(AdminTest, StreamFaultSwitches)
{
    // 1: an unknown record type first; 2: dropped after 10 bytes; 3: a ping
    // refused; 4: an AdmCmdResp of a bad length.
    restartWith("[faults 1]\nunknownrecord = 9\n[faults 2]\nadmdrop = 10\n[faults 3]\nrefuseping = yes\n"
                "[faults 4]\nshortlength = AdmCmdResp\n");
    const Bytes want = statusStream();
    Bytes got;
    {
        // The blocks must keep their order, as the first connection gets [faults 1], the second
        // [faults 2] and so on.
        Client c = admin();
        ASSERT_TRUE(c.send(admCmd(c, "Q STATUS", 1, 0)));
        // One byte longer than usual: the unknown record type stands in front of the complete
        // answer.
        ASSERT_TRUE(readStream(c, want.size() + 1, got));
        EXPECT_EQ(got[0], 9);
        EXPECT_EQ(Bytes(got.begin() + 1, got.end()), want);
    }
    {
        Client c = admin();
        ASSERT_TRUE(c.send(admCmd(c, "Q STATUS", 1, 0)));
        ASSERT_TRUE(readStream(c, 10, got));
        EXPECT_EQ(Bytes(got.begin(), got.end()), Bytes(want.begin(), want.begin() + 10));
        EXPECT_TRUE(c.closedByPeer());
    }
    {
        Client c = admin();
        ASSERT_TRUE(c.send(Out(24, 4).done()));
        EXPECT_TRUE(c.closedByPeer());
    }
    {
        Client c = admin();
        ASSERT_TRUE(c.send(admCmd(c, "Q STATUS", 1, 0)));
        Bytes head;
        // Only the header is read, raw, because its length of 2 is less than the header itself.
        ASSERT_TRUE(c.recvBytes(head, 4));
        EXPECT_EQ(be16(head, 0), 2);
        EXPECT_EQ(head[2], 241);
    }
    EXPECT_TRUE(journalHas("SWITCH admdrop after 10 bytes of the answer"));
    EXPECT_TRUE(journalHas("SWITCH refuseping"));
}

TEST_F(AdminTest, NodeSessionMayNotSendAdministrativeCommands)
{
    Client n = session();
    ASSERT_TRUE(n.send(admCmd(n, "Q STATUS", 1, 0)));
    EXPECT_TRUE(n.closedByPeer());
    EXPECT_TRUE(journalHas("FAULT sequence: AdmCmd in a node session"));
}
