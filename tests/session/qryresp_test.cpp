// The answers of backup, archive and description queries, fed to the
// client by a peer as bytes written by hand from the layouts: every form,
// the ends of a query, attribute blocks of an unknown form, names that do
// not fit, and malformed verbs (136, nothing read outside the verb).
#include "session/cuattrnet.h"
#include "session/cuobjname.h"
#include "session/cuqryresp.h"
#include "runtime/retcodes.h"
#include "tests/support/signontest.h"

namespace {

// A current-form block of another platform: size 1.2, object type 1,
// flag byte 0x06, no dependent part.
const char* kAttr = "06 06 14 00 00 05 07 01 00 00 00 01 00 00 00 02 00 01 06 00";

// The length 0x5a is 90: a fixed part of 66 bytes, then 24 of data. Path, name and attributes are
// given as offset and length within the data: 0 and 3 for the path, 3 and 1 for the name, 4 and 20
// for the attributes.
const std::string kBackQryResp =
    "00 5a 0e a5 | 00 00 00 07 | 01 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0b | 00 00 00 01 | 00 00 00 00"
    " | 00 00 00 01 | 00 00 00 02 | 00 00 00 03 | 00 00 00 04 | 10 | 01 | 07 e8 01 0f 08 00 00"
    " | 00 00 00 00 00 00 00 | 02 | 00 04 00 14 | 2f 61 2f 66 | " + std::string(kAttr);
// Carries five order words where the first form has two, and 16 more bytes before the data, which
// therefore begins at 94: 94 + 24 = 118 = 0x76.
const std::string kBackQryRespE2 =
    "00 76 59 a5 | 00 00 00 08 | 02 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0b | 00 00 00 01 | 00 00 00 00"
    " | 00 00 00 05 | 00 00 00 06 | 00 00 00 0a 00 00 00 0b 00 00 00 0c 00 00 00 0d 00 00 00 0e"
    " | 30 | 02 | 07 e8 02 01 00 00 00 | 07 e8 03 01 00 00 00 | 01 | 00 04 00 14"
    " | 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 | 2f 62 2f 64 | " + std::string(kAttr);
// The short form has neither file space nor object id. Its fixed part is 36 bytes, so 36 + 24 = 60
// = 0x3c.
const std::string kBackActiveQryResp =
    "00 3c 61 a5 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0b | 00 00 00 01 | 00 00 00 00 | 07 e8 01 0f 08 00 00"
    " | 00 | 00 04 00 14 | 2f 63 2f 67 | " + std::string(kAttr);
// The description is the third text of the data, at offset 4 with length 3, and moves the
// attributes to offset 7.
const std::string kArchQryResp =
    "00 60 0d a5 | 00 00 00 07 | 01 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0c | 00 00 00 01 | 00 00 00 00"
    " | 00 00 00 00 | 00 00 00 09 | 00 00 00 01 | 00 00 00 02 | 00 | 07 e8 01 0f 08 00 00 | 00 00 00 00 00 00 00"
    " | 00 04 00 03 | 00 | 00 07 00 14 | 2f 61 2f 66 | 74 61 78 | " + std::string(kAttr);
// One more text, the single byte 78, lies between name and description. The description is thus at
// offset 5, and a reader that took it from right behind the name would return the wrong bytes.
const std::string kArchQryRespE2 =
    "00 7d c3 a5 | 00 00 00 07 | 01 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0c | 00 00 00 01 | 00 04 00 01"
    " | 00 00 00 00 | 00 00 00 0a | 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05"
    " | 40 | 07 e8 01 0f 08 00 00 | 00 00 00 00 00 00 00 | 00 05 00 03 | 00 | 00 08 00 14"
    " | 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 | 2f 61 2f 66 | 78 | 74 61 78 | " + std::string(kAttr);
const std::string kEndCommit = "00 06 13 a5 01 00";

// Everything starts at zero, so a field that is still empty after a failed call shows that nothing
// was handed out.
struct Obj {
    int rc = 0;
    uint32_t fsID = 0;
    char path[CU_PATH_LEN]{}, name[CU_NAME_LEN]{}, desc[CU_DESC_LEN]{};
    Attrib attr{};
    ServerAttrib sa{};
    CuAttrBlock block{};
};

// Each call starts with a new Obj, so no value of the answer before can pass for one of this
// answer.
Obj backup(Sess_o* s)
{
    Obj o;
    o.rc = cuGetBackQryResp(s, &o.fsID, o.path, o.name, &o.attr, &o.sa, &o.block);
    return o;
}

Obj archive(Sess_o* s)
{
    Obj o;
    o.rc = cuGetArchQryResp(s, &o.fsID, o.path, o.name, &o.attr, &o.sa, o.desc, &o.block);
    return o;
}

std::string date(const nfDate& d) { return toHex(std::string(reinterpret_cast<const char*>(d.b), NFDATE_LEN)); }
std::string order(const ServerAttrib& sa)
{
    std::string out;
    for (uint32_t w : sa.restoreOrder) out += std::to_string(w) + " ";
    return out;
}
// Takes just the bytes that length covers, so a wrong length shows as well as a wrong byte.
std::string blockOf(const Obj& o) { return toHex(std::string(reinterpret_cast<const char*>(o.block.bytes), o.block.length)); }

// Replaces the byte at offset of the hex text's bytes.
std::string patched(const std::string& hex, std::initializer_list<std::pair<size_t, uint8_t>> changes)
{
    // Offsets count the decoded bytes from the start of the verb, not places in the hex text. The
    // length field is left alone, so a case changes nothing but the bytes it names.
    std::string b = hx(hex);
    for (auto [at, value] : changes) b[at] = char(value);
    return toHex(b);
}

} // namespace

TEST(QueryAnswers, EveryBackupFormComesBackWithNamesIdsDatesOrderAndAttributes)
{
    // The peer sends three answers and the end in one stream. Each call must take exactly one
    // verb, or the next would start in the middle of an answer.
    PeerSession ps(kBackQryResp + kBackQryRespE2 + kBackActiveQryResp + kEndCommit);
    Obj o = backup(ps.s);
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(o.fsID, 7u);
    EXPECT_STREQ(o.path, "/a");   // the server's "/a/" + "f"
    EXPECT_STREQ(o.name, "/f");
    EXPECT_EQ(o.sa.objId.hi, 1u);
    EXPECT_EQ(o.sa.objId.lo, 2u);
    EXPECT_EQ(o.sa.state, 1);
    EXPECT_EQ(o.sa.objType, 1);
    EXPECT_EQ(order(o.sa), "0 0 0 3 4 ");   // the low words only
    EXPECT_EQ(date(o.sa.insDate), toHex(hx("07 e8 01 0f 08 00 00")));
    EXPECT_EQ(date(o.attr.insDate), toHex(hx("07 e8 01 0f 08 00 00")));
    EXPECT_EQ(o.attr.mcNum, 1u);
    EXPECT_EQ(o.attr.cgNum, 11u);
    // The block's flag byte 0x06 has bits 1 and 2 set, which become 0xC0 here; the binding adds
    // 0x03.
    EXPECT_EQ(o.attr.flags, 0xC3);   // bound by the server, flag bits 6 and 7 from the block
    EXPECT_EQ(o.attr.platform, 5);
    EXPECT_EQ(o.attr.size.hi, 1u);
    EXPECT_EQ(o.attr.size.lo, 2u);
    EXPECT_EQ(blockOf(o), toHex(hx(kAttr)));

    o = backup(ps.s);
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(o.fsID, 8u);
    EXPECT_STREQ(o.path, "/b");
    EXPECT_STREQ(o.name, "/d");
    EXPECT_EQ(o.sa.objType, 2);
    EXPECT_EQ(o.sa.state, 2);
    // This form has all five words, so none is filled with zero as in the first answer.
    EXPECT_EQ(order(o.sa), "10 11 12 13 14 ");
    EXPECT_EQ(date(o.sa.insDate), toHex(hx("07 e8 02 01 00 00 00")));
    EXPECT_EQ(date(o.sa.secondDate), toHex(hx("07 e8 03 01 00 00 00")));

    o.fsID = 8;   // the active form names no file space: the caller's stays
    // Called directly, because backup() would begin with file space 0 and could not show that the
    // caller's value stays.
    o.rc = cuGetBackQryResp(ps.s, &o.fsID, o.path, o.name, &o.attr, &o.sa, &o.block);
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(o.fsID, 8u);
    EXPECT_STREQ(o.path, "/c");
    EXPECT_STREQ(o.name, "/g");
    // The Obj still held the id 5.6 of the answer before, so a zero proves that the call clears
    // what this form does not carry.
    EXPECT_EQ(o.sa.objId.lo, 0u);
    EXPECT_EQ(o.attr.cgNum, 11u);
    // With no other place for it, the date of this form is checked in the attributes.
    EXPECT_EQ(date(o.attr.insDate), toHex(hx("07 e8 01 0f 08 00 00")));
    EXPECT_EQ(blockOf(o), toHex(hx(kAttr)));

    EXPECT_EQ(backup(ps.s).rc, RC_NO_MORE_DATA);
}

TEST(QueryAnswers, BothArchiveFormsCarryTheDescription)
{
    PeerSession ps(kArchQryResp + kArchQryRespE2 + kEndCommit);
    Obj o = archive(ps.s);
    ASSERT_EQ(o.rc, 0);
    EXPECT_STREQ(o.path, "/a");
    EXPECT_STREQ(o.name, "/f");
    EXPECT_STREQ(o.desc, "tax");
    EXPECT_EQ(o.sa.objId.lo, 9u);
    EXPECT_EQ(o.sa.state, 0);   // the archive forms carry none
    // Two words on the wire go to the last two places, and the first three are zero.
    EXPECT_EQ(order(o.sa), "0 0 0 1 2 ");
    EXPECT_EQ(o.attr.cgNum, 12u);
    EXPECT_EQ(blockOf(o), toHex(hx(kAttr)));
    o = archive(ps.s);
    ASSERT_EQ(o.rc, 0);
    EXPECT_STREQ(o.desc, "tax");
    EXPECT_EQ(o.sa.objId.lo, 10u);
    // Five words on the wire fill the array from its start.
    EXPECT_EQ(order(o.sa), "1 2 3 4 5 ");
    EXPECT_EQ(archive(ps.s).rc, RC_NO_MORE_DATA);
}

// The first byte after the header tells commit, 1, from abort, 2, and the second gives the reason.
// Reason 2 has a code of its own and 9 is passed on as it is, but 0 cannot be: a return of 0 means
// that an object was delivered.
TEST(QueryAnswers, TheEndOfAQuery)
{
    struct Case { const char* reply; int rc; } cases[] = {
        {"00 06 13 a5 01 00", RC_NO_MORE_DATA},
        {"00 06 13 a5 02 02", RC_ABORT_NO_MATCH},
        {"00 06 13 a5 02 09", 9},
        {"00 06 13 a5 02 00", RC_INVALID_VERB},   // an abort without a reason is no success
        {"00 05 13 a5 01", RC_INVALID_VERB},      // an EndTxn too short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // A reply can be read once, so the backup and the archive reader each get a session of
        // their own.
        PeerSession b(c.reply), a(c.reply);
        EXPECT_EQ(backup(b.s).rc, c.rc);
        EXPECT_EQ(archive(a.s).rc, c.rc);
    }
}

TEST(QueryAnswers, AnAttributeBlockOfUnknownFormIsPassedOverAndLogged)
{
    // The data begins at 66 and the block at offset 4 in it, which gives 70. The lengths still
    // fit, so the verb is sound and only the form is unknown.
    std::string unknown = patched(kBackQryResp, {{70, 3}});   // the block's first byte
    LogCapture log;
    PeerSession ps(unknown + kBackQryRespE2 + kEndCommit);
    // One call reads two verbs: it drops the first object and returns the second, and the caller
    // sees no error. The log is the only trace of the loss.
    Obj o = backup(ps.s);
    ASSERT_EQ(o.rc, 0);
    EXPECT_STREQ(o.path, "/b");   // the next object
    EXPECT_EQ(backup(ps.s).rc, RC_NO_MORE_DATA);
    EXPECT_EQ(log.message(20473, "of an unknown form"), 1u);
}

TEST(QueryAnswers, MalformedAnswersGive136)
{
    // Offsets into kBackQryResp: +9 path vchar, +13 name vchar, +62
    // attribute vchar, +66 the data area.
    struct Case { const char* what; std::string reply; } cases[] = {
        {"path offset past the data", patched(kBackQryResp, {{10, 0x30}})},
        {"path length past the data", patched(kBackQryResp, {{12, 0x40}})},
        {"offset and length that wrap 16 bits", patched(kBackQryResp, {{9, 0xff}, {10, 0xff}, {12, 0x02}})},
        {"zero-length path", patched(kBackQryResp, {{12, 0x00}})},
        {"attribute block past the data", patched(kBackQryResp, {{65, 0x15}})},
        {"a zero byte inside the name", patched(kBackQryResp, {{69, 0x00}})},
        {"verb shorter than its fixed part", "00 3c 0e a5" + toHex(hx(kBackQryResp).substr(4, 56))},
        {"an archive answer in a backup query", kArchQryResp},
        {"another verb", "00 05 0a a5 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeerSession ps(c.reply);
        Obj o = backup(ps.s);
        EXPECT_EQ(o.rc, RC_INVALID_VERB);
        // The path stays empty even where it is valid and only a later field is wrong, so a caller
        // never gets half an object.
        EXPECT_STREQ(o.path, "");
    }
    // The other way round: an archive query refuses a backup answer, too.
    PeerSession ps(kBackQryResp);
    EXPECT_EQ(archive(ps.s).rc, RC_INVALID_VERB);
    // Byte 63 is the low byte of the description's length: 4 + 48 = 52 is past the 27 bytes of
    // data.
    PeerSession d(patched(kArchQryResp, {{63, 0x30}}));   // the description past the data
    EXPECT_EQ(archive(d.s).rc, RC_INVALID_VERB);
}

TEST(QueryAnswers, ANameLongerThanTheCallersBufferIsRefusedAndTheQueryGoesOn)
{
    // A BackActiveQryResp with a path of 5000 bytes.
    std::string path = "/" + std::string(4998, 'p') + "/";
    // The fixed part of 36 bytes has zeros where the lengths and offsets go; the name's length of
    // 1 and the block's of 20 are already in place.
    std::string v = hx("00 00 61 a5 | 00 00 00 00 | 00 00 00 01 | 00 00 00 0b | 00 00 00 01 | 00 00 00 00"
                       " | 07 e8 01 0f 08 00 00 | 00 | 00 00 00 14");
    // 5000 is 0x1388, so the bytes are 13 and 88, high byte first.
    v[6] = char(path.size() >> 8);   // path: offset 0, length 5000
    v[7] = char(path.size() & 0xff);
    v[8] = v[6];                     // name: right behind it
    v[9] = v[7];
    // Behind path and name the block starts at 5001, 0x1389.
    v[32] = char((path.size() + 1) >> 8);
    v[33] = char((path.size() + 1) & 0xff);
    v += path + "f" + hx(kAttr);
    // Set last, when the size is known: 36 + 5001 + 20 = 5057, 0x13c1.
    v[0] = char(v.size() >> 8);
    v[1] = char(v.size() & 0xff);
    PeerSession ps(toHex(v) + kBackActiveQryResp + kEndCommit);
    // The verb is well formed and was read to its end, so it gives a code of its own instead of
    // 136, and the next call finds the next answer.
    EXPECT_EQ(backup(ps.s).rc, RC_NAME_TOO_LONG);
    Obj o = backup(ps.s);
    ASSERT_EQ(o.rc, 0);
    EXPECT_STREQ(o.path, "/c");
    EXPECT_EQ(backup(ps.s).rc, RC_NO_MORE_DATA);
}

TEST(QueryAnswers, DescriptionAnswersAndAConfirmAnsweredNo)
{
    // 44 bytes of fixed part and 7 of data make 51, 0x33. The texts are at offsets 0, 2 and 4 with
    // lengths 2, 2 and 3.
    const std::string resp =
        "00 33 0f a5 | 00 00 00 02 | 00 02 00 02 | 00 00 01 00 | 00 04 00 03 | 07 e8 01 0f 08 00 00 | 05"
        " | 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 | 41 42 | 43 44 | 74 61 78";
    // Runs the same query with the answer no and then yes to the server's confirm, which comes
    // ahead of the data.
    for (int goOn : {0, 1}) {
        SCOPED_TRACE(goOn);
        PeerSession ps("00 04 09 a5" + resp + kEndCommit);
        cuArchDescQryBegun();
        char first[CU_DESC_LEN], second[CU_DESC_LEN], desc[CU_DESC_LEN];
        uint32_t value = 0;
        nfDate d{};
        uint8_t byte = 0;
        ASSERT_EQ(cuGetArchDescQryResp(ps.s, first, second, &value, desc, &d, &byte, goOn), 0);
        EXPECT_STREQ(first, "AB");
        EXPECT_STREQ(second, "CD");
        EXPECT_STREQ(desc, "tax");
        EXPECT_EQ(value, 256u);
        EXPECT_EQ(byte, 5);
        EXPECT_EQ(date(d), toHex(hx("07 e8 01 0f 08 00 00")));
        // The no does not stop the answer before it, but it changes the result at the end of the
        // query. No object comes back here, so no output is passed.
        EXPECT_EQ(cuGetArchDescQryResp(ps.s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, goOn),
                  goOn ? RC_NO_MORE_DATA : RC_ROOT_DECLINED_OR_WAIT);
        // Exactly one confirm reply goes out, with 1 for yes or 2 for no, and after it only the
        // sign-off.
        EXPECT_EQ(toHex(ps.sent()), toHex(hx(goOn ? "00 05 0a a5 01" : "00 05 0a a5 02") + hx(kSignOffBytes)));
    }
    // Byte 18 is the high byte of the length, which turns 3 into 0x4003, 16387.
    PeerSession bad(patched(resp, {{18, 0x40}}));   // the description past the data
    EXPECT_EQ(cuGetArchDescQryResp(bad.s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1), RC_INVALID_VERB);
}

TEST(AttributeBlock, BothFormsAndTheirInnerLengths)
{
    // Current form of this platform with its 77-byte dependent part: inode
    // 5, mode 0100644, uid 1000, gid 100, mtime 0x01020304, ctime 9, atime 8.
    const std::string depHead = " 01 00 00 00 05 00 00 81 a4 00 00 03 e8 00 00 00 64 01 02 03 04 00 00 00 09"
                                " 00 00 00 00 00 00 00 08";
    // The dependent length 0x4d is 77: one byte and eight words, 33 bytes, and 44 zeros from the
    // loop below.
    std::string own = "06 06 14 00 4d 0c 07 01 00 00 00 00 00 00 04 00 00 01 39 00" + depHead;
    for (int i = 0; i < 44; ++i) own += " 00";
    // The length 0x21 is 33 and matches the bytes that follow, so the block agrees with itself. It
    // is refused because this platform needs more.
    std::string shortDep = "06 06 14 00 21 0c 07 01 00 00 00 00 00 00 04 00 00 01 39 00" + depHead;
    // Old form of this platform: seven words, inode 5 to ACL size 7.
    std::string oldOwn = "01 1c 0c 07 00 00 10 00 00 01";
    // The words hold 5 to 11, a different value in each, so a field taken from the wrong word
    // shows. Seven words are 28 bytes, the 0x1c in the header.
    for (int w = 5; w <= 11; ++w) oldOwn += " 00 00 00 0" + std::string(1, "0123456789abcdef"[w]);
    // The first rows turn on the dependent part: for this platform it must be complete, while a
    // block of another platform is accepted without one. The later rows break a single form,
    // version or length of a block that is otherwise good.
    struct Case { const char* what; std::string hex; int rc; } cases[] = {
        {"current form, this platform", own, 0},
        {"current form, this platform, dependent part cut short", shortDep, RC_BAD_ATTRIB},
        {"old form, this platform", oldOwn, 0},
        {"old form, this platform, dependent part cut short", "01 08 0c 07 00 00 10 00 00 01 00 00 00 05 00 00 00 06", RC_BAD_ATTRIB},
        {"current form, another platform", kAttr, 0},
        {"old form", "01 00 05 07 00 00 10 00 00 02", 0},
        {"form 3", "03 06 14 00 00 05 07 01 00 00 00 01 00 00 00 02 00 01 06 00", RC_BAD_ATTRIB},
        {"version 3", "06 06 14 00 00 05 07 03 00 00 00 01 00 00 00 02 00 01 06 00", RC_BAD_ATTRIB},
        {"dependent part past the block", "06 06 14 00 01 05 07 01 00 00 00 01 00 00 00 02 00 01 06 00", RC_BAD_ATTRIB},
        {"header length past the block", "06 06 15 00 00 05 07 01 00 00 00 01 00 00 00 02 00 01 06 00", RC_BAD_ATTRIB},
        {"header shorter than its fields", "06 06 10 00 00 05 07 01 00 00 00 01 00 00 00 02 00 01 06 00", RC_BAD_ATTRIB},
        {"cut header", "06 06 14 00 00 05 07", RC_BAD_ATTRIB},
        {"old form, dependent part past the block", "01 01 05 07 00 00 10 00 00 02", RC_BAD_ATTRIB},
        {"empty", "", RC_BAD_ATTRIB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string b = hx(c.hex);
        // A copy of its own, so that the sanitizer sees any read past it.
        std::vector<uint8_t> w(b.begin(), b.end());
        Attrib a{};
        // The empty row passes length 0, where data() may be null, so the length has to be checked
        // before the first byte is read.
        EXPECT_EQ(NetToAttrib(&a, w.data(), uint16_t(w.size())), c.rc);
    }
    std::string b = hx(own);
    Attrib a{};
    ASSERT_EQ(NetToAttrib(&a, reinterpret_cast<const uint8_t*>(b.data()), uint16_t(b.size())), 0);
    EXPECT_EQ(a.inode, 5u);
    EXPECT_EQ(a.mode, 0100644u);
    EXPECT_EQ(a.uid, 1000);
    EXPECT_EQ(a.gid, 100);
    EXPECT_EQ(a.mtime, 0x01020304);
    EXPECT_EQ(a.ctime, 9);
    EXPECT_EQ(a.atime, 8);
    EXPECT_EQ(a.size.lo, 0x400u);
    EXPECT_EQ(a.flags, 0x20);         // flag byte 0x39: bit 0 to flags bit 5
    EXPECT_EQ(a.flags2, 0x07);        // bits 3, 4 and 5 to flags2 bits 0, 1 and 2
    b = hx(oldOwn);
    a = Attrib{};
    ASSERT_EQ(NetToAttrib(&a, reinterpret_cast<const uint8_t*>(b.data()), uint16_t(b.size())), 0);
    EXPECT_EQ(a.inode, 5u);
    EXPECT_EQ(a.mode, 6u);
    // The sixth word, counted from inode 5.
    EXPECT_EQ(a.ctime, 10);
    b = hx("01 00 05 07 00 00 10 00 00 02");
    a = Attrib{};
    // Set beforehand to show that the old form sets the flags anew and adds nothing to what the
    // caller left there.
    a.flags = 0xE0;
    ASSERT_EQ(NetToAttrib(&a, reinterpret_cast<const uint8_t*>(b.data()), uint16_t(b.size())), 0);
    EXPECT_EQ(a.flags, ATTR_FLAG_OLD);
    EXPECT_EQ(a.attrVersion, 1);
    EXPECT_EQ(a.size.lo, 0x1000u);
    EXPECT_EQ(a.objType, 2);
}
