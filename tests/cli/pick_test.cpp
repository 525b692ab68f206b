// The pick list: number answers, the size text of interface objects, text
// cutting, and the answer loop with paging and sideways scrolling.
#include "cli/clpick.h"
#include "tests/support/clitest.h"

#include <cstring>
#include <set>
#include <vector>

namespace {

// A list of n entries held as flags; entry texts "entry <n> ..." long enough
// to scroll.
struct Flags {
    // Entries count from 1, hence n + 1 slots with slot 0 left unused.
    std::vector<int> chosen;
    pkSource src;
    explicit Flags(int n) : chosen(n + 1, 0)
    {
        // The source points back at this object, so a copied or moved Flags would still read and
        // mark the original's entries. The callbacks are lambdas without captures and reach the
        // flags through this pointer.
        src.data = this;
        src.count = n;
        src.chosen = [](void* d, int k) { return static_cast<Flags*>(d)->chosen[k]; };
        src.mark = [](void* d, int k, int c) { static_cast<Flags*>(d)->chosen[k] = c; };
        // The mode is written into the text so that a test can see which mode the list passed on.
        src.text = [](void*, int k, int mode, char* out, size_t size) {
            std::snprintf(out, size, "entry%d mode%d %s|end", k, mode, std::string(60, '.').c_str());
        };
    }
    std::set<int> marked() const
    {
        std::set<int> s;
        for (size_t k = 1; k < chosen.size(); k++)
            if (chosen[k]) s.insert((int)k);
        return s;
    }
};

// The entry numbers a drawn screen lists.
std::vector<int> shownEntries(const std::string& screen)
{
    std::vector<int> n;
    // From the dot the search goes back to the blank before the number: in "x    2. | entry2" it
    // lands just ahead of the 2. Filler lines have no entry text and are not counted.
    for (size_t p = 0; (p = screen.find(". | entry", p)) != std::string::npos; p += 3)
        n.push_back(std::atoi(screen.c_str() + screen.rfind(' ', p - 1) + 1));
    return n;
}

std::vector<std::string> screensOf(const std::string& out)
{
    std::vector<std::string> s;
    const std::string clear = "\x1b[H\x1b[2J";
    // Every drawing starts with the home and clear sequences, so they serve as separators. Output
    // ahead of the first one is dropped, and the last screen runs to the end of the text.
    for (size_t p = out.find(clear); p != std::string::npos;) {
        size_t next = out.find(clear, p + clear.size());
        s.push_back(out.substr(p + clear.size(), next == std::string::npos ? std::string::npos : next - p - clear.size()));
        p = next;
    }
    return s;
}

int chosenLines(const std::string& screen)
{
    // The first line has no newline before it and needs its own test; rfind with position 0 asks
    // whether the screen starts with "x ".
    int n = screen.rfind("x ", 0) == 0 ? 1 : 0;
    for (size_t p = 0; (p = screen.find("\nx ", p)) != std::string::npos; p += 2) n++;
    return n;
}

}  // namespace

using Pick = CliMessages;

TEST_F(Pick, NumberAnswersTable)
{
    // A bare number toggles, so "3 7" with 3 marked leaves 7. A plus marks and a minus unmarks,
    // for one number or a range. Parts apply from left to right: "1:20- 7+" clears everything,
    // then marks 7. Blanks split a range, so "2 : 4+" touches 2 and 4 but not 3. Reversed ranges
    // and numbers outside the list do nothing.
    struct { std::set<int> before; const char* answer; std::set<int> after; } cases[] = {
        { {}, "3 7 12", { 3, 7, 12 } },           { { 3 }, "3 7", { 7 } },
        { {}, "4:9+", { 4, 5, 6, 7, 8, 9 } },     { { 5, 6 }, "5-", { 6 } },
        { {}, "2:4+ 6+", { 2, 3, 4, 6 } },        { {}, "2 : 4+", { 2, 4 } },
        { { 1, 2, 3, 18 }, "1:20- 7+", { 7 } },    { {}, "+5", { 5 } },
        { { 5 }, "-5", {} },                       { {}, "9:4+", {} },
        { {}, "0 21 99", {} },                      { {}, "x3 abc", {} },
        { {}, "18:4000000000+", { 18, 19, 20 } },   // clamped to the list, not walked
        { {}, "99999999999999999999:2+", {} },
        { {}, "3,5\t7", { 3, 5, 7 } },
    };
    for (auto& c : cases) {
        Flags f(20);
        for (int k : c.before) f.chosen[k] = 1;
        ProcessAnswer(&f.src, c.answer);
        EXPECT_EQ(f.marked(), c.after) << c.answer;
    }
    Flags f(3);
    // Entry numbers outside 1 to 3 and a state other than 0 or 1 are ignored.
    pkHighlightEntry(&f.src, 4, 1);
    pkHighlightEntry(&f.src, 0, 1);
    pkHighlightEntry(&f.src, 2, 7);
    EXPECT_TRUE(f.marked().empty());
}

TEST_F(Pick, InterfaceObjectSizeTable)
{
    struct { uint64_t size; const char* text; } cases[] = {
        { 4294967295ULL, "API  UNKNOWN " },         { 18446744073709551615ULL, "API  UNKNOWN " },
        { 0, "API        0B" },                     { 99614720ULL, "API 99614720B" },
        { 99614721ULL, "API    99614K" },           { 4294967296ULL, "API  4294967K" },
        { 1099511627776ULL, "AP1099511627K" },     { 1000000000000ULL, "AP1000000000K" },
        { 1099511627777ULL, "API  1099511M" },       { 1ULL << 46, "API 70368744M" },
        { (1ULL << 46) + 1, "API    70368G" },       { 1ULL << 56, "API 72057594G" },
        { (1ULL << 56) + 1, "API    72057T" },
    };
    for (auto& c : cases) {
        // Thirteen columns and the terminator; every text in the table fills them exactly.
        char out[14];
        ScaleFileSizeForPick(c.size, out);
        EXPECT_STREQ(out, c.text) << c.size;
    }
}

TEST_F(Pick, FitStringTable)
{
    // Short text is not padded. An offset equal to the length gives an empty string, one beyond it
    // a single blank.
    struct { const char* text; int offset, width; const char* out; } cases[] = {
        { "abcdef", 0, 4, "abcd" }, { "abcdef", 2, 10, "cdef" }, { "abc", 3, 5, "" },
        { "abc", 4, 5, " " },       { nullptr, 0, 5, "" },        { "abc", 0, 0, "" },
    };
    for (auto& c : cases) {
        char out[32];
        FitStringToScreenSize(out, c.text, c.offset, c.width);
        EXPECT_STREQ(out, c.out) << (c.text ? c.text : "null") << c.offset;
    }
}

TEST_F(Pick, PagingScrollingAndAnswers)
{
    // Standard output is not a terminal: 23 rows, drawn with 22, a page of 14.
    Flags f(40);
    feedStdin("b\nt\nd\nd\nd\nu\nu\nu\ng 33\ng 0\ng 41\n+12\n-\n2:4+ 6+\nr\nr2000\nl5000\nq\n");
    testing::internal::CaptureStdout();
    int rc = pkRunList(&f.src, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    auto screens = screensOf(out);
    // Eighteen answers, and the final q draws nothing: the opening screen plus 17 redraws. So
    // screens[i] shows the state after answer i.
    ASSERT_EQ(screens.size(), 18u);
    std::vector<int> firsts;
    for (int i = 0; i < 12; i++) firsts.push_back(shownEntries(screens[i]).front());
    // B shows the last full page, 40 - 14 + 1 = 27. D stops at 29 because 43 is past the end, U
    // stops at 1, and G with 0 or 41 leaves the list where it is.
    EXPECT_EQ(firsts, (std::vector<int>{ 1, 27, 1, 15, 29, 29, 15, 1, 1, 33, 33, 33 }));
    EXPECT_EQ(shownEntries(screens[4]).size(), 12u);
    EXPECT_NE(screens[4].find("        | \n"), std::string::npos);   // filler lines past the end
    EXPECT_EQ(chosenLines(screens[12]), 8) << screens[12];   // "+12" chose all: 33 to 40 shown
    EXPECT_EQ(chosenLines(screens[13]), 0);
    EXPECT_EQ(f.marked(), (std::set<int>{ 2, 3, 4, 6 }));
    // R moves 20 columns, R2000 stops at 1053, L below 0 stops at 0.
    EXPECT_NE(screens[15].find("\n        20--------30"), std::string::npos);
    // Offset 1053 plus seven dashes reaches the 1060 mark. The entry texts are far shorter, so
    // none is visible.
    EXPECT_NE(screens[16].find("\n        -------1060"), std::string::npos);
    EXPECT_EQ(screens[16].find(". | entry"), std::string::npos);
    EXPECT_NE(screens[17].find("\n        0---------10"), std::string::npos);
}

TEST_F(Pick, ConfirmEndOfInputAndEmptyList)
{
    Flags f(3);
    feedStdin("2\no\n");
    testing::internal::CaptureStdout();
    int rc = pkRunList(&f.src, 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(f.marked(), (std::set<int>{ 2 }));
    EXPECT_NE(out.find("x    2. | entry2 mode1"), std::string::npos) << out;

    // The input ends after one answer without O or Q, which must not leave the list waiting.
    feedStdin("1\n");
    testing::internal::CaptureStdout();
    rc = pkRunList(&f.src, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);   // end of input cancels

    Flags none(0);
    testing::internal::CaptureStdout();
    // An empty list returns at once, without drawing or asking.
    EXPECT_EQ(pkRunList(&none.src, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
