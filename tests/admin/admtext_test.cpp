// Word wrapping, alignment and the decimal cell of the administrative
// client's response formatting.
#include "admin/admbuf.h"
#include "admin/admcell.h"
#include "admin/admtext.h"
#include "tests/admin/admstreams.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every line a text gives at one width.
std::vector<std::string> wrapAll(const std::string& text, int width)
{
    std::vector<std::string> lines;
    const char* cursor = text.data();
    int left = (int)text.size();
    std::vector<char> out((size_t)(width < 0 ? 0 : width) + 2);
    for (int guard = 0; left > 0 && guard < 100; ++guard) {
        admFormatText('-', out.data(), width, &cursor, &left, nullptr);
        lines.push_back(out.data());
    }
    return lines;
}

TEST(AdmFormatText, WrapsBreaksAndHyphenates)
{
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> want;
    } cases[] = {
        {"A~B", 10, {"A\n", "B"}},
        {"A\\~B", 10, {"A~B"}},                              // escaped: an ordinary character
        {"A\xB4" "B", 10, {"A\n", "B"}},                     // the other line-break byte
        {"abcdefghij", 4, {"abc-", "def-", "ghij"}},         // the cut character starts the next line
        {"hello world foo", 11, {"hello world", "foo"}},     // the blank after a full line is skipped
        {"hello world", 8, {"hello", "world"}},              // cut at the last blank
        {"ab cdefgh", 4, {"ab", "cde-", "fgh"}},
        {"abcd~efg", 4, {"abc-", "d\n", "efg"}},             // a break right after a full line is no blank
        {"abc", 1, {"a", "b", "c"}},                         // one column: no hyphen, still advances
        {"a~~b", 5, {"a\n", "\n", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapAll(c.text, c.width), c.want) << "text \"" << c.text << "\" width " << c.width;
}

TEST(AdmFormatText, WidthBelowOneGivesAnEmptyLineAndTakesNothing)
{
    std::string text = "abc";
    const char* cursor = text.data();
    int left = 3;
    char out[4] = "xyz";
    EXPECT_EQ(admFormatText('-', out, 0, &cursor, &left, nullptr), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(left, 3);
    EXPECT_EQ(cursor, text.data());
}

TEST(AdmAlignText, PadsByAlignment)
{
    struct Case { const char* text; int width; int align; const char* want; } cases[] = {
        {"ab", 5, 1, "ab   "},
        {"ab", 5, 2, "   ab"},
        {"ab", 5, 3, " ab  "},   // centred: the smaller half in front
        {"ab", 6, 0, "  ab  "},
        {"", 3, 1, "   "},
        {"abcdef", 4, 2, "abcdef"},
    };
    for (const auto& c : cases) {
        char buf[16];
        snprintf(buf, sizeof buf, "%s", c.text);
        admAlignText(buf, c.width, c.align);
        EXPECT_STREQ(buf, c.want) << c.text << " " << c.width << " " << c.align;
    }
}

TEST(AdmDecimal, RoundsHalfAwayFromZeroWithTheSignTakenFirst)
{
    admTestMessages();
    struct Case { const char* text; int places; const char* want; } cases[] = {
        {"1.25", 1, "1.3"},
        {"-0.04", 1, "-0.0"},
        {"-1.25", 1, "-1.3"},
        {"1234567.5", 0, "1,234,568"},
        {"0", 2, "0.00"},
        {"12345.678", 2, "12,345.68"},
        {"3,5", 1, "3.5"},          // the server's decimal comma is read as the point
        // Twenty digits and more keep every digit, beyond what 64 bits hold.
        {"12345678901234567890", 10, "12,345,678,901,234,567,890.0000000000"},
        {"-98765432109876543210.55", 1, "-98,765,432,109,876,543,210.6"},
        {"99999999999999999999.5", 0, "100,000,000,000,000,000,000"},
        {"0.0000001", 3, "0.000"},
    };
    for (const auto& c : cases) {
        AdmBuf out;
        admBufInit(&out);
        admBufAdd(&out, "", 0);
        ASSERT_EQ(admFormatDecimal(c.text, c.places, &out), 0);
        EXPECT_STREQ(out.text, c.want) << c.text << " with " << c.places;
        admBufFree(&out);
    }
}

}   // namespace
