// The backup and archive verb builders byte for byte: each verb goes to a
// peer run by the test and is compared with bytes written by hand from
// the verb layouts. Builders that refuse their input send nothing.
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/cuobjname.h"
#include "filedesc/filespec.h"
#include "runtime/retcodes.h"
#include "tests/support/signontest.h"
#include "tests/support/verbspec.h"

#include <functional>

namespace {

// One row of a table: a builder call run against a fresh session, with the return code and bytes
// it must give. The rows capture locals of their test by reference, so those locals must live
// until runCases returns.
struct Case {
    const char* what;
    // Chooses how the owner is encoded: the expected bytes show "bob" as 62 6f 62 under 21 and as
    // 82 96 82 under 22. It is cast to uint8_t later, so it must stay within 0 to 255.
    int codePage;
    std::function<int(Sess_o*)> build;
    int rc;
    // Holds the verb alone; runCases appends the sign-off bytes itself, so a row must not include
    // them.
    const char* bytes;   // "" when nothing may be sent
};

// Runs each row on its own PeerSession, so the bytes collected for one row cannot contain a verb
// of the row before. The checks are EXPECT, not ASSERT: a wrong code still lets the bytes be
// compared and the later rows run.
void runCases(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        // All rows fail at the same two source lines, so the trace is what tells them apart.
        SCOPED_TRACE(c.what);
        PeerSession ps("");
        Sess_o* s = ps.s;
        // No sign-on negotiates these values here, so code page and level are set by hand before
        // the builder reads them.
        s->sessSetUint8(s, SI_SERVER_CODEPAGE, uint8_t(c.codePage));
        s->sessSetServerLevel(s, 5, 1, 0, 0);
        EXPECT_EQ(c.build(s), c.rc);
        // The sign-off is expected after refused calls too. For a row with empty bytes the
        // comparison therefore proves that nothing went out ahead of it.
        EXPECT_EQ(toHex(ps.sent()), toHex(hx(c.bytes) + hx(kSignOffBytes)));
    }
}

// Three different values, so that a wrong order or length shows. The first ArchIns row passes
// length 2 and expects only 01 02.
const uint8_t kAttr3[] = {1, 2, 3};

} // namespace

// The first two bytes of each verb are its whole length, high byte first. Names and texts follow
// the fixed part and are found through pairs of offset and length, counted from the end of that
// part. In the first row the fixed part takes 43 bytes and the data 8 + 1 + 3 + 3 = 15, giving 58,
// or 00 3a; the owner's pair is 00 09 00 03 because 9 bytes of names precede it.
TEST(BackupVerbs, GoldenBytes)
{
    // The delimiter that starts a name is sent at the end of the path: "/a" and "/f" go as 2f 61
    // 2f and 66. In the query patterns * becomes 18 and ? becomes 19.
    Spec file("/a/b/cd", "/x"), af("/a", "/f"), dir("/a", "/d"), pattern("/a", "f*"), split("/a", "/f?");
    runCases({
        {"BackIns: a 7-byte path and a name of the delimiter and one letter go as 8 and 1 bytes", 21,
         [&](Sess_o* s) { return cuBackIns(s, file.p, 1, 1, 11, "bob", kAttr3, 3, 0, 1000, 2); }, 0,
         "00 3a 8d a5 | 00 00 00 07 | 01 | 00 00 00 08 | 00 08 00 01 | 00 00 00 0b | 00 00 00 01"
         " | 00 09 00 03 | 00 0c 00 03 | 00 00 00 00 | 00 00 03 e8 | 00 | 02"
         " | 2f 61 2f 62 2f 63 64 2f 78 | 62 6f 62 | 01 02 03"},
        {"BackIns: owner in EBCDIC, names raw", 22,
         [&](Sess_o* s) { return cuBackIns(s, af.p, 1, 1, 11, "bob", nullptr, 0, 0, 0, 1); }, 0,
         "00 32 8d a5 | 00 00 00 07 | 01 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0b | 00 00 00 01"
         " | 00 04 00 03 | 00 07 00 00 | 00 00 00 00 | 00 00 00 00 | 00 | 01 | 2f 61 2f 66 | 82 96 82"},
        {"BackQry: a name pattern without the delimiter adds it to the path; empty owner matches all", 21,
         [&](Sess_o* s) { return cuBackQry(s, "alpha", pattern.p, 1, 0, 0, "", 1, 1, nullptr); }, 0,
         "00 36 47 a5 | 00 00 00 05 | 00 00 00 07 | 01 | 00 05 00 03 | 00 08 00 02 | 00 00 00 00"
         " | 00 00 00 00 | 00 0a 00 01 | 01 | 00 | 01 | 00 00 00 00 00 00 00"
         " | 41 4c 50 48 41 | 2f 61 2f | 66 18 | 18"},
        {"BackQry: a name pattern with the delimiter is split; EBCDIC node; values and date in place", 22,
         [&](Sess_o* s) {
             // The seven bytes are expected unchanged and in this order; a null date, as in the
             // row before, goes as seven zeros.
             nfDate d{{0x07, 0xe8, 1, 2, 3, 4, 5}};
             // The two numbers differ in every byte because the verb carries them in the opposite
             // order to the arguments: 0a0b0c0d first, then 01020304.
             return cuBackQry(s, "alpha", split.p, 2, 0x01020304, 0x0a0b0c0d, "bob", 2, 0, &d);
         }, 0,
         "00 38 47 a5 | 00 00 00 05 | 00 00 00 07 | 02 | 00 05 00 03 | 00 08 00 02 | 0a 0b 0c 0d"
         " | 01 02 03 04 | 00 0a 00 03 | 02 | 00 | 00 | 07 e8 01 02 03 04 05"
         " | c1 d3 d7 c8 c1 | 2f 61 2f | 66 19 | 82 96 82"},
        {"BackActiveQry", 21, [&](Sess_o* s) { return cuBackActiveQry(s, 7, 2); }, 0, "00 09 60 a5 00 00 00 07 02"},
        {"BackDel", 21, [&](Sess_o* s) { return cuBackDel(s, af.p, 1, 11); }, 0,
         "00 19 8c a5 | 00 00 00 07 | 01 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0b | 2f 61 2f 66"},
        {"BackRebind", 21, [&](Sess_o* s) { return cuBackRebind(s, af.p, 1, 11, 2); }, 0,
         "00 1d 90 a5 | 00 00 00 07 | 01 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0b | 00 00 00 02 | 2f 61 2f 66"},
        {"BackUpd without class and attributes: two empty pairs, 31 plus the names", 21,
         [&](Sess_o* s) { return cuBackUpd(s, dir.p, 2, 11, nullptr, nullptr, 0, 2); }, 0,
         "00 23 91 a5 | 00 00 00 07 | 02 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0b | 00 02"
         " | 00 00 00 00 | 00 00 00 00 | 2f 61 2f 64"},
        {"BackUpd with class and attributes", 21,
         [&](Sess_o* s) { return cuBackUpd(s, dir.p, 2, 11, "MC", kAttr3, 3, 2); }, 0,
         "00 28 91 a5 | 00 00 00 07 | 02 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0b | 00 02"
         " | 00 04 00 02 | 00 06 00 03 | 2f 61 2f 64 | 4d 43 | 01 02 03"},
        {"BackRename: both pairs split", 21, [&](Sess_o* s) { return cuBackRename(s, 7, 1, "/a", "/f", "/b", "/g"); },
         0, "00 21 96 a5 | 00 00 00 07 | 01 | 00 00 00 03 | 00 03 00 01 | 00 04 00 03 | 00 07 00 01 | 2f 61 2f 66 2f 62 2f 67"},
        {"BackRename of equal names sends nothing", 21,
         [&](Sess_o* s) { return cuBackRename(s, 7, 1, "/a", "/f", "/a", "/f"); }, 0, ""},
    });
}

// The row without a class uses the overlong path on purpose: it expects RC_INVALID_KEYWORD, so
// missing values must be checked before lengths.
TEST(BackupVerbs, RefusedInputSendsNothing)
{
    // noName and aggregate hold the same names; only the type passed to the builder differs. Type
    // 1 refuses the empty name, while type 3 sends the path as 2f 61 with no delimiter added.
    Spec noFs("/a", "/f", 0), noName("/a", ""), aggregate("/a", "");
    // 40001 bytes would still fit a two-byte length field, so the refusal has to come from a size
    // check and not from a length that wrapped. The rename row reads this string when it runs, so
    // it must outlive runCases.
    std::string deep = "/" + std::string(40000, 'd');
    Spec longA(deep.c_str(), "/f");
    runCases({
        {"no file space id", 21, [&](Sess_o* s) { return cuBackIns(s, noFs.p, 1, 1, 11, "", nullptr, 0, 0, 0, 1); },
         RC_INVALID_KEYWORD, ""},
        {"no class", 21, [&](Sess_o* s) { return cuBackIns(s, longA.p, 1, 0, 11, "", nullptr, 0, 0, 0, 1); },
         RC_INVALID_KEYWORD, ""},
        {"no copy group", 21, [&](Sess_o* s) { return cuBackDel(s, noName.p, 1, 0); }, RC_INVALID_KEYWORD, ""},
        {"a file without a name has nothing to split", 21, [&](Sess_o* s) { return cuBackDel(s, noName.p, 1, 11); },
         RC_INVALID_KEYWORD, ""},
        {"a path longer than the verb buffer is refused, not cut", 21,
         [&](Sess_o* s) { return cuBackIns(s, longA.p, 1, 1, 11, "", nullptr, 0, 0, 0, 1); }, RC_NAME_TOO_LONG, ""},
        {"the rename's new names too", 21,
         [&](Sess_o* s) { return cuBackRename(s, 7, 1, "/a", "/f", deep.c_str(), "/g"); }, RC_NAME_TOO_LONG, ""},
        {"no file space for the query", 21,
         [&](Sess_o* s) { return cuBackQry(s, "", noFs.p, 1, 0, 0, "", 1, 0, nullptr); }, RC_INVALID_KEYWORD, ""},
        {"no file space for the active query", 21, [&](Sess_o* s) { return cuBackActiveQry(s, 0, 1); },
         RC_INVALID_KEYWORD, ""},
    });
    // An aggregate (type 3) is not split: an empty name is fine there.
    runCases({{"unsplit type", 21, [&](Sess_o* s) { return cuBackDel(s, aggregate.p, 3, 11); }, 0,
               "00 17 8c a5 | 00 00 00 07 | 03 | 00 00 00 02 | 00 02 00 00 | 00 00 00 0b | 2f 61"}});
}

// A missing owner or description here still gets the running offset with length 0, such as 00 04
// 00 00 after four bytes of names, unlike BackUpd, whose absent fields are all zeros. Node names
// go in upper case, "n" as 4e.
TEST(ArchiveVerbs, GoldenBytes)
{
    Spec af("/a", "/f");
    runCases({
        {"ArchIns without owner and description carries two empty texts", 21,
         [&](Sess_o* s) { return cuArchIns(s, af.p, 1, 1, 12, nullptr, nullptr, kAttr3, 2, 0, 5, 1); }, 0,
         "00 35 89 a5 | 00 00 00 07 | 01 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0c | 00 00 00 01"
         " | 00 04 00 00 | 00 04 00 00 | 00 04 00 02 | 00 00 00 00 | 00 00 00 05 | 00 | 01 | 2f 61 2f 66 01 02"},
        {"ArchIns with owner and description", 21,
         [&](Sess_o* s) { return cuArchIns(s, af.p, 1, 1, 12, "bob", "tax", nullptr, 0, 0, 0, 2); }, 0,
         "00 39 89 a5 | 00 00 00 07 | 01 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0c | 00 00 00 01"
         " | 00 04 00 03 | 00 07 00 03 | 00 0a 00 00 | 00 00 00 00 | 00 00 00 00 | 00 | 02"
         " | 2f 61 2f 66 | 62 6f 62 | 74 61 78"},
        {"ArchQry with an empty owner sends the match-anything pattern", 21,
         [&](Sess_o* s) { return cuArchQry(s, "n", af.p, 1, 0, 0, "", 2, nullptr, "x*"); }, 0,
         "00 4b 46 a5 | 00 00 00 01 | 00 00 00 07 | 01 | 00 01 00 03 | 00 04 00 01 | 00 00 00 00"
         " | 00 00 00 00 | 00 05 00 01 | 02"
         " | 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00"
         " | 00 06 00 02 | 00 | 4e 2f 61 2f 66 18 78 18"},
        {"ArchQry: four dates in order, an owner pattern encoded", 21,
         [&](Sess_o* s) {
             // Each date repeats its own digit, so two dates swapped or written to the wrong place
             // would show in the bytes. A null array, as in the row before, gives 28 zero bytes.
             nfDate d1{{0, 1, 1, 1, 0, 0, 0}}, d2{{0, 2, 2, 2, 0, 0, 0}}, d3{{0, 3, 3, 3, 0, 0, 0}},
                 d4{{0, 4, 4, 4, 0, 0, 0}};
             const nfDate* dates[4] = {&d1, &d2, &d3, &d4};
             return cuArchQry(s, "", af.p, 2, 9, 8, "b?b", 1, dates, nullptr);
         }, 0,
         "00 4a 46 a5 | 00 00 00 00 | 00 00 00 07 | 02 | 00 00 00 03 | 00 03 00 01 | 00 00 00 08"
         " | 00 00 00 09 | 00 04 00 03 | 01"
         " | 00 01 01 01 00 00 00 | 00 02 02 02 00 00 00 | 00 03 03 03 00 00 00 | 00 04 04 04 00 00 00"
         " | 00 07 00 00 | 00 | 2f 61 2f 66 62 19 62"},
        {"ArchDescQry", 21, [&](Sess_o* s) { return cuArchDescQry(s, "n", "", nullptr, nullptr, ""); }, 0,
         "00 30 45 a5 | 00 00 00 01 | 00 01 00 00 | 00 01 00 01 | 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00"
         " | 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 | 4e 18"},
        {"ArchDel carries the two halves of the id", 21, [&](Sess_o* s) { return cuArchDel(s, 1, 0x80000002); }, 0,
         "00 0c 88 a5 00 00 00 01 80 00 00 02"},
    });
}

TEST(ArchiveVerbs, UpdateNeedsLevel3121)
{
    struct Level { uint16_t v, r, l, s; int rc; const char* bytes; } levels[] = {
        {3, 1, 2, 0, RC_SERVER_DOWNLEVEL, ""},
        {3, 1, 2, 1, 0, "00 1d 8a a5 | 00 00 00 01 | 00 00 00 02 | 00 01 | 00 00 00 03 | 00 00 00 00 | 00 00 00 00 | 6e 65 77"},
        {3, 0, 9, 9, RC_SERVER_DOWNLEVEL, ""},
        {4, 0, 0, 0, 0, "00 1d 8a a5 | 00 00 00 01 | 00 00 00 02 | 00 01 | 00 00 00 03 | 00 00 00 00 | 00 00 00 00 | 6e 65 77"},
    };
    for (const auto& l : levels) {
        SCOPED_TRACE(testing::Message() << l.v << "." << l.r << "." << l.l << "." << l.s);
        PeerSession ps("");
        ps.s->sessSetUint8(ps.s, SI_SERVER_CODEPAGE, 21);
        ps.s->sessSetServerLevel(ps.s, l.v, l.r, l.l, l.s);
        // Only the description is given, so the other two pairs are zero and the length is 26 + 3
        // = 29, or 00 1d. The last argument lands in the two bytes before the pairs.
        EXPECT_EQ(cuArchUpd(ps.s, 1, 2, "new", nullptr, 0, nullptr, 1), l.rc);
        EXPECT_EQ(toHex(ps.sent()), toHex(hx(l.bytes) + hx(kSignOffBytes)));
    }
    // Every field given, in table order.
    PeerSession ps("");
    ps.s->sessSetUint8(ps.s, SI_SERVER_CODEPAGE, 21);
    ps.s->sessSetServerLevel(ps.s, 3, 1, 2, 1);
    // Runs at the lowest level accepted. The offsets add up as 0, then 1 after "d", then 1 + 3 = 4
    // after the attributes; the closing * is encoded as 18.
    EXPECT_EQ(cuArchUpd(ps.s, 0, 9, "d", kAttr3, 3, "/x*", 2), 0);
    EXPECT_EQ(toHex(ps.sent()),
              toHex(hx("00 21 8a a5 | 00 00 00 00 | 00 00 00 09 | 00 02 | 00 00 00 01 | 00 01 00 03 | 00 04 00 03"
                       " | 64 | 01 02 03 | 2f 78 18") + hx(kSignOffBytes)));
}
