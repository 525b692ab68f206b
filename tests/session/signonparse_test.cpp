// The parsers of the sign-on, transaction, file-space and access-rule
// answers, fed bytes written by hand from the verb layouts: what each keeps
// in session items or hands back, and 136 without a read outside the verb
// for malformed answers (bad vchar fields, short fixed parts, lengths that
// do not fit). The sanitizer build runs the same cases.
#include "session/commobj.h"
#include "session/cufsauth.h"
#include "session/cusignon.h"
#include "session/cutxn.h"
#include "session/optquery.h"
#include "filedesc/filespec.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "tests/support/signontest.h"

namespace {

// IdentifyResp: server byte 7, the code page, 2024-03-05 10:20:30, the two
// texts, level 3.1.2.1, functions 3, 6 and 9.
std::string identifyResp(int codePage, const std::string& name, const std::string& type)
{
    // The fixed part is 45 bytes: header 0 to 3, server byte 4, code page 5, date 6 to 12, the
    // name's offset and length 13 to 16, the type's 17 to 20, level 21 to 28, function map 29 to
    // 44. Offsets count from byte 45, so with LOOPBACK and ZQTEST the name is at 0 with length 8,
    // the type at 8 with length 6, and the verb is 59 bytes long. The malformed cases rely on
    // these positions.
    std::string v = hx("00 00 1e a5 07") + char(codePage) + hx("07 e8 03 05 0a 14 1e") + hx("00 00") +
                    char(0) + char(name.size()) + char(0) + char(name.size()) + char(0) + char(type.size()) +
                    hx("00 03 00 01 00 02 00 01") + hx("12 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00") + name +
                    type;
    // The length is filled in last, once the texts are attached. Only its low byte is written, so
    // the verb must stay under 256 bytes.
    v[1] = char(v.size());
    return v;
}

std::string asHex(const std::string& bytes) { return toHex(bytes); }

struct Parse : ::testing::Test {
    // The test flags are global to the program. Left on, the day shift of one test would change
    // the server date in every later one.
    void TearDown() override { trTestVec[TF_BUMPDAYS].set = 0; }
};

} // namespace

TEST_F(Parse, IdentifyResponseFillsTheServerItems)
{
    PeerSession ps(asHex(identifyResp(21, "LOOPBACK", "ZQTEST")));
    Sess_o* s = ps.s;
    ASSERT_EQ(cuIdentifyResp(s), 0);
    EXPECT_EQ(s->sessGetUint8(s, SI_IDENTIFY_BYTE), 7);
    EXPECT_EQ(s->sessGetUint8(s, SI_SERVER_CODEPAGE), 21);
    EXPECT_STREQ(s->sessGetString(s, SI_SERVER_NAME), "LOOPBACK");
    EXPECT_STREQ(s->sessGetString(s, SI_SERVER_TYPE), "ZQTEST");
    nfDate d = s->sessGetDate(s, SI_SERVER_DATE);
    EXPECT_EQ(toHex(std::string(reinterpret_cast<char*>(d.b), 7)), toHex(hx("07 e8 03 05 0a 14 1e")));
    uint16_t v, r, l, sub;
    s->sessGetServerLevel(s, &v, &r, &l, &sub);
    // The four parts are folded into one number for the comparison: 3 * 1000 + 1 * 100 + 2 * 10 +
    // 1 is 3121.
    EXPECT_EQ(v * 1000 + r * 100 + l * 10 + sub, 3121);
    EXPECT_TRUE(s->sessTestFuncMap(s, SERVER_FUNC_PARTIAL_RETRIEVE));
    EXPECT_TRUE(s->sessTestFuncMap(s, SERVER_FUNC_ENHANCED));
    EXPECT_TRUE(s->sessTestFuncMap(s, SERVER_FUNC_ARCHIVE_DIRS));
    // The map bytes 0x12 0x40 hold functions 3, 6 and 9 only; this one is checked to show that a
    // function the server did not name stays off.
    EXPECT_FALSE(s->sessTestFuncMap(s, SERVER_FUNC_LARGE_BUFFERS));
}

TEST_F(Parse, IdentifyResponseOfAnEbcdicServerWithBumpedDays)
{
    trTestVec[TF_BUMPDAYS].set = 1;
    // 27 days after 5 March is 1 April, so the shift has to carry into the next month. The time of
    // day stays as sent.
    trTestVec[TF_BUMPDAYS].value = 27;
    // The names are sent as EBCDIC bytes: d3 d6 d6 d7 c2 c1 c3 d2 spells LOOPBACK. Code page 22 in
    // the same answer makes the parser translate them, so it has to be taken into account before
    // the texts are stored.
    PeerSession ps(asHex(identifyResp(22, hx("d3 d6 d6 d7 c2 c1 c3 d2"), hx("e9 d8 e3 c5 e2 e3"))));
    Sess_o* s = ps.s;
    ASSERT_EQ(cuIdentifyResp(s), 0);
    EXPECT_EQ(s->sessGetUint8(s, SI_SERVER_CODEPAGE), 22);
    EXPECT_STREQ(s->sessGetString(s, SI_SERVER_NAME), "LOOPBACK");
    EXPECT_STREQ(s->sessGetString(s, SI_SERVER_TYPE), "ZQTEST");
    nfDate d = s->sessGetDate(s, SI_SERVER_DATE);
    EXPECT_EQ(toHex(std::string(reinterpret_cast<char*>(d.b), 7)), toHex(hx("07 e8 04 01 0a 14 1e")));
}

TEST_F(Parse, MalformedAnswersGive136AndCloseTheSession)
{
    std::string good = identifyResp(21, "LOOPBACK", "ZQTEST");
    std::string badName = good, badType = good, shortVerb = good.substr(0, 20);
    badName[13] = char(0xff);                    // server name offset 0xff00
    badType[19] = char(0x40);                    // server type longer than the verb
    // The length is set to the 20 bytes really sent. With the old length the parser would wait for
    // the missing bytes instead of finding the verb shorter than its fixed part.
    shortVerb[1] = char(20);
    std::string badPage = identifyResp(7, "LOOPBACK", "ZQTEST");
    // Each reply breaks one rule. In the SignOnResp case the name is said to start at offset 16
    // while only two bytes of text follow the fixed part. The SignOnEResp case announces a vector
    // of 0x7d, or 125, bytes but ends after its 29 fixed ones. The short AuthResult stops after
    // the date, one byte before the verdict.
    struct Case { const char* what; std::string reply; int (*parse)(Sess_o*); } cases[] = {
        // The sign-on goes no further with a code page it cannot read.
        {"IdentifyResp: code page neither ASCII nor EBCDIC", asHex(badPage), cuIdentifyResp},
        {"IdentifyResp: name outside", asHex(badName), cuIdentifyResp},
        {"IdentifyResp: type outside", asHex(badType), cuIdentifyResp},
        {"IdentifyResp: short", asHex(shortVerb), cuIdentifyResp},
        {"IdentifyResp: another verb", "00 04 18 a5", cuIdentifyResp},
        {"SignOnResp: name outside", "00 14 1c a5 00 10 00 02 00 01 01 02 01 02 01 01 00 40 4c 42", cuSignOnResp},
        {"SignOnResp: short", "00 10 1c a5 00 00 00 00 00 01 01 02 01 02 01 01", cuSignOnResp},
        {"SignOnEResp: vector outside",
         "00 1d 1f a5 00 00 00 00 7d 00 00 01 2c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", cuSignOnEResp},
        {"SignOnEResp: another verb", "00 14 1c a5 00 00 00 02 00 01 01 02 01 02 01 01 00 40 4c 42", cuSignOnEResp},
        {"AuthResult: short", "00 0b 11 a5 07 e8 03 05 0a 14 1e", cuGetAuthResult},
        {"AuthResult: another verb", "00 04 18 a5", cuGetAuthResult},
        {"Ping answered by Identify", "00 04 1d a5", cuPing},
        {"SignOnAsAdminResp: short", "00 07 28 a5 00 00 01", cuSignOnAsAdminResp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeerSession ps(c.reply);
        Sess_o* s = ps.s;
        s->sessSetUint8(s, SI_SERVER_CODEPAGE, 21);
        // A known name is stored first, so the last check can tell that a refused answer leaves
        // the item as it was.
        s->sessSetString(s, SI_SERVER_NAME, "BEFORE");
        LogCapture log;
        EXPECT_EQ(c.parse(s), RC_INVALID_VERB);
        EXPECT_GE(log.count("Verb "), 1u) << log.text();   // the verb's dump reached the error log
        EXPECT_STREQ(s->sessGetString(s, SI_SERVER_NAME), "BEFORE");
    }
}

// A server that stops answering during the sign-on: each wait ends as a
// lost connection once the receive bound has passed, also in the middle of
// a verb.
TEST_F(Parse, AServerThatStopsAnsweringIsALostConnection)
{
    // In the second case the header promises 0x1e, or 30, bytes and six arrive, so the wait ends
    // inside the body. The result must still be the lost connection and not the invalid verb that
    // a complete but wrong answer gives.
    struct Case { const char* what; const char* reply; int (*parse)(Sess_o*); } cases[] = {
        {"IdentifyResp never comes", "", cuIdentifyResp},
        {"IdentifyResp cut short", "00 1e 1e a5 07 15", cuIdentifyResp},
        {"SignOnResp never comes", "", cuSignOnResp},
        {"AuthResult never comes", "", cuGetAuthResult},
        {"Ping unanswered", "", cuPing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeerSession ps(c.reply);
        Sess_o* s = ps.s;
        // Without this short bound the test would last as long as the session's ordinary wait. The
        // limit of five seconds below leaves room for a slow machine.
        commSetRecvBound(s->sessGetCommt(s), 1);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.parse(s), RC_TCPIP_FAILURE);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    }
}

TEST_F(Parse, VerbLengthsBeyondTheBufferAreRefusedBeforeTheBody)
{
    // A length field over the verb buffer, and one below the header.
    for (const char* reply : {"ff ff 1e a5", "00 02 1e a5"}) {
        SCOPED_TRACE(reply);
        PeerSession ps(reply);
        Sess_o* s = ps.s;
        EXPECT_EQ(cuIdentifyResp(s), RC_INVALID_VERB);
        EXPECT_TRUE(s->sessIsInit(s));   // the session was closed
    }
}

TEST_F(Parse, SignOnResponseResults)
{
    // Result 0 is success, and 19 is success too but is remembered in SI_RESULT_19. The refusals
    // come back as 50 plus the result, so 2 gives 52 and 3 gives 53.
    struct Case { int result; int rc; bool item45; } cases[] = {{0, 0, false}, {19, 0, true}, {2, 52, false}, {3, 53, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        char result[4];
        snprintf(result, sizeof result, "%02x", c.result);
        // The name has offset 0 and length 2 and is the "LB" at the end; the result byte follows
        // that field. Then come seven single bytes, and 00 40 is the limit of 64 objects.
        PeerSession ps(std::string("00 14 1c a5 00 00 00 02 ") + result + " 01 01 02 01 02 01 01 00 40 4c 42");
        Sess_o* s = ps.s;
        EXPECT_EQ(cuSignOnResp(s), c.rc);
        EXPECT_EQ(bool(s->sessGetBool(s, SI_RESULT_19)), c.item45);
        // Checked for every result, so the items have to be filled even when the sign-on is
        // refused.
        EXPECT_STREQ(s->sessGetString(s, SI_SIGNON_NAME), "LB");
        EXPECT_EQ(s->sessGetUint8(s, SI_REGISTRATION), 1);
        EXPECT_EQ(s->sessGetUint8(s, SI_COMPRESSION), 1);
        EXPECT_EQ(s->sessGetUint8(s, SI_SERVER_11), 2);
        EXPECT_EQ(s->sessGetUint8(s, SI_ARCHIVE_DELETE), 1);
        EXPECT_EQ(s->sessGetUint8(s, SI_BACKUP_DELETE), 2);
        EXPECT_EQ(s->sessGetUint8(s, SI_SERVER_15), 1);
        EXPECT_EQ(s->sessGetUint8(s, SI_AUTH_REQUIRED), 1);
        EXPECT_EQ(s->sessGetUint16(s, SI_MAX_TXN_OBJECTS), 64);
    }
}

TEST_F(Parse, EnhancedSignOnResponseKeepsTheEventVector)
{
    std::string vector(125, '\0');
    vector[0] = char(0x80);    // event 14000
    vector[124] = char(0x01);  // event 14999
    // The fixed part has 29 bytes and the vector 125, together 154 or 0x9a. The vector's field
    // says offset 0 and length 0x7d, and 00 00 01 2c is the value 300.
    std::string reply = hx("00 9a 1f a5 00 00 00 00 7d 00 00 01 2c") + std::string(16, '\0') + vector;
    {
        PeerSession ps(toHex(reply));
        Sess_o* s = ps.s;
        ASSERT_EQ(cuSignOnEResp(s), 0);
        EXPECT_EQ(s->sessGetUint32(s, SI_SIGNON_E_VALUE), 300u);
        EXPECT_TRUE(s->sessTestEventVector(s, 14000));
        EXPECT_FALSE(s->sessTestEventVector(s, 14001));
        EXPECT_TRUE(s->sessTestEventVector(s, 14999));
    }
    // Byte 4 is the result, and 5 comes back as 55 by the same rule of adding 50.
    reply[4] = 5;
    PeerSession ps(toHex(reply));
    EXPECT_EQ(cuSignOnEResp(ps.s), 55);
}

TEST_F(Parse, AuthenticationResultAndData)
{
    {
        // The byte after the seven of the date is the verdict: 01 is accepted, and 00 in the next
        // block gives RC_AUTH_FAILURE although the verb itself is well formed.
        PeerSession ps("00 0c 11 a5 07 e8 03 05 0a 14 1e 01");
        ASSERT_EQ(cuGetAuthResult(ps.s), 0);
        nfDate d = ps.s->sessGetDate(ps.s, SI_AUTH_DATE);
        EXPECT_EQ(d.b[1], 0xe8);
    }
    {
        PeerSession ps("00 0c 11 a5 07 e8 03 05 0a 14 1e 00");
        EXPECT_EQ(cuGetAuthResult(ps.s), RC_AUTH_FAILURE);
    }
    {
        // 24 bytes of data into a 16-byte buffer: refused, nothing copied past it.
        std::string reply = hx("00 20 16 a5 00 00 00 18") + std::string(24, 'k');
        PeerSession ps(toHex(reply));
        uint8_t buf[17] = {};
        // The length goes in as the room in the buffer and comes back as the number of bytes
        // received. The buffer has a 17th byte that is not announced, and it must stay 0.
        uint16_t len = 16;
        EXPECT_EQ(cuGetSignOnAuth(ps.s, buf, &len), RC_INVALID_VERB);
        EXPECT_EQ(buf[16], 0);
    }
    {
        // Exactly as much data as there is room is still accepted; the limit counts no terminator.
        std::string reply = hx("00 18 16 a5 00 00 00 10") + std::string(16, 'k');
        PeerSession ps(toHex(reply));
        uint8_t buf[16] = {};
        uint16_t len = sizeof buf;
        EXPECT_EQ(cuGetSignOnAuth(ps.s, buf, &len), 0);
        EXPECT_EQ(len, 16);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 16), std::string(16, 'k'));
    }
}

TEST_F(Parse, EndTxnAndConfirmAnswers)
{
    // A ConfirmResp carries one byte: 1 lets the transaction go on, and 2 says it will abort. A
    // different verb and a ConfirmResp without that byte are both invalid.
    struct Case { const char* reply; int rc; } confirm[] = {
        {"00 05 0a a5 01", 0}, {"00 05 0a a5 02", RC_WILL_ABORT}, {"00 04 18 a5", RC_INVALID_VERB},
        {"00 04 0a a5", RC_INVALID_VERB},
    };
    for (const auto& c : confirm) {
        SCOPED_TRACE(c.reply);
        PeerSession ps(c.reply);
        EXPECT_EQ(cuConfirm(ps.s), c.rc);
    }
    struct End { const char* reply; int rc; } ends[] = {
        {"00 05 0a a5 01", RC_INVALID_VERB},   // ConfirmResp where EndTxn is due
        {"00 05 13 a5 01", RC_INVALID_VERB},   // EndTxn without its reason byte
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(c.reply);
        PeerSession ps(c.reply);
        uint8_t vote = 1, reason = 0;
        EXPECT_EQ(cuEndTxn(ps.s, &vote, &reason), c.rc);
        // The vote went in as 1 and has to come out unchanged, so a caller never takes a value
        // from an answer that was refused.
        EXPECT_EQ(vote, 1);
    }
    {
        PeerSession bad("00 05 0a a5 01");
        uint8_t vote = 0, reason = 0;
        EXPECT_EQ(cuGetEndTxn(bad.s, &vote, &reason), RC_INVALID_VERB);
    }
    PeerSession ps("00 06 13 a5 02 09");
    uint8_t vote = 0, reason = 0;
    // A vote of 2 is no error for cuGetEndTxn: it returns 0 and leaves the vote and the reason for
    // the caller to judge.
    EXPECT_EQ(cuGetEndTxn(ps.s, &vote, &reason), 0);
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 9);
}

TEST_F(Parse, FileSpaceAnswers)
{
    // /home, id 7, EXT4, 10 information bytes, delimiter /, value 2, two dates.
    const std::string fsResp =
        "00 48 b4 a5 00 00 00 05 00 00 00 07 00 05 00 04 00 09 00 0a 2f 00 02"
        " 07 e8 01 02 03 04 05 07 e8 06 07 08 09 0a 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        " 2f 68 6f 6d 65 45 58 54 34 00 01 02 03 04 05 06 07 08 09";
    {
        PeerSession ps(fsResp + " 00 06 13 a5 01 00");
        Sess_o* s = ps.s;
        ASSERT_EQ(cuFSQry(s, "", "*"), 0);
        char name[CU_FS_NAME_LEN], type[CU_FS_TYPE_LEN], delim = 0;
        uint8_t info[CU_FS_INFO_LEN + 1] = {};
        // The guard byte sits just behind the room for the information. Ten bytes arrive and the
        // first eight are kept, so the compared nine end in 77, while infoLen still reports the
        // full 10.
        info[CU_FS_INFO_LEN] = 0x77;
        uint16_t infoLen = 0, value = 0;
        uint32_t id = 0;
        nfDate start, end;
        ASSERT_EQ(cuGetFSQryResp(s, name, &id, type, info, &infoLen, &delim, &value, &start, &end), 0);
        EXPECT_STREQ(name, "/home");
        EXPECT_STREQ(type, "EXT4");
        EXPECT_EQ(id, 7u);
        EXPECT_EQ(infoLen, 10);
        EXPECT_EQ(toHex(std::string(reinterpret_cast<char*>(info), 9)), toHex(hx("00 01 02 03 04 05 06 07 77")));
        EXPECT_EQ(delim, '/');
        EXPECT_EQ(value, 2);
        EXPECT_EQ(start.b[6], 5);
        EXPECT_EQ(end.b[2], 6);
        // All results may be null when the caller wants only the return code. The EndTxn that
        // follows an answer reads as the end of the data; in the next block it comes first and
        // means that nothing matched.
        EXPECT_EQ(cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  RC_NO_MORE_DATA);
    }
    {
        PeerSession ps("00 06 13 a5 01 00");
        ASSERT_EQ(cuFSQry(ps.s, "", "*"), 0);
        EXPECT_EQ(cuGetFSQryResp(ps.s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  RC_ABORT_NO_MATCH);
    }
    {
        std::string bad = hx(fsResp);
        // Byte 17 is the low byte of the information's offset. It goes from 9 to 32, which is
        // beyond the 19 bytes of text and data behind the fixed part.
        bad[17] = char(0x20);   // information longer than the verb
        PeerSession ps(toHex(bad));
        ASSERT_EQ(cuFSQry(ps.s, "", "*"), 0);
        EXPECT_EQ(cuGetFSQryResp(ps.s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  RC_INVALID_VERB);
    }
}

TEST_F(Parse, AccessRuleAnswers)
{
    // Rule 7, backup, node N*, no owner, file space 3, path "/d*/" and name "x?"
    // as the server splits them.
    const std::string rule = "00 25 c2 a5 00 00 00 07 0b 00 00 00 02 00 02 00 00 00 00 00 03 00 02 00 04 00 06 00 02"
                             " 4e 18 2f 64 18 2f 78 19";
    {
        PeerSession ps(rule + " 00 06 13 a5 01 00");
        Sess_o* s = ps.s;
        fileSpec_t* spec = fmNewFileSpec("", "", "");
        uint32_t id = 0;
        uint8_t type = 0;
        char node[CU_AUTH_NAME_LEN], owner[CU_AUTH_NAME_LEN];
        ASSERT_EQ(cuGetAuthQryResp(s, &id, &type, node, owner, spec), 0);
        EXPECT_EQ(id, 7u);
        EXPECT_EQ(type, 11);
        EXPECT_STREQ(node, "N*");
        EXPECT_STREQ(owner, "");
        EXPECT_EQ(spec->fsID, 3u);
        EXPECT_STREQ(spec->hl, "/d*");
        EXPECT_STREQ(spec->ll, "/x?");
        EXPECT_EQ(cuGetAuthQryResp(s, &id, &type, node, owner, spec), RC_NO_MORE_DATA);
        fmDeleteFileSpec(spec);
    }
    // The positions are those of the length fields: byte 11 turns the node's length into 0x3002,
    // byte 24 makes the path's length 0, and byte 27 turns the name's length into 0x1002.
    struct Case { const char* what; int at; char value; } bad[] = {
        {"node outside the verb", 11, char(0x30)},
        {"empty path before a name", 24, 0},
        {"name outside the verb", 27, char(0x10)},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        std::string b = hx(rule);
        b[size_t(c.at)] = c.value;
        PeerSession ps(toHex(b));
        fileSpec_t* spec = fmNewFileSpec("", "", "");
        char node[CU_AUTH_NAME_LEN], owner[CU_AUTH_NAME_LEN];
        uint32_t id;
        uint8_t type;
        EXPECT_EQ(cuGetAuthQryResp(ps.s, &id, &type, node, owner, spec), RC_INVALID_VERB);
        fmDeleteFileSpec(spec);
    }
}

TEST_F(Parse, OptionAnswersWithBadItemRunsStopTheWalk)
{
    // One good item (id 149, forced, "yes") and runs whose first item is bad.
    struct Case { const char* what; const char* items; } cases[] = {
        {"length 0", "00 00 00 95 01 79 65 73"},
        {"below its header", "00 04 00 95 01 79 65 73"},
        {"past the run", "00 20 00 95 01 79 65 73"},
        {"a header cut short", "00 08 00 95 01 79 65 73 00 06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string items = hx(c.items);
        std::string resp = hx("00 00 a3 a5 00 00") + char(0) + char(items.size()) + std::string(12, '\0') + items;
        resp[1] = char(resp.size());
        // The ping answer stands behind the EndTxn. cuPing can find it only if optSendQuery read
        // on to the EndTxn after it met the bad item.
        PeerSession ps(toHex(resp) + " 00 06 13 a5 01 00 00 04 18 a5");
        EXPECT_EQ(optSendQuery(ps.s), RC_INVALID_VERB);
        // The rest of the answer was read: the session is in step.
        EXPECT_EQ(cuPing(ps.s), 0);
    }
}

// Options of an answer that does not commit are never applied: a good
// OptQryResp (COMPRESSION forced "yes") followed by an abort, by a broken
// OptQryResp, or by a verb out of sequence; the last closes the session.
TEST_F(Parse, AnOptionAnswerThatDoesNotCommitChangesNoOption)
{
    auto optQryResp = [](const std::string& items) {
        std::string resp = hx("00 00 a3 a5 00 00") + char(0) + char(items.size()) + std::string(12, '\0') + items;
        resp[1] = char(resp.size());
        return toHex(resp);
    };
    const std::string good = optQryResp(hx("00 08 00 95 01 79 65 73"));
    const std::string broken = optQryResp(hx("00 04 00 95 01 79 65 73"));
    // An abort returns the reason byte of the EndTxn, here 7. The first two cases still end with
    // an EndTxn, so the session is in step and stays open; in the other two the end never comes
    // and the session is closed.
    struct Case { const char* what; std::string reply; int rc; bool open; } cases[] = {
        {"aborted", good + " 00 06 13 a5 02 07", 7, true},
        {"broken second verb", good + " " + broken + " 00 06 13 a5 01 00", RC_INVALID_VERB, true},
        {"verb out of sequence", good + " 00 04 18 a5", RC_INVALID_VERB, false},
        {"connection lost", good, RC_TCPIP_FAILURE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clientOptions* rec = optGetThreadOptionP();
        // optSendQuery is not given this record but writes to it all the same. It starts from 0 in
        // each case, so that a "yes" applied too early would show as 1.
        rec->compression = 0;
        PeerSession ps(c.reply);
        Sess_o* s = ps.s;
        // Needed for the last case, where nothing follows the good verb and only the bound ends
        // the wait.
        commSetRecvBound(s->sessGetCommt(s), 1);
        EXPECT_EQ(optSendQuery(s), c.rc);
        EXPECT_EQ(rec->compression, 0);
        EXPECT_EQ(s->sessIsOpened(s) || s->sessIsSignedOn(s), c.open);
    }
    // The same answer committed applies the option.
    clientOptions* rec = optGetThreadOptionP();
    PeerSession ps(good + " 00 06 13 a5 01 00");
    EXPECT_EQ(optSendQuery(ps.s), 0);
    EXPECT_EQ(rec->compression, 1);
    // The record belongs to the thread and outlives this test, so the option is put back for the
    // tests that follow.
    rec->compression = 0;
}

TEST_F(Parse, OptionAnswerWithAFieldOutsideTheVerb)
{
    // OptQryResp whose items field claims 0x40 bytes of a 28-byte verb, then
    // the server's EndTxn.
    PeerSession ps("00 1c a3 a5 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00 00 00 08 00 95 01 79 65 73"
                   " 00 06 13 a5 01 00");
    const uint8_t* data = nullptr;
    uint16_t len = 0;
    EXPECT_EQ(cuGetOptQryResp(ps.s, &data, &len), RC_INVALID_VERB);
    // The field asks for 64 bytes where 8 follow the fixed part. The caller's pointer must stay
    // null, so that it is never led to bytes outside the verb.
    EXPECT_EQ(data, nullptr);
}
