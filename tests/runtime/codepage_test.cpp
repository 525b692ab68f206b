// Code pages: the EBCDIC tables against iconv's CP1047, the UCS-2 tables
// against iconv, and server patterns against fnmatch.
#include "tests/support/reftools.h"
#include "runtime/codepage.h"
#include "runtime/codepage_pattern.h"
#include "runtime/codepage_ucs.h"
#include "runtime/nlsinfo.h"

#include <gtest/gtest.h>
#include <fnmatch.h>
#include <random>
#include <string>

namespace {

// Checks the character conversions and the pattern matching on fixed examples and against outside
// references: the iconv program for the tables and fnmatch for the patterns. The tests use this
// fixture so that nlsInit has run before each of them. Text goes to the server's code page and
// back in place through Cvt2ServerCS and Cvt2ClientCS, and to UCS-2 and back through nlsLocalToUcs
// and nlsUcsToLocal. In patterns 0x18 stands for "*" and 0x19 for "?": EncodePattern puts them in
// and Match reads them. The iconv comparisons are skipped where that program is absent.
class CodePages : public ::testing::Test {
protected:
    void SetUp() override { nlsInit(); }
};

constexpr const char* kIconv = "/usr/bin/iconv";

// iconv of the given bytes; empty when iconv fails.
std::string iconvBytes(const std::string& bytes, const char* from, const char* to)
{
    TempDir dir;
    zqtWriteFile(dir.file("in"), bytes);
    int status = -1;
    std::string out = zqtRun(std::string(kIconv) + " -f " + from + " -t " + to + " " + dir.file("in"),
                             &status);
    return status == 0 ? out : std::string();
}

TEST_F(CodePages, EbcdicTablesAreExactInverses)
{
    // Marks each EBCDIC value that is reached; 256 inputs reaching all 256 values means that no
    // two characters share a code.
    bool seen[256] = {};
    for (int b = 0; b < 256; b++) {
        EXPECT_EQ(ebcdictoascii[asciitoebcdic[b]], b) << b;
        EXPECT_EQ(asciitoebcdic[ebcdictoascii[b]], b) << b;
        seen[asciitoebcdic[b]] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);

    char text[] = "A\x18z\x19/";
    Cvt2ServerCS(CS_SERVER_EBCDIC, text, 5);
    EXPECT_EQ(std::string(text, 5), "\xC1\x18\xA9\x19\x61");     // wildcards stay
    Cvt2ClientCS(CS_SERVER_EBCDIC, text, 5);
    EXPECT_EQ(std::string(text, 5), "A\x18z\x19/");
    for (int cs : {CS_SERVER_ASCII, 0, 23}) {
        Cvt2ServerCS(cs, text, 5);
        Cvt2ClientCS(cs, text, 5);
        EXPECT_EQ(std::string(text, 5), "A\x18z\x19/") << cs;
    }
    std::string all;
    for (int b = 0; b < 256; b++) all += (char)b;
    std::string round = all;
    Cvt2ServerCS(CS_SERVER_EBCDIC, round.data(), round.size());
    Cvt2ClientCS(CS_SERVER_EBCDIC, round.data(), round.size());
    EXPECT_EQ(round, all);
}

TEST_F(CodePages, LowerHalfIsCodePage1047ButForTwoBytes)
{
    if (!zqtHaveProgram(kIconv))
        GTEST_SKIP() << "no iconv";
    std::string lower;
    for (int b = 0; b < 0x80; b++) lower += (char)b;
    std::string ref = iconvBytes(lower, "ISO-8859-1", "CP1047");
    ASSERT_EQ(ref.size(), 0x80u);
    int differ = 0;
    for (int b = 0; b < 0x80; b++) {
        unsigned char want = (unsigned char)ref[b];
        // The table has its own values for these two bytes, which replace iconv's. The count below
        // must come to exactly 2, so a further difference fails, and so does a lost one.
        if (b == 0x1C) want = 0x22;
        if (b == 0x1E) want = 0x35;
        EXPECT_EQ(asciitoebcdic[b], want) << std::hex << b;
        differ += asciitoebcdic[b] != (unsigned char)ref[b];
    }
    EXPECT_EQ(differ, 2);
}

TEST_F(CodePages, UcsTablesFollowIconvWithTheirOwnGaps)
{
    if (!zqtHaveProgram(kIconv))
        GTEST_SKIP() << "no iconv";
    struct { int cp; const char* name; int bytes; } pages[] = {
        {367, "ASCII", 0x80}, {437, "CP437", 256}, {819, "ISO-8859-1", 256}, {850, "CP850", 256},
    };
    for (const auto& p : pages) {
        const uint16_t* table = nlsGetUCSTable(p.cp);
        ASSERT_NE(table, nullptr);
        std::string bytes;
        for (int b = 0; b < p.bytes; b++) bytes += (char)b;
        std::string ref = iconvBytes(bytes, p.name, "UCS-2BE");
        ASSERT_EQ(ref.size(), 2u * p.bytes) << p.name;
        for (int b = 0; b < 256; b++) {
            // Control characters have no entry in any of these four tables, nor have 0x80 to 0x9F
            // in 819 or the upper half of 367. The ASCII reference covers only 0x80 characters, so
            // skipping the gaps also keeps the index into ref within its length.
            bool gap = b < 0x20 || b == 0x7F || (p.cp == 819 && b >= 0x80 && b < 0xA0) ||
                       (p.cp == 367 && b >= 0x80);
            if (gap) {
                EXPECT_EQ(table[b], UCS_NO_CHAR) << p.name << " " << b;
                continue;
            }
            uint16_t want = (uint16_t)((unsigned char)ref[2 * b] << 8 | (unsigned char)ref[2 * b + 1]);
            if (p.cp == 437 && b == 0xE6) {
                EXPECT_EQ(want, 0x00B5);            // the tools' micro sign
                want = 0x03BC;                      // the table's Greek mu
            }
            EXPECT_EQ(table[b], want) << p.name << " " << std::hex << b;
        }
    }
    EXPECT_EQ(nlsGetUCSTable(1252), nullptr);
}

TEST_F(CodePages, UcsConversionsBothWays)
{
    uint16_t ucs[8];
    unsigned char local[8];
    size_t n = 0;
    // 0x82 is the accented e, U+00E9, in code page 850, while 367 ends at 0x7F and has no
    // character for it.
    const unsigned char e9[] = {0x82};
    EXPECT_EQ(nlsLocalToUcs(850, e9, 1, ucs, sizeof ucs, &n), UCS_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(ucs[0], 0x00E9);
    EXPECT_EQ(nlsLocalToUcs(367, e9, 1, ucs, sizeof ucs, &n), UCS_NO_MAPPING);
    EXPECT_EQ(nlsLocalToUcs(1, e9, 1, ucs, sizeof ucs, &n), UCS_UNKNOWN_CP);
    const unsigned char abc[] = {'a', 'b', 'c'};
    // The room is counted in bytes: 4 bytes take two of the three units, and n reports those 4.
    EXPECT_EQ(nlsLocalToUcs(819, abc, 3, ucs, 4, &n), UCS_NO_ROOM);
    EXPECT_EQ(n, 4u);                                     // what fitted stays

    // Micro sign and Greek mu are kept apart: 0xE6 is 0x03BC in 437 but 0x00B5 in 850, so 0x00B5
    // has no byte in 437. A character in a table's gap, such as 0x0085 in 819, has none either.
    struct { int cp; uint16_t u; int rc; unsigned char b; } back[] = {
        {819, 0x0141, UCS_NO_MAPPING, 0}, {819, 0x00E9, UCS_OK, 0xE9}, {819, 0x0085, UCS_NO_MAPPING, 0},
        {367, 0x0041, UCS_OK, 0x41}, {367, 0x00E9, UCS_NO_MAPPING, 0}, {367, 0x007F, UCS_NO_MAPPING, 0},
        {437, 0x03BC, UCS_OK, 0xE6}, {437, 0x00B5, UCS_NO_MAPPING, 0}, {850, 0x00B5, UCS_OK, 0xE6},
        {850, 0x2591, UCS_OK, 0xB0}, {437, 0x0010, UCS_NO_MAPPING, 0}, {437, 0xFFFF, UCS_NO_MAPPING, 0},
        {9, 0x0041, UCS_UNKNOWN_CP, 0},
    };
    for (const auto& c : back) {
        // With the 0xEE fill, the zero expected after the character can only come from the call.
        memset(local, 0xEE, sizeof local);
        EXPECT_EQ(nlsUcsToLocal(c.cp, &c.u, 2, local, sizeof local, &n), c.rc) << c.cp << " " << c.u;
        if (c.rc == UCS_OK) {
            EXPECT_EQ(n, 1u);
            EXPECT_EQ(local[0], c.b);
            EXPECT_EQ(local[1], 0);
        }
    }
    const uint16_t two[] = {'h', 'i'};
    EXPECT_EQ(nlsUcsToLocal(819, two, 4, local, 2, &n), UCS_NO_ROOM);   // no room for the zero byte

    // Every byte with a character comes back as itself.
    for (int cp : {367, 437, 819, 850}) {
        for (int b = 0; b < 256; b++) {
            unsigned char src = (unsigned char)b;
            uint16_t u;
            if (nlsLocalToUcs(cp, &src, 1, &u, sizeof u, &n) != UCS_OK)
                continue;
            ASSERT_EQ(nlsUcsToLocal(cp, &u, 2, local, sizeof local, &n), UCS_OK) << cp << " " << b;
            EXPECT_EQ(local[0], b);
        }
    }
}

// The two bytes of each unit change places: 00 41 01 41 becomes 41 00 41 01. A length of 0 is
// accepted, but a null buffer or an odd length must end the process, which EXPECT_DEATH tries in a
// child process, matching the text on its stderr.
TEST_F(CodePages, NetworkOrderSwapAndItsInvariants)
{
    unsigned char units[] = {0x00, 0x41, 0x01, 0x41};
    Cvt2NfUcs(units, 4);
    EXPECT_EQ(memcmp(units, "\x41\x00\x41\x01", 4), 0);
    Cvt2NfUcs(units, 0);
    EXPECT_DEATH(Cvt2NfUcs(nullptr, 2), "buf != NULL");
    EXPECT_DEATH(Cvt2NfUcs(units, 3), "% 2\\) == 0");
}

TEST_F(CodePages, EncodingWildcards)
{
    struct { const char* text; const char* all; const char* selective; } cases[] = {
        {"/home/*",   "/home/\x18",        "/home/\x18"},
        {"*",         "\x18",              "\x18"},
        {"a*b",       "a\x18" "b",         "a*b"},
        {"/a?/b*",    "/a\x19/b\x18",      "/a?/b*"},
        {"\\*x",      "\\\x18x",           "\\*x"},
        {"",          "",                  ""},
    };
    for (const auto& c : cases) {
        std::string a(c.text), s(c.text);
        EncodePattern(a.data(), a.size());
        SelectiveEncodePattern(s.data(), s.size());
        EXPECT_EQ(a, c.all) << c.text;
        EXPECT_EQ(s, c.selective) << c.text;
    }
}

int match(const std::string& name, const std::string& pattern)
{
    return Match(name.data(), (int)name.size(), pattern.data(), (int)pattern.size());
}

TEST_F(CodePages, ServerPatternMatch)
{
    // The literals are cut after 0x18 or 0x19 where a hex digit follows, since "\x18c" would be
    // read as one longer escape.
    struct { const char* name; const char* pattern; int want; } cases[] = {
        {"abc", "a\x18" "c", 1}, {"ab", "a\x19" "c", 0}, {"", "\x18", 1}, {"", "", 1},
        {"a", "", 0}, {"abc", "abc", 1}, {"abc", "ab", 0}, {"ab", "abc", 0},
        {"/a/b/c", "/\x18/c", 1},              // 0x18 takes "/" too
        {"abc", "\x18\x18\x18", 1}, {"", "\x19", 0}, {"x", "\x19", 1}, {"abcbc", "\x18" "bc", 1},
        {"aXbXc", "a\x18" "b\x18" "c", 1}, {"ac", "a\x18" "b\x18" "c", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match(c.name, c.pattern), c.want) << c.name;
    EXPECT_EQ(Match("abc", 3, "abc", 0), 0);

    // Many runs of 0x18 against a long name stay fast.
    std::string pattern;
    // Each of the thirty runs could end at any of thousands of letters, and the first name has no
    // "b" to find, so a matcher that tried every split would not finish.
    for (int i = 0; i < 30; i++) pattern += "\x18" "a";
    pattern += "\x18" "b";
    EXPECT_EQ(match(std::string(20000, 'a'), pattern), 0);
    EXPECT_EQ(match(std::string(20000, 'a') + "b", pattern), 1);
}

TEST_F(CodePages, ServerPatternsAgreeWithFnmatch)
{
    std::mt19937 rng(1128);
    long pairs = 0, hits = 0;
    for (int i = 0; i < 2000; i++) {
        std::string glob, encoded;
        int n = rng() % 8;
        for (int k = 0; k < n; k++) {
            int r = rng() % 6;
            char c = r == 0 ? '*' : r == 1 ? '?' : "ab/."[rng() % 4];
            glob += c;
            encoded += c == '*' ? '\x18' : c == '?' ? '\x19' : c;
        }
        for (int k = 0; k < 12; k++) {
            std::string name;
            int len = rng() % 9;
            for (int j = 0; j < len; j++) name += "ab/."[rng() % 4];
            // With flags 0 fnmatch lets "*" and "?" take a slash or a leading dot, as Match does
            // with 0x18 and 0x19.
            int want = fnmatch(glob.c_str(), name.c_str(), 0) == 0;
            ASSERT_EQ(match(name, encoded), want) << glob << " against " << name;
            pairs++;
            hits += want;
        }
    }
    // 2000 patterns with 12 names each make 24000 pairs; the count of hits guards against a run in
    // which hardly anything matches.
    EXPECT_GE(pairs, 20000);
    EXPECT_GT(hits, 1000);
}

}  // namespace
