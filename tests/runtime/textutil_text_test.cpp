// Comparisons, paths, length-prefixed and UCS-2 copies, buffer dumps and
// the default archive description.
#include "runtime/dates.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "runtime/textutil.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Checks comparisons, path shortening, length-prefixed and two-byte copies, buffer dumps and the
// default archive description. Many of the functions change text in place, so the loops hand them
// a fresh std::string copy of each row and not the literal. The fixture sets nls up again before
// each test; the last test also opens the built message repository and closes it itself.
class TextMisc : public ::testing::Test {
protected:
    void SetUp() override { nlsInit(); }
};

// Reduces a comparison to -1, 0 or 1, so that the tables depend on its sign and not on its size.
int sign(int v) { return (v > 0) - (v < 0); }

TEST_F(TextMisc, ComparisonsByTheFileSystemsRules)
{
    EXPECT_EQ(strStrCmpFS("abc", "abc"), 0);
    EXPECT_NE(strStrCmpFS("abc", "ABC"), 0);
    // The count limits the first text alone. That differs from strncmp: "abc" against "abcdef"
    // with 3 is less, not equal.
    struct { const char* a; const char* b; size_t n; int want; } prefix[] = {
        {"abcdef", "abc", 3, 0},     // the first n bytes of a against all of b
        {"abc", "abcdef", 3, -1},
        {"abd", "abc", 3, 1},
        {"ab", "ab", 9, 0},          // a shorter than n
        {"ab", "abc", 9, -1},
        {"", "", 0, 0},
        {"x", "", 0, 0},
    };
    for (const auto& c : prefix)
        EXPECT_EQ(sign(strStrnCmpFS(c.a, c.b, c.n)), c.want) << c.a << " " << c.b << " " << c.n;
    std::string longA(5000, 'p'), longB(4000, 'p');          // beyond any fixed buffer
    EXPECT_EQ(strStrnCmpFS(longA.c_str(), longB.c_str(), 4000), 0);
    // Here the first text ends at 4000 characters, before the count of 4500, and so is a shorter
    // prefix of the second.
    EXPECT_LT(strStrnCmpFS(longB.c_str(), longA.c_str(), 4500), 0);

    EXPECT_EQ(stricmp("Hello", "hELLO"), 0);
    EXPECT_LT(stricmp("abc", "ABD"), 0);
    EXPECT_GT(stricmp("abcd", "ABC"), 0);
    // Null pointers are ordered too: equal to each other and below an empty text.
    EXPECT_EQ(stricmp(nullptr, nullptr), 0);
    EXPECT_EQ(stricmp(nullptr, ""), -1);
    EXPECT_EQ(stricmp("", nullptr), 1);

    // Zero bytes are compared like others. The result tells equal from different and gives no
    // order; different lengths alone make 1.
    EXPECT_EQ(clmMemCmpN("ab\0c", 4, "ab\0c", 4), 0);
    EXPECT_EQ(clmMemCmpN("ab\0c", 4, "ab\0d", 4), 1);
    EXPECT_EQ(clmMemCmpN("ab", 2, "abc", 3), 1);

    // The star of the first name is at index 6, so a count of 6 stops just before it and finds
    // nothing.
    struct { const char* name; size_t n; int want; } wild[] = {
        {"/home/*.c", 9, 1}, {"/home/*.c", 6, 0}, {"a?", 2, 1}, {"abc", 3, 0},
        {"*", 0, 0}, {"ab", 50, 0},   // n beyond the text: stops at its end
    };
    for (const auto& c : wild)
        EXPECT_EQ(clmAnyWildCards(c.name, c.n), c.want) << c.name << " " << c.n;
}

TEST_F(TextMisc, CheckRootAndTrailingSpaces)
{
    // A root directory becomes empty when the second part is empty or starts with a slash, so that
    // joining gives "/home" and not "//home". Before "home" the slash is still needed.
    EXPECT_STREQ(strCheckRoot("/", "/home"), "");
    EXPECT_STREQ(strCheckRoot("/", ""), "");
    EXPECT_STREQ(strCheckRoot("/x", "/home"), "/x");
    EXPECT_STREQ(strCheckRoot("/", "home"), "/");

    // The first character is kept even when it is blank, so three blanks leave one.
    struct { const char* text; const char* want; } strip[] = {
        {"ab  ", "ab"}, {"   ", " "}, {"a b\t\n", "a b"}, {"", ""}, {"x", "x"},
    };
    for (const auto& c : strip) {
        std::string t(c.text);
        EXPECT_STREQ(strStripTrailingSpaces(t.data()), c.want) << "'" << c.text << "'";
    }
}

TEST_F(TextMisc, CompressPathNameKeepsTheFirstDirectoryAndTheTailThatFits)
{
    // The shortened form is the first directory, three dots and as many last parts as fit the
    // maximum. "/home/.../src/main.c" has exactly 20 characters; at 16 the part "/src" has to go
    // too. The last part stays even when it is too long, and a form that is not shorter than the
    // path is not used.
    struct { const char* path; size_t max; const char* want; } cases[] = {
        {"/home/ann/src/main.c",          40, "/home/ann/src/main.c"},    // fits
        {"/home/ann/projects/src/main.c", 20, "/home/.../src/main.c"},
        {"/home/ann/projects/src/main.c", 16, "/home/.../main.c"},
        {"/home/ann/projects/verylongname.c", 12, "/home/.../verylongname.c"},  // last part kept
        {"/a/b/cdefghijklmnop",           6,  "/a/b/cdefghijklmnop"},     // would grow: left
        {"/abcdefghijklmnopqrstuvw",      8,  "/abcdefghijklmnopqrstuvw"},// no "/" after the first
        {"noslash",                       3,  "noslash"},
        {"/usr/x/y",                      7,  "/usr/x/y"},                // would not shorten
    };
    for (const auto& c : cases) {
        std::string p(c.path);
        p.reserve(p.size() + 8);
        EXPECT_STREQ(strCompressPathName(p.data(), c.max), c.want) << c.path << " " << c.max;
    }
}

TEST_F(TextMisc, CompressPathNameIsNeverLongerThanThePath)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; i++) {
        std::string path;
        int parts = 1 + rng() % 8;
        // Each part repeats a letter of its own, as in "/aaa/b/cc", so a tail cut at the wrong
        // place cannot match by chance.
        for (int k = 0; k < parts; k++)
            path += "/" + std::string(1 + rng() % 12, (char)('a' + k));
        // The maximum runs from 0 to three above the length, which covers paths that fit and
        // limits that no form can meet.
        size_t max = rng() % (path.size() + 4);
        std::string p = path;
        strCompressPathName(p.data(), max);
        // The function moves the zero byte, but the string object keeps its old size until it is
        // set here.
        p.resize(strlen(p.c_str()));
        ASSERT_LE(p.size(), path.size()) << path << " " << max;
        if (p == path)
            continue;
        size_t dots = p.find("...");
        ASSERT_NE(dots, std::string::npos);
        std::string head = p.substr(0, dots), tail = p.substr(dots + 3);
        EXPECT_EQ(head, path.substr(0, path.find('/', 1) + 1));            // first directory
        EXPECT_EQ(path.substr(path.size() - tail.size()), tail);           // a true tail
        EXPECT_EQ(tail[0], '/');
        // Going over the maximum is allowed in one case: no directory is left between the dots and
        // the last part.
        if (p.size() > max) {                                              // only the last part
            EXPECT_EQ(tail, path.substr(path.rfind('/'))) << path << " " << max;
        }
    }
}

TEST_F(TextMisc, LengthPrefixedAndUcsCopies)
{
    unsigned char pstr[260];
    char back[260];
    utCopyCtoPstr(pstr, "hello");
    EXPECT_EQ(pstr[0], 5);
    EXPECT_STREQ(utCopyPtoCstr(back, pstr), "hello");
    std::string longText(300, 'L');
    // The length is a single byte, so 300 characters are cut to 255. The buffers of 260 bytes hold
    // that and the extra byte of either form.
    utCopyCtoPstr(pstr, longText.c_str());
    EXPECT_EQ(pstr[0], 255);
    EXPECT_EQ(strlen(utCopyPtoCstr(back, pstr)), 255u);

    unsigned char ucs[8];
    // The fill value shows any byte written behind the result.
    memset(ucs, 0xEE, sizeof ucs);
    size_t len = 0;
    // A count of 0 takes the text up to its zero byte. The length that comes back is in bytes, two
    // for each character.
    EXPECT_EQ(strLocalToUcs("abc", 0, ucs, sizeof ucs, &len), 0);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(memcmp(ucs, "\0a\0b\0c", 6), 0);
    EXPECT_EQ(ucs[6], 0xEE);                                  // no terminator
    memset(ucs, 0xEE, sizeof ucs);
    // Five bytes have room for two whole characters. The copy stops at 4 bytes, without half a
    // character, and reports the cut.
    EXPECT_EQ(strLocalToUcs("abcdef", 0, ucs, 5, &len), RC_NAME_TOO_LONG);
    EXPECT_EQ(len, 4u);                                       // never past the size
    EXPECT_EQ(ucs[4], 0xEE);

    char local[8];
    EXPECT_EQ(strUcsToLocal((const unsigned char*)"\0x\0y\0z", 6, local, 0, &len), 0);
    EXPECT_EQ(len, 3u);
    EXPECT_STREQ(local, "xyz");
}

// Returns what PrintStr writes for the bytes in the given mode. The stream's text and size are
// settled by fclose, so they are read after it, and the memory is then the caller's to free.
std::string dump(const std::string& bytes, int mode)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    PrintStr(f, (const unsigned char*)bytes.data(), bytes.size(), mode);
    fclose(f);
    std::string out(text, size);
    free(text);
    return out;
}

TEST_F(TextMisc, PrintStrModes)
{
    // The lengths are given because the data holds zero bytes, at which a plain literal would end.
    // Bytes without a printable form become dots.
    EXPECT_EQ(dump(std::string("\xC8\x85\x93\x93\x96\x00", 6), PS_EBCDIC_TEXT), "Hello.");
    EXPECT_EQ(dump(std::string("ab\x01\n\xff", 5), PS_TEXT), "ab...");
    EXPECT_EQ(dump(std::string("ab\x01\n\xff", 5), PS_TEXT_OR_HEX), "ab...");
    EXPECT_EQ(dump(std::string("\x00\x1f\xab", 3), PS_HEX), "001FAB");
    std::string bytes;
    for (int i = 0; i < 36; i++) bytes += (char)i;
    // Four bytes make a group and eight groups a line. A full line keeps the blank after its last
    // group, while the rest of 4 bytes ends without blank or newline.
    std::string want =
        "00010203 04050607 08090A0B 0C0D0E0F 10111213 14151617 18191A1B 1C1D1E1F \n"
        "20212223";
    EXPECT_EQ(dump(bytes, PS_HEX_GROUPED), want);
}

TEST_F(TextMisc, DefaultArchiveDescriptionIsTheFormattedMessage)
{
    // Message 11174 of the built repository, filled with today's date.
    ASSERT_EQ(newNlsGlobalObject(nullptr), 0);
    // The description is built from a repository message, so the repository must be open before
    // the call.
    ASSERT_EQ(nlinit((std::string(ZQ_BINARY_DIR) + "/zqcameng.txt").c_str(), 10, nullptr), 0);
    char buf[NL_MSGBUF_LEN];
    memset(buf, 0, sizeof buf);
    int n = GenDefaultArchDescription(buf);
    EXPECT_GT(n, 0);
    EXPECT_EQ((size_t)n, strlen(buf));
    char date[DATE_TEXT_LEN] = "";
    nfDate today;
    dateLocal(&today);
    dateFmt(&today, date, nullptr);
    EXPECT_EQ(std::string(buf), std::string("Archived on ") + date);
    // Done here because this fixture has no tear-down that would release the object made above.
    destroyNlsGlobalObject();
}

}  // namespace
