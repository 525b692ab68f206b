// Wildcard patterns: compile, match and display, checked against glibc's
// fnmatch on generated pairs and, for "...", against Python's recursive glob
// over a temporary tree.
#include "tests/support/reftools.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "runtime/wildpat.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the pattern compiler, the matcher and the display function in three ways: fixed tables of
// expected results, byte-level checks of the compiled code, and comparison with outside references
// on generated input. The fixture holds one character set, one code buffer and the length used. A
// test compiles a pattern into the buffer first, and matching, display and header reads then work
// on whatever was compiled last. The generated tests use fixed seeds and end by requiring a
// minimum number of matches, so that agreement on nothing but misses cannot pass.
constexpr size_t kBuf = 2048;

// The character set given to the compiler must also be given to the matcher, so both helpers use
// cs. A test that changes cs has to do so before it compiles.
class Wildcards : public ::testing::Test {
protected:
    void SetUp() override
    {
        nlsInit();
        ASSERT_EQ(mxSetSpecialChars(MX_PLATFORM_LOCAL, &cs), 0);
    }
    // The whole buffer is refilled with 0xCC on each call, while the compiler is told only of size
    // bytes. A write past the stated size therefore shows as a changed byte and stays inside the
    // vector. size must not exceed kBuf.
    int compile(const std::string& pattern, size_t size = kBuf)
    {
        code.assign(kBuf, 0xCC);
        return mxCompile(pattern.c_str(), code.data(), size, &used, &cs);
    }
    // -1 when the pattern does not compile.
    int match(const std::string& pattern, const std::string& name)
    {
        if (compile(pattern) != 0)
            return -1;
        return mxMatch(code.data(), name.c_str(), &cs);
    }
    // Shows the code compiled last. The return type is std::string, so the text is copied before
    // the local array goes out of scope.
    std::string display(int platform = MX_PLATFORM_LOCAL)
    {
        char text[kBuf];
        return mxDisplayPattern(code.data(), text, sizeof text, platform) == 0 ? text : "<error>";
    }
    // The compiled code starts with two 16-bit counts in native byte order: index 0 is the minimum
    // name length, index 1 the number of frames. memcpy reads them without any demand on
    // alignment.
    int header(int i) const { uint16_t v; memcpy(&v, code.data() + 2 * i, 2); return v; }

    mxCharSet cs{};
    std::vector<unsigned char> code;
    size_t used = 0;
};

TEST_F(Wildcards, MatchTable)
{
    struct { const char* pattern; const char* name; int want; } cases[] = {
        {"/home/*/core",     "/home/ann/core",     1},
        {"/home/*/core",     "/home/ann/x/core",   0},   // a run stays in its level
        {"/home/.../core",   "/home/core",         1},
        {"/home/.../core",   "/home/ann/core",     1},
        {"/home/.../core",   "/home/a/b/core",     1},
        {"/home/.../core",   "/home/acore",        0},
        {"/home/.../core",   "/homecore",          0},
        {"*.o",              "/src/main.o",        1},   // relative: any depth
        {"*.o",              "/main.o",            1},
        {"*.o",              "/a/b/c/d/x.o",       1},
        {"*.o",              "/src/main.os",       0},
        {"main.o",           "/src/main.o",        1},
        {"main.o",           "/src/xmain.o",       0},
        {"/tmp/[a-c]x",      "/tmp/bx",            1},
        {"/tmp/[a-c]x",      "/tmp/dx",            0},
        {"/tmp/[]a]",        "/tmp/]",             1},
        {"/tmp/[]a]",        "/tmp/a",             1},
        {"/tmp/[-a]",        "/tmp/-",             1},
        {"/tmp/[\\]]",       "/tmp/]",             1},   // escape inside a class
        {"/tmp/[a\\-c]",     "/tmp/b",             0},
        {"/tmp/[a\\-c]",     "/tmp/-",             1},
        {"/tmp/[a-\\c]",     "/tmp/b",             1},   // escaped range end
        {"/tmp/[c-a]",       "/tmp/b",             0},   // a reversed range adds nothing
        {"/x[/]y",           "/x/y",               0},   // a class never takes the separator
        {"/x[.-0]y",         "/x/y",               0},
        {"/x/*?",            "/x/ab",              1},
        {"/x/*?",            "/x/a",               1},
        {"/x/?",             "/x/",                0},   // below the minimum length
        {"/x/?",             "/x//",               0},
        {"/x/a\\b",          "/x/a\\b",            1},   // the escape is ordinary outside a class
        {"/a/*/*/d",         "/a/b/c/d",           1},
        {"/a/**",            "/a/bcd",             1},
        {"/a/*b*c*",         "/a/xbyycz",          1},
        {"/a/*b*c*",         "/a/xbyy/cz",         0},
        {"/.../x",           "/x",                 1},
        {"/.../x",           "/a/b/x",             1},
        {"/a/.../.../b",     "/a/b",               1},
        {"/a/.../b/.../c",   "/a/q/b/r/s/c",       1},
        {"/a/.../b/.../c",   "/a/q/r/s/c",         0},
        {"/a/.../*",         "/a/x/y",             1},
        {"/a/.../*",         "/a",                 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match(c.pattern, c.name), c.want) << c.pattern << " against " << c.name;
}

TEST_F(Wildcards, CompileErrors)
{
    // "..." needs a separator on both sides, but a pattern that ends right after it is reported as
    // a syntax error instead. In "/a/..../b" the first three dots form the wildcard and the fourth
    // stands where the separator must be. Two dots are plain text, so "/a/../b" compiles.
    struct { const char* pattern; int rc; } cases[] = {
        {"/a.../b",  RC_DIRWILD_NO_SEP_BEFORE},
        {"/a/*.../b", RC_DIRWILD_NO_SEP_BEFORE},
        {"/a/...b",  RC_DIRWILD_NO_SEP_AFTER},
        {"/a/..../b", RC_DIRWILD_NO_SEP_AFTER},
        {"/a/...",   RC_PATTERN_SYNTAX},
        {"/a/[bc",   RC_PATTERN_SYNTAX},
        {"/a/[b\\",  RC_PATTERN_SYNTAX},
        {"/a/[b-",   RC_PATTERN_SYNTAX},
        {"/a/[b-\\", RC_PATTERN_SYNTAX},
        {"/a/[",     RC_PATTERN_SYNTAX},
        {"/a/../b",  0},
        {"/a/[]",    RC_PATTERN_SYNTAX},    // "]" right after the opener is a member
    };
    for (const auto& c : cases)
        EXPECT_EQ(compile(c.pattern), c.rc) << c.pattern;
}

TEST_F(Wildcards, EveryByteIsCheckedAgainstTheBufferSize)
{
    for (const char* pattern : {"/home/ann/*.c", "*.o", "/tmp/[a-c]x/.../y?"}) {
        ASSERT_EQ(compile(pattern), 0);
        // A first compile with ample room gives the exact length. Each smaller size, from 0 up,
        // must then fail, which puts the cut at every possible byte of the code, header included.
        size_t need = used;
        for (size_t size = 0; size < need; size++) {
            EXPECT_EQ(compile(pattern, size), RC_PATTERN_TOO_LONG) << pattern << " " << size;
            // code[size] is the first byte beyond what the compiler was allowed, so it must still
            // hold the fill value even though the call failed part of the way.
            EXPECT_EQ(code[size], 0xCC) << "wrote past " << size;
        }
        EXPECT_EQ(compile(pattern, need), 0);
        EXPECT_EQ(used, need);
    }
}

TEST_F(Wildcards, HeaderCountsMinimumLengthAndFrames)
{
    struct { const char* pattern; int minLen; int frames; } cases[] = {
        {"/home/*/core", 11, 1},
        {"/home/.../core", 10, 1},        // the separator before "..." is shared
        {"*.o", 2, 2},                    // the added prefix counts as a frame only
        {"/x/*?", 4, 1},
        {"/tmp/[a-c]x", 7, 0},
        {".../a", 2, 2},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(compile(c.pattern), 0) << c.pattern;
        EXPECT_EQ(header(0), c.minLen) << c.pattern;
        EXPECT_EQ(header(1), c.frames) << c.pattern;
    }
    ASSERT_EQ(compile("/ab/c?"), 0);
    // Pins the encoding itself: the literal opcode, its length as 5 and 0, the five bytes "/ab/c",
    // then one opcode for "?" and the end opcode. A change of format must be made here too.
    const unsigned char want[] = {MX_OP_LITERAL, 5, 0, '/', 'a', 'b', '/', 'c', MX_OP_ONE, MX_OP_END};
    ASSERT_EQ(used, MX_HEADER_LEN + sizeof want);
    EXPECT_EQ(memcmp(code.data() + MX_HEADER_LEN, want, sizeof want), 0);
}

TEST_F(Wildcards, DisplayGivesThePatternBack)
{
    // The display is rebuilt from the compiled code, so it shows an equivalent pattern and not
    // always the original spelling: ranges come back as their members, and a relative pattern
    // shows the "/.../" put before it.
    struct { const char* pattern; const char* shown; } cases[] = {
        {"/tmp/[a-c]x",    "/tmp/[abc]x"},
        {"*.o",            "/.../*.o"},
        {"/a/.../b?",      "/a/.../b?"},
        {"/tmp/[]a]",      "/tmp/[]a]"},
        {"/x[/a]",         "/x[a]"},      // the separator left the class
    };
    for (const auto& c : cases) {
        ASSERT_EQ(compile(c.pattern), 0) << c.pattern;
        EXPECT_EQ(display(), c.shown) << c.pattern;
    }
    ASSERT_EQ(compile("/a/?*"), 0);
    // The wildcard characters are those of the platform asked for, not of the one compiled for:
    // code 11 writes "%" for one character.
    EXPECT_EQ(display(11), "/a/%*");
    char small[6];
    // "/a/?*" is five characters, so five bytes lack room for the terminating null and six are
    // just enough.
    EXPECT_EQ(mxDisplayPattern(code.data(), small, 5, MX_PLATFORM_LOCAL), RC_PATTERN_TOO_LONG);
    EXPECT_EQ(mxDisplayPattern(code.data(), small, 6, MX_PLATFORM_LOCAL), 0);
    EXPECT_STREQ(small, "/a/?*");
    EXPECT_EQ(mxDisplayPattern(code.data(), small, 6, 99), RC_INVALID_KEYWORD);
    // Overwrites the first opcode after the header with a value that display must reject with a
    // return code.
    code[MX_HEADER_LEN] = 0x7E;
    EXPECT_EQ(mxDisplayPattern(code.data(), small, 6, MX_PLATFORM_LOCAL), RC_INVALID_KEYWORD);
}

TEST_F(Wildcards, CharacterSetsOfThePlatformCodes)
{
    // A zero separator means that the platform has none. The last column is the flag expected
    // afterwards, where 7 is the value set before the call.
    struct { int code; char one; char sep; char sep2; char wild; int flag; } cases[] = {
        {12, '?', '/', 0, '.', 1}, {13, '?', '\\', ':', '.', 1}, {14, '?', '\\', ':', '.', 1},
        {22, '?', '\\', ':', '.', 1}, {18, '?', ':', 0, '.', 0}, {20, '?', '/', ':', '.', 1},
        {23, '?', '/', 0, '.', 0}, {11, '%', 0, 0, 0, 7}, {21, '%', 0, 0, 0, 7},
    };
    for (const auto& c : cases) {
        mxCharSet s{};
        s.flag = 7;                                   // codes 11 and 21 keep the flag
        ASSERT_EQ(mxSetSpecialChars(c.code, &s), 0);
        EXPECT_EQ(s.matchOne, c.one);
        EXPECT_EQ(s.matchAll, '*');
        EXPECT_EQ(s.dirSep, c.sep);
        EXPECT_EQ(s.dirSep2, c.sep2);
        EXPECT_EQ(s.dirWild, c.wild);
        EXPECT_EQ(s.flag, c.flag) << c.code;
        EXPECT_EQ(s.platform, c.code);
        // These six characters are the same for every code in the table, including those without a
        // separator.
        EXPECT_EQ(std::string({s.classOpen, s.classRange, s.classClose, s.classEscape,
                               s.netPrefix1, s.netPrefix2}), "[-]\\\\\\");
    }
    // A refused code must leave the caller's set untouched, so a full set is copied first and
    // compared byte by byte afterwards.
    mxCharSet s = cs;
    EXPECT_EQ(mxSetSpecialChars(15, &s), RC_INVALID_KEYWORD);
    EXPECT_EQ(memcmp(&s, &cs, sizeof s), 0);
}

TEST_F(Wildcards, WithTheFlagOffRelativePatternsAreAnchored)
{
    // Code 23 has the same "/" separator but a flag of 0, so no "/.../" is put before "*.o". The
    // star cannot cross a separator, and "/src/main.o" fails while "main.o" fits.
    ASSERT_EQ(mxSetSpecialChars(23, &cs), 0);
    EXPECT_EQ(match("*.o", "/src/main.o"), 0);
    EXPECT_EQ(match("*.o", "main.o"), 1);
    EXPECT_EQ(match(".../main.o", "/src/main.o"), 1);   // "..." may open such a pattern
}

TEST_F(Wildcards, ManyFramesTakeTheHeapAndStillMatch)
{
    // Forty times "*a" needs at least 41 characters with the slash. The name of 39 "a" and a "b"
    // has exactly 41, so it passes the length check and must fail in matching. With 200 "a" before
    // the "b", trying every split among the stars would take far too long.
    std::string pattern = "/";
    for (int i = 0; i < 40; i++)
        pattern += "*a";
    ASSERT_EQ(compile(pattern), 0);
    EXPECT_EQ(header(1), 40);
    EXPECT_EQ(mxMatch(code.data(), ("/" + std::string(45, 'a')).c_str(), &cs), 1);
    EXPECT_EQ(mxMatch(code.data(), ("/" + std::string(39, 'a') + "b").c_str(), &cs), 0);
    EXPECT_EQ(mxMatch(code.data(), ("/" + std::string(200, 'a') + "b").c_str(), &cs), 0);

    // Many "..." over a deep path that lacks the last level.
    std::string deep;
    for (int i = 0; i < 40; i++)
        deep += "/d" + std::to_string(i);
    pattern.clear();
    for (int i = 0; i < 12; i++)
        pattern += "/...";
    ASSERT_EQ(compile(pattern + "/x"), 0);
    EXPECT_EQ(mxMatch(code.data(), deep.c_str(), &cs), 0);
    EXPECT_EQ(mxMatch(code.data(), (deep + "/x").c_str(), &cs), 1);
    // Twelve "..." share only the three levels d0 to d2, so most of them must take none; the later
    // one spans d4 to d38.
    ASSERT_EQ(compile(pattern + "/d3/.../d39"), 0);
    EXPECT_EQ(mxMatch(code.data(), deep.c_str(), &cs), 1);
}

// Treats a byte from 0x80 up as the first of a two-byte character. The cast matters where char is
// signed, as such bytes would otherwise be negative.
int fakeDbcsSize(const char* p) { return (unsigned char)*p >= 0x80 ? 2 : 1; }

TEST_F(Wildcards, DoubleByteCharacters)
{
    // "\x81x" is one character whose second byte is an ordinary "x". That byte must not be a
    // hexadecimal digit, or the compiler would read it as part of the escape. The hook stays in
    // the global nls after this test; SetUp calls nlsInit before the next.
    nls.CharSize = fakeDbcsSize;
    EXPECT_EQ(compile("/a/[b\x81x]"), RC_PATTERN_DBCS_IN_CLASS);
    EXPECT_EQ(match("/a/?c", "/a/\x81xc"), 1);            // "?" takes both bytes
    EXPECT_EQ(match("/a/??c", "/a/\x81xc"), 0);
    EXPECT_EQ(match("/a/\x81x", "/a/\x81x"), 1);
}

// Patterns of literals, "*", "?" and classes (no leading "!", no "/" inside)
// against names of the same letters: our matcher and glibc must agree.
TEST_F(Wildcards, AgreesWithFnmatchOnGeneratedPairs)
{
    std::mt19937 rng(1107);
    const std::string letters = "ab.c\\";
    auto pick = [&](const std::string& s) { return s[rng() % s.size()]; };
    // Brackets come only as complete classes, so every generated pattern must compile. Three of
    // the nine cases add a plain letter. Replacing the first dot of each run of three ends the
    // loop: "...." becomes "a..." and then "aa..".
    auto pattern = [&]() {
        std::string p = "/";
        int n = 1 + rng() % 8;
        for (int i = 0; i < n; i++) {
            switch (rng() % 9) {
            case 0: p += '*'; break;
            case 1: p += '?'; break;
            case 2: p += '/'; break;
            case 3: p += "[ab]"; break;
            case 4: p += "[a-c]"; break;
            case 5: p += "[]b]"; break;
            default: p += pick(letters); break;
            }
        }
        // fnmatch has no "..."; keep dots below three in a row
        for (size_t k; (k = p.find("...")) != std::string::npos;)
            p[k] = 'a';
        return p;
    };
    auto name = [&]() {
        std::string s = "/";
        int n = rng() % 9;
        for (int i = 0; i < n; i++)
            s += pick("ab./]c\\");
        return s;
    };
    std::vector<std::string> names;
    for (int i = 0; i < 60; i++)
        names.push_back(name());
    long pairs = 0, matches = 0;
    for (int i = 0; i < 600; i++) {
        std::string p = pattern();
        ASSERT_EQ(compile(p), 0) << p;
        std::vector<std::string> own = names;
        // Random names seldom fit, so ten are derived from the pattern: a star gives zero to two
        // characters, "?" gives one. Without a class such a name is sure to match. A class is
        // copied character by character, "[ab]" giving four, so those names may go either way.
        for (int k = 0; k < 10; k++) {              // names built to fit this pattern
            std::string s;
            for (char c : p)
                s += c == '*' ? std::string(rng() % 3, pick("ab.")) :
                     c == '?' ? std::string(1, pick("abc]")) :
                     c == '[' || c == ']' || c == '-' ? std::string(1, pick("abc]-")) :
                     std::string(1, c);
            own.push_back(s);
        }
        for (const auto& s : own) {
            // FNM_PATHNAME keeps wildcards and classes off "/", and FNM_NOESCAPE makes the
            // backslash ordinary, as it is for our matcher outside a class. fnmatch returns 0 for
            // a match, hence the comparison.
            int want = fnmatch(p.c_str(), s.c_str(), FNM_PATHNAME | FNM_NOESCAPE) == 0;
            ASSERT_EQ(mxMatch(code.data(), s.c_str(), &cs), want) << p << " against " << s;
            pairs++;
            matches += want;
        }
    }
    // 600 patterns with 70 names each give 42000 pairs, well above this floor.
    EXPECT_GE(pairs, 10000);
    EXPECT_GT(matches, 500);     // the pairs exercise matches, not only misses
}

const char* kGlobRef = R"(
import glob, sys
root = sys.stdin.readline().rstrip('\n')
for line in sys.stdin:
    p = line.rstrip('\n')
    g = p.replace('...', '**')
    g = glob.escape(root) + (g if p.startswith('/') else '/**/' + g)
    hits = sorted(set(h[len(root):] for h in glob.glob(g, recursive=True, include_hidden=True)))
    print('\t'.join(hits))
)";

// "..." against Python's recursive glob ("**") on a real tree: names are
// taken below the tree's root, as if it were "/".
TEST_F(Wildcards, DirectoryWildcardAgreesWithRecursiveGlob)
{
    if (!zqtHaveProgram(ZQT_PYTHON))
        GTEST_SKIP() << "no " << ZQT_PYTHON;
    TempDir tree;
    std::mt19937 rng(2024);
    const std::vector<std::string> parts = {"a", "b", "ab", "ba", ".h", "x.o", "core", "c"};
    // The empty string stands for the root. Each new directory goes below one already made, and a
    // path with more than five separators is dropped, which limits the tree to five levels.
    std::vector<std::string> dirs = {""};
    for (int i = 0; i < 40; i++) {
        std::string d = dirs[rng() % dirs.size()] + "/" + parts[rng() % parts.size()];
        if (std::count(d.begin(), d.end(), '/') > 5)
            continue;
        std::filesystem::create_directories(tree.path() + d);
        dirs.push_back(d);
    }
    for (int i = 0; i < 60; i++) {
        // The added "f" gives names such as "abf" that no directory has, so a file never collides
        // with a directory.
        std::string f = dirs[rng() % dirs.size()] + "/" + parts[rng() % parts.size()] + "f";
        zqtWriteFile(tree.path() + f, "x");
    }
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree.path()))
        paths.push_back(e.path().string().substr(tree.path().size()));

    const std::vector<std::string> comps = {"a", "b*", "*", "?", "[ab]*", "...", "*.o", "x.of",
                                            ".h", "c*", "*f", "core"};
    std::vector<std::string> patterns = {"/.../core", "/a/.../b", "*.of", ".../a", "/.../.../c*"};
    for (int i = 0; i < 300; i++) {
        bool relative = rng() % 3 == 0;
        std::string p;
        int n = 1 + rng() % 4;
        for (int k = 0; k < n; k++)
            p += (k || !relative ? "/" : "") + comps[rng() % comps.size()];
        if (p.size() >= 3 && p.compare(p.size() - 3, 3, "...") == 0)
            p += "/*";
        patterns.push_back(p);
    }
    std::string input = tree.path() + "\n";
    for (const auto& p : patterns)
        input += p + "\n";
    int status = -1;
    std::istringstream lines(zqtPython(kGlobRef, input, &status));
    ASSERT_EQ(status, 0);
    int nonEmpty = 0;
    for (const auto& p : patterns) {
        std::string want;
        ASSERT_TRUE(std::getline(lines, want)) << p;
        ASSERT_EQ(compile(p), 0) << p;
        // The set yields the hits sorted by byte, which for these ASCII names is the order of
        // Python's sorted(), so the tab-joined lines can be compared as text.
        std::set<std::string> hits;
        for (const auto& path : paths)
            if (mxMatch(code.data(), path.c_str(), &cs))
                hits.insert(path);
        std::string got;
        for (const auto& h : hits)
            got += (got.empty() ? "" : "\t") + h;
        EXPECT_EQ(got, want) << p;
        nonEmpty += !hits.empty();
    }
    // Of the 305 patterns more than 100 must find something; two empty results would agree without
    // proving anything.
    EXPECT_GT(nonEmpty, 100);
}

}  // namespace
