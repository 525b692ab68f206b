// Keywords, tokens, yes and no words, and case conversion.
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "runtime/textutil_token.h"

#include <gtest/gtest.h>
#include <cctype>
#include <string>

namespace {

// Checks keyword abbreviations, the two token readers, the yes and no words and case conversion. A
// token reader takes the address of a cursor, copies the next token into a bounded buffer and
// moves the cursor on; its return code reports a cut token or an unbalanced quote. readAll drives
// either reader over a whole line, and its callers compare the tokens and the codes. The case
// functions ask nls for the size of each character.
class TextTokens : public ::testing::Test {
protected:
    void SetUp() override { nlsInit(); }
};

TEST_F(TextTokens, AbbrevFollowsTheMinimumAndTheKeywordLength)
{
    // A token must be a leading part of the keyword and reach the minimum. A minimum above the
    // keyword's length counts as that length: for "ON" with 5 the full word passes and "O" does
    // not.
    struct { const char* token; const char* keyword; unsigned min; int want; } cases[] = {
        {"INC",          "INCREMENTAL", 3, 1},
        {"IN",           "INCREMENTAL", 3, 0},    // shorter than the minimum
        {"INCREMENTAL",  "INCREMENTAL", 3, 1},
        {"INCREMENTALX", "INCREMENTAL", 3, 0},    // longer than the keyword
        {"INCX",         "INCREMENTAL", 3, 0},
        {"",             "INCREMENTAL", 3, 0},
        {"inc",          "INCREMENTAL", 3, 0},    // case matters
        {"Q",            "QUERY",       1, 1},
        {"ON",           "ON",          5, 1},    // minimum above the keyword length
        {"O",            "ON",          5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Abbrev(c.token, c.keyword, c.min), c.want) << c.token << " " << c.keyword;
    EXPECT_EQ(Abbrev(nullptr, "QUERY", 1), 0);
    EXPECT_EQ(utIsEmptyString(nullptr), 1);
    EXPECT_EQ(utIsEmptyString(""), 1);
    EXPECT_EQ(utIsEmptyString(" "), 0);
}

// Splits a line into tokens with the given reader and size; records codes.
template <typename Reader>
std::string readAll(Reader reader, const char* line, size_t size, std::string* codes)
{
    std::string text(line), out;
    char* cursor = text.data();
    char buf[64];
    // The bound ends the loop if a reader does not move its cursor.
    for (int guard = 0; guard < 20; guard++) {
        int rc = reader(&cursor, buf, size);
        // Success with an empty buffer means the end of the line. An empty quoted token looks the
        // same, which is why that row expects no tokens.
        if (rc == 0 && buf[0] == '\0')
            break;
        out += "[" + std::string(buf) + "]";
        if (rc != 0)
            *codes += std::to_string(rc) + " ";
        // After this code the cursor may still stand on the quote. For ab"c" another read would
        // start a quoted token there and add [c].
        if (rc == RC_QUOTE_UNBALANCED)
            break;
    }
    return out;
}

TEST_F(TextTokens, GetTokenSplitsAtWhiteSpaceAndBoundsTheCopy)
{
    // The size includes the zero byte, so 5 keeps four characters. The cursor still passes the
    // whole token: after "abcd" comes "ij", not "efgh".
    struct { const char* line; size_t size; const char* want; const char* codes; } cases[] = {
        {"  INCREMENTAL  -subdir=yes /home\t/tmp\n", 64, "[INCREMENTAL][-subdir=yes][/home][/tmp]", ""},
        {"", 64, "", ""},
        {" \t ", 64, "", ""},
        {"abcdefgh ij", 5, "[abcd][ij]", "119 "},    // cut, then the next token
        {"x", 2, "[x]", ""},                          // exactly fits
    };
    for (const auto& c : cases) {
        std::string codes;
        EXPECT_EQ(readAll(GetToken, c.line, c.size, &codes), c.want) << c.line;
        EXPECT_EQ(codes, c.codes) << c.line;
    }
}

TEST_F(TextTokens, GetTokenLeavesTheCursorAfterTheToken)
{
    char line[] = "  first second";
    char* cursor = line;
    char buf[16];
    ASSERT_EQ(GetToken(&cursor, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "first");
    // Two blanks and five letters were passed; the blank behind the token is not consumed.
    EXPECT_EQ(cursor, line + 7);
    ASSERT_EQ(GetToken(&cursor, buf, 3), RC_NAME_TOO_LONG);
    EXPECT_STREQ(buf, "se");
    EXPECT_EQ(*cursor, '\0');
}

TEST_F(TextTokens, GetQuotedTokenTakesQuotesAndReportsUnbalancedOnes)
{
    // Inside one kind of quote the other kind is plain text. A doubled quote is no escape: it
    // closes one token and opens the next.
    struct { const char* line; size_t size; const char* want; const char* codes; } cases[] = {
        {"'a b' c",              64, "[a b][c]", ""},
        {"\"x 'y' z\" tail",     64, "[x 'y' z][tail]", ""},
        {"  'it''s'",            64, "[it][s]", ""},       // two quoted tokens back to back
        {"\"no end",             64, "[no end]", "177 "},
        {"ab\"c\"",              64, "[ab]", "177 "},      // a quote inside a plain token ends it
        {"'abcdefgh'",           4,  "[abc]", "119 "},
        {"''",                   64, "", ""},              // an empty quoted token
    };
    for (const auto& c : cases) {
        std::string codes;
        EXPECT_EQ(readAll(GetQuotedToken, c.line, c.size, &codes), c.want) << c.line;
        EXPECT_EQ(codes, c.codes) << c.line;
    }
    char line[] = "ab'c";
    char* cursor = line;
    char buf[8];
    EXPECT_EQ(GetQuotedToken(&cursor, buf, sizeof buf), RC_QUOTE_UNBALANCED);
    EXPECT_EQ(*cursor, '\'');                              // left on the quote
}

TEST_F(TextTokens, ToggleWordsAreExactAfterUpperCasing)
{
    // The table words are in upper case, so a lower-cased word matches just because the parser
    // converts it in place first. The 7 and 8 show that the caller's own values come back.
    for (const char* w : yesToggles) {
        std::string lower(w);
        for (char& c : lower) c = (char)tolower((unsigned char)c);
        EXPECT_EQ(utilParseToggle(lower.data(), 7, 8), 7) << w;
        EXPECT_EQ(lower, w);                               // upper-cased in place
    }
    for (const char* w : noToggles) {
        std::string text(w);
        EXPECT_EQ(utilParseToggle(text.data(), 7, 8), 8) << w;
    }
    // Only whole words count: a leading blank or an extra letter gives UT_TOGGLE_NONE, which the
    // caller can tell from both answers.
    struct { const char* text; int want; } cases[] = {
        {"yes", 1}, {"Nope", 0}, {"maybe", UT_TOGGLE_NONE}, {"", UT_TOGGLE_NONE},
        {"YESS", UT_TOGGLE_NONE}, {" YES", UT_TOGGLE_NONE}, {"10-4", 1}, {"of", 0},
    };
    for (const auto& c : cases) {
        std::string text(c.text);
        EXPECT_EQ(utilParseToggle(text.data(), 1, 0), c.want) << c.text;
    }
    // Ties the two word counts to the last entries of their tables.
    EXPECT_STREQ(yesToggles[UT_YES_WORDS - 1], "SURE");
    EXPECT_STREQ(noToggles[UT_NO_WORDS - 1], "BOGUS");
}

// A double-byte code page for the case functions: bytes from 0x80 lead a
// two-byte character.
int fakeDbcsSize(const char* p) { return (unsigned char)*p >= 0x80 ? 2 : 1; }

TEST_F(TextTokens, CaseConversionChangesLettersOnlyAndStepsOverDoubleBytes)
{
    char text[] = "abc-XYZ 9";
    EXPECT_STREQ(StrUpper(text), "ABC-XYZ 9");
    EXPECT_STREQ(StrLower(text), "abc-xyz 9");
    char counted[] = {'a', '\0', 'b', 'c'};
    MemUpper(counted, 3);                                  // past the zero byte, not past n
    EXPECT_EQ(std::string(counted, 4), std::string("A\0Bc", 4));
    MemLower(counted, 4);
    EXPECT_EQ(std::string(counted, 4), std::string("a\0bc", 4));
    EXPECT_EQ(StrUpper(nullptr), nullptr);

    // Replaces the size function the conversions consult, so both loops now step over pairs.
    nls.CharSize = fakeDbcsSize;
    // The literal is split because b, c and d are hexadecimal digits and would be taken into the
    // escape before them.
    char mixed[] = "a\x81" "bc\x90" "d";                   // 0x81 'b' and 0x90 'd' are pairs
    StrUpper(mixed);
    EXPECT_STREQ(mixed, "A\x81" "bC\x90" "d");
    // The size function answers 2 here although one byte is left, so the loop must stop at the
    // count and leave the byte as it is.
    char tail[] = "x\x81";                                 // a lead byte at the end of n
    MemUpper(tail, 2);
    EXPECT_STREQ(tail, "X\x81");
}

}  // namespace
