// The restore verbs byte for byte against a peer run by the test: the
// query of restartable restores and its answers, CancelRestore,
// NoQueryRestore with its pattern rule and restart block, ObjRtrv with
// several ids, and the two drains of a server's stream.
#include "session/curestverbs.h"
#include "session/cuobjname.h"
#include "session/verbcodes.h"
#include "filedesc/filespec.h"
#include "runtime/retcodes.h"
#include "tests/support/signontest.h"
#include "tests/support/verbspec.h"
#include "tests/support/testsupport.h"

namespace {

// Runs one action against a peer that plays back the reply and returns what the client sent, as
// hex text so that a mismatch can be read. The capture includes the sign-off, so a call that
// refuses its arguments and sends nothing leaves the sign-off bytes alone.
std::string sentBy(const std::string& reply, const std::function<void(Sess_o*)>& run)
{
    PeerSession ps(reply);
    ps.s->sessSetUint8(ps.s, SI_SERVER_CODEPAGE, 21);
    run(ps.s);
    return toHex(ps.sent());
}

// The code of the next verb the client receives (every byte of the
// peer's reply is read, so that the close is a clean one).
uint32_t nextCode(Sess_o* s)
{
    uint8_t* buf = s->sessGetBufferP(s);
    // A failed receive gives 0, which then differs from the verb code a test expects.
    return s->sessRecvVerb(s, buf) == 0 ? verbGetCode(buf) : 0;
}

// Going through bytes and back brings the hand-spaced text into the form toHex writes, as the two
// sides are compared as strings.
std::string withSignOff(const std::string& hex) { return toHex(hx(hex) + hx(kSignOffBytes)); }

// The fixed part is 65 bytes and the data 9: the node, the owner as the one byte 18, and the
// specification 01 02 03. The offsets count from byte 65, so the specification's 00 06 00 03
// starts right after the owner.
const std::string kRestoreQryResp =
    "00 4a 63 a5 | 00 00 00 05 | 00 00 00 00 | 05 | 00 05 00 01 | 07 e8 01 0f 08 00 00 | 07 e7 0c 1f 00 00 00"
    " | 03 | 02 | 04 | 01 | 00 00 00 00 | 09 | 00 | 00 00 64 00 | 00 00 03 e8 | 00 06 00 03 | 00 00 00 2a"
    " | 00 00 00 00 00 00 00 00 | 41 4c 50 48 41 18 01 02 03";

} // namespace

TEST(RestoreVerbs, NoQueryRestoreGoldenBytes)
{
    // The two numbers show up in the verbs as 00 00 64 00 and 00 00 03 e8.
    CuNqrOptions opts{{1, 2, 2, 0, 0, 0}, {25600, 1000}};
    const uint8_t block[] = {0xaa, 0xbb};
    // The data follows 58 fixed bytes: node in upper case, owner, then path and name, each with a
    // two-byte length. A closing * travels as the byte 18, and so does an empty owner. In the
    // first case the restart block's offset is 0x14: 5 for the node, 1 for the owner, 10 for the
    // path and 4 for the name. Without a block the descriptor still holds the offset of the end,
    // with length 0.
    struct Case { const char* what; const char* hl; const char* ll; int restart; bool data; const char* bytes; } cases[] = {
        {"a path pattern gets the delimiter; the name goes without its own", "/home/u", "/f*", 0, true,
         "00 50 53 a5 | 00 00 00 05 | 00 00 00 07 | 01 | 00 05 00 01 | 00 00 00 00 00 00 00 | 00 | 00 | 00 | 02"
         " | 00 01 | 00 06 | 02 | 00 | 00 00 64 00 | 00 00 03 e8 | 00 14 00 02 | 00 00 00 00 00 00 00 00 00 00 00 00"
         " | 41 4c 50 48 41 | 18 | 00 08 2f 68 6f 6d 65 2f 75 2f 00 02 66 18 | aa bb"},
        {"a path pattern ending in * gets none; a resumed attempt", "/home/*", "/x", 1, false,
         "00 4c 53 a5 | 00 00 00 05 | 00 00 00 07 | 01 | 00 05 00 01 | 00 00 00 00 00 00 00 | 00 | 00 | 00 | 02"
         " | 00 01 | 00 06 | 02 | 01 | 00 00 64 00 | 00 00 03 e8 | 00 12 00 00 | 00 00 00 00 00 00 00 00 00 00 00 00"
         " | 41 4c 50 48 41 | 18 | 00 07 2f 68 6f 6d 65 2f 18 00 01 78"},
        {"an empty path is the delimiter alone", "", "/x", 0, false,
         "00 46 53 a5 | 00 00 00 05 | 00 00 00 07 | 01 | 00 05 00 01 | 00 00 00 00 00 00 00 | 00 | 00 | 00 | 02"
         " | 00 01 | 00 06 | 02 | 00 | 00 00 64 00 | 00 00 03 e8 | 00 0c 00 00 | 00 00 00 00 00 00 00 00 00 00 00 00"
         " | 41 4c 50 48 41 | 18 | 00 01 2f 00 01 78"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Spec spec(c.hl, c.ll);
        EXPECT_EQ(sentBy("", [&](Sess_o* s) {
                      EXPECT_EQ(cuNoQryRestore(s, spec.p, "alpha", "", &opts, c.restart, c.data ? block : nullptr,
                                               c.data ? 2 : 0, nullptr), 0);
                  }),
                  withSignOff(c.bytes));
    }
    // Option bytes in their places, the owner encoded and a date.
    CuNqrOptions all{{0x11, 0x12, 0x13, 0x14, 0x15, 0x16}, {1, 2}};
    nfDate pit{{0x07, 0xe8, 6, 1, 12, 0, 0}};
    // The restart argument is 2 here and the byte after option 0x13 is still 0; in the cases above
    // the argument 1 sets it to 1. With no node, the path's offset is 2, the length of the encoded
    // owner.
    Spec spec("/h", "/x");
    EXPECT_EQ(sentBy("", [&](Sess_o* s) { EXPECT_EQ(cuNoQryRestore(s, spec.p, "", "b*", &all, 2, nullptr, 0, &pit), 0); }),
              withSignOff("00 44 53 a5 | 00 00 00 00 | 00 00 00 07 | 11 | 00 00 00 02 | 07 e8 06 01 0c 00 00 | 15 | 14"
                          " | 16 | 12 | 00 01 | 00 02 | 13 | 00 | 00 00 00 01 | 00 00 00 02 | 00 0a 00 00"
                          " | 00 00 00 00 00 00 00 00 00 00 00 00 | 62 18 | 00 03 2f 68 2f 00 01 78"));
    // With 0 as the third argument the call is refused before a verb goes out.
    Spec noFs("/h", "/x", 0);
    EXPECT_EQ(sentBy("", [&](Sess_o* s) { EXPECT_EQ(cuNoQryRestore(s, noFs.p, "", "", &opts, 0, nullptr, 0, nullptr), RC_INVALID_KEYWORD); }),
              withSignOff(""));
}

TEST(RestoreVerbs, ObjRtrvCarriesEveryId)
{
    // The last id has all bits of its low half set and a zero high half, which shows that the
    // halves are sent high first and in full.
    zqUint64_t ids[3] = {{1, 2}, {3, 4}, {0, 0xffffffff}};
    // Ten fixed bytes and 3 times 8 for the ids give 34, or 0x22; the 00 18 before the ids is
    // their length of 24.
    EXPECT_EQ(sentBy("", [&](Sess_o* s) { EXPECT_EQ(cuObjRtrv(s, ids, 3, REPOS_BACKUP, 2), 0); }),
              withSignOff("00 22 48 a5 0b 02 00 00 00 18 | 00 00 00 01 00 00 00 02 | 00 00 00 03 00 00 00 04"
                          " | 00 00 00 00 ff ff ff ff"));
    // The count decides, not the array: the second and third id stay behind.
    EXPECT_EQ(sentBy("", [&](Sess_o* s) { EXPECT_EQ(cuObjRtrv(s, ids, 1, REPOS_ARCHIVE, 1), 0); }),
              withSignOff("00 12 48 a5 0a 01 00 00 00 08 | 00 00 00 01 00 00 00 02"));
    EXPECT_EQ(sentBy("", [&](Sess_o* s) { EXPECT_EQ(cuObjRtrv(s, ids, 0, REPOS_BACKUP, 1), RC_INVALID_KEYWORD); }),
              withSignOff(""));
    // More ids than the verb buffer takes: refused whole, not cut to a batch.
    std::vector<zqUint64_t> many(5000, zqUint64_t{0, 1});
    // 5000 ids take 40000 bytes.
    EXPECT_EQ(sentBy("", [&](Sess_o* s) { EXPECT_EQ(cuObjRtrv(s, many.data(), 5000, REPOS_BACKUP, 1), RC_INVALID_KEYWORD); }),
              withSignOff(""));
}

TEST(RestoreVerbs, RestartableRestoresAreListedAndCancelled)
{
    EXPECT_EQ(sentBy("", [](Sess_o* s) { EXPECT_EQ(cuRestQry(s, "alpha", ""), 0); }),
              withSignOff("00 1a 62 a5 | 00 00 00 05 | 00 05 00 01 | 00 00 00 00 00 00 00 00 | 41 4c 50 48 41 18"));

    // One listed restore, then the verb that ends the list with a good vote.
    PeerSession ps(kRestoreQryResp + "00 06 13 a5 01 00");
    char node[CU_RESTART_NAME_LEN], owner[CU_RESTART_NAME_LEN];
    CuRestartInfo e{};
    const uint8_t* spec = nullptr;
    uint16_t specLen = 0;
    ASSERT_EQ(cuGetRestQryResp(ps.s, node, owner, &e, &spec, &specLen), 0);
    EXPECT_STREQ(node, "ALPHA");
    EXPECT_STREQ(owner, "*");   // the server's match-anything mark
    EXPECT_EQ(e.objTypeFilter, 5);
    EXPECT_EQ(e.waitNotice, 1);
    // The four display bytes are not neighbours in the answer: 03, 02 and 04 go to the indexes 2,
    // 1 and 3, and index 0 takes the 09 that follows four zero bytes.
    EXPECT_EQ(e.display[0], 9);
    EXPECT_EQ(e.display[1], 2);
    EXPECT_EQ(e.display[2], 3);
    EXPECT_EQ(e.display[3], 4);
    EXPECT_EQ(e.displayValue[0], 25600u);
    EXPECT_EQ(e.displayValue[1], 1000u);
    EXPECT_EQ(e.restoreKey, 42u);
    EXPECT_EQ(toHex(std::string(reinterpret_cast<const char*>(e.restoreDate.b), 7)), toHex(hx("07 e8 01 0f 08 00 00")));
    EXPECT_EQ(toHex(std::string(reinterpret_cast<const char*>(e.pitDate.b), 7)), toHex(hx("07 e7 0c 1f 00 00 00")));
    // The specification comes as a pointer and a length without a terminator, so it is compared
    // before the next call receives another verb.
    ASSERT_EQ(specLen, 3);
    EXPECT_EQ(toHex(std::string(reinterpret_cast<const char*>(spec), 3)), toHex(hx("01 02 03")));
    // The end of the list has a code of its own, different from 0, so a caller can loop until it
    // gets it. The specification's outputs may be null.
    EXPECT_EQ(cuGetRestQryResp(ps.s, node, owner, &e, nullptr, nullptr), RC_NO_MORE_DATA);

    // An ending with 02 is an abort, and its reason becomes the return code, as the 9 shows. A
    // verb that does not belong in the list is refused.
    struct End { const char* reply; int rc; } ends[] = {
        {"00 06 13 a5 02 02", RC_ABORT_NO_MATCH},
        {"00 06 13 a5 02 09", 9},
        {"00 05 0a a5 01", RC_INVALID_VERB},
    };
    for (const auto& c : ends) {
        PeerSession p(c.reply);
        EXPECT_EQ(cuGetRestQryResp(p.s, nullptr, nullptr, nullptr, nullptr, nullptr), c.rc) << c.reply;
    }

    CuRestartInfo cancel{};
    // Key and date identify the restore to cancel; they are the fields of the record that appear
    // in the verb.
    cancel.restoreKey = 42;
    memcpy(cancel.restoreDate.b, hx("07 e8 01 0f 08 00 00").data(), 7);
    // The bytes sent are the same for both answers, and the return code is 0 or the abort reason.
    for (auto [reply, rc] : {std::pair{"00 06 13 a5 01 00", 0}, std::pair{"00 06 13 a5 02 02", 2}}) {
        EXPECT_EQ(sentBy(reply, [&](Sess_o* s) { EXPECT_EQ(cuCancelRestore(s, &cancel), rc); }),
                  withSignOff("00 04 12 a5 | 00 1a 64 a5 | 00 00 00 2a | 07 e8 01 0f 08 00 00"
                              " | 00 00 00 00 00 00 00 00 00 00 00"));
    }
}

TEST(RestoreVerbs, MalformedRestartAnswersAreRefused)
{
    std::string good = hx(kRestoreQryResp);
    // Works on a copy of the good answer, so the cases do not add up.
    auto with = [&](size_t at, uint8_t v) {
        std::string b = good;
        b[at] = char(v);
        return toHex(b);
    };
    // A node of 70 bytes does not fit and is not cut.
    std::string longNode = hx("00 00 63 a5 | 00 00 00 46 | 00 00 00 00 | 05 | 00 46 00 01 | 00 00 00 00 00 00 00"
                              " | 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                              " | 00 47 00 00 | 00 00 00 01 | 00 00 00 00 00 00 00 00") + std::string(70, 'N') + "\x18";
    // 65 fixed bytes, the node's 70 and one for the owner make 136, which fits the low length
    // byte.
    longNode[1] = char(longNode.size());
    // Index 52 is the low byte of the specification's length and 15 the high byte of the owner's,
    // giving 0x3001. The cut answer keeps 48 bytes, 0x30, and its header agrees, so it fails for
    // being shorter than the fixed 65.
    struct Case { const char* what; std::string reply; int rc; } cases[] = {
        {"specification past the data", with(52, 0x20), RC_INVALID_VERB},
        {"owner past the data", with(15, 0x30), RC_INVALID_VERB},
        {"cut before its fixed part", "00 30 63 a5" + toHex(good.substr(4, 44)), RC_INVALID_VERB},
        {"a node name longer than the client takes", toHex(longNode), RC_NAME_TOO_LONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeerSession ps(c.reply);
        char node[CU_RESTART_NAME_LEN] = "", owner[CU_RESTART_NAME_LEN] = "";
        EXPECT_EQ(cuGetRestQryResp(ps.s, node, owner, nullptr, nullptr, nullptr), c.rc);
        // In the first two cases the node itself is sound, yet it is not handed out: the whole
        // verb has to pass first.
        EXPECT_STREQ(node, "");
    }
}

TEST(RestoreVerbs, DrainsReadToTheEndAndAnswerNo)
{
    zqtResetSwitchCount();
    // Two Confirm verbs (09) come before EndTxn (13), and each gets an answer of 02. The verb 07
    // between them is read and dropped without one.
    EXPECT_EQ(sentBy("00 04 09 a5 | 00 06 07 a5 aa bb | 00 04 09 a5 | 00 06 13 a5 01 00 | 00 04 09 a5",
                     [](Sess_o* s) {
                         EXPECT_EQ(cuFlushServerStream(s), 0);
                         EXPECT_EQ(nextCode(s), VB_Confirm);   // the verb after EndTxn is left unread
                     }),
              withSignOff("00 05 0a a5 02 | 00 05 0a a5 02"));
    // Four verbs are read up to and including EndTxn, and the count must reach at least that.
    EXPECT_GE(zqtSwitchCount, 4);

    // This drain does not stop at EndTxn, even one that aborts with reason 5, but goes on to the
    // verb 55 that ends a no-query restore. The Confirm behind it must still be there for
    // nextCode.
    const std::string stream = "00 04 12 a5 | 00 04 09 a5 | 00 06 07 a5 aa bb | 00 05 57 a5 00 | 00 06 13 a5 02 05"
                               " | 00 05 55 a5 00 | 00 04 09 a5";
    // The mount request (57) is answered with 58, and the abort in the stream does not become the
    // return code.
    EXPECT_EQ(sentBy(stream,
                     [](Sess_o* s) {
                         s->sessSetBool(s, SI_MEDIA_MOUNT, bTrue);
                         EXPECT_EQ(cuFlushServer(s), 0);
                         EXPECT_EQ(nextCode(s), VB_Confirm);
                     }),
              withSignOff("00 07 56 a5 02 00 00 | 00 05 58 a5 02 | 00 06 54 a5 02 00"));
    EXPECT_EQ(sentBy(stream,
                     [](Sess_o* s) {
                         s->sessSetBool(s, SI_MEDIA_MOUNT, bFalse);   // mounts are not answered
                         EXPECT_EQ(cuFlushServer(s), 0);
                         EXPECT_EQ(nextCode(s), VB_Confirm);
                     }),
              withSignOff("00 07 56 a5 02 00 00 | 00 06 54 a5 02 00"));
}
