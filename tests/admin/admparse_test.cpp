// Command texts of the administrative client: comments, quotes, tokens,
// continuation and joined quotes, redirection, %n and keywords.
#include "admin/admparse.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The return value is the length of the text written, or -1 for a quote left open and -2 for a
// comment left open. Only the comment itself goes: the blanks on both sides of it stay, so the
// first case has two and counts 15.
TEST(AdmParse, MacroCommentsOutsideQuotesAreDropped)
{
    struct Case { const char* src; bool macro; int rc; const char* want; } cases[] = {
        {"query node /* all */ f=d", true, 15, "query node  f=d"},
        {"query node '/* kept */'", true, 23, "query node '/* kept */'"},
        {"query node /* typed */", false, 22, "query node /* typed */"},   // typed: no comment
        {"query 'open", true, -1, "query 'open"},
        {"query /* open", true, -2, "query "},
        {"a \"x'y\" b", false, 9, "a \"x'y\" b"},
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_EQ(admParseString(out, c.src, c.macro), c.rc) << c.src;
        EXPECT_STREQ(out, c.want) << c.src;
    }
}

// Tokens count from 1. A quote starts a new token even without a blank before it, so ab"cd" is
// tokens 3 and 4, while > inside a word splits nothing. A quote that never closes gives an empty
// token, as does a number past the last one.
TEST(AdmParse, TokensKeepQuotesAndStopAtQuotes)
{
    const char* text = "  macro  'my file' ab\"cd\" x>y 'open";
    struct Case { int n; const char* want; } cases[] = {
        {1, "macro"}, {2, "'my file'"}, {3, "ab"}, {4, "\"cd\""}, {5, "x>y"}, {6, ""}, {7, ""},
    };
    for (const auto& c : cases) {
        char out[32];
        EXPECT_STREQ(admGetAToken(out, text, c.n, sizeof out), c.want) << c.n;
    }
    // Four bytes hold three characters and the terminating null; the rest of the token is cut off.
    char small[4];
    EXPECT_STREQ(admGetAToken(small, "abcdef", 1, sizeof small), "abc");

    char up[] = "query 'Mixed' node \"aB\"";
    admUpperCase(up);
    EXPECT_STREQ(up, "QUERY 'Mixed' NODE \"aB\"");
}

// Where one line ends and the next begins with the same kind of quote, the closing quote, the
// blanks and the opening quote all go. Otherwise blanks on both sides of the break stay, so "a \"
// and " b" give two.
TEST(AdmParse, ContinuationAndJoinedQuotes)
{
    struct Case { std::vector<std::string> lines; std::string want; } cases[] = {
        {{"update node alpha -", "contact=me"}, "update node alpha contact=me"},
        {{"define x desc='first part' -", "   'second part'"}, "define x desc='first partsecond part'"},
        {{"a \\", " b"}, "a  b"},
        {{"say \"one\" -", "'two'"}, "say \"one\" 'two'"},   // different quotes: not joined
    };
    for (const auto& c : cases) {
        char cmd[ADM_CMD_MAX] = "";
        for (size_t i = 0; i < c.lines.size(); ++i) {
            char line[300];
            snprintf(line, sizeof line, "%s", c.lines[i].c_str());
            // The mark is cut from the line in place before the join, and the result says whether
            // another line follows.
            bool more = admCutContinuation(line);
            EXPECT_EQ(more, i + 1 < c.lines.size()) << line;
            ASSERT_EQ(admJoinLine(cmd, sizeof cmd, line), 0);
        }
        EXPECT_EQ(std::string(cmd), c.want);
    }
    char cmd[ADM_CMD_MAX] = "";
    std::string chunk(250, 'x');
    int rc = 0;
    // The loop stops at the first refusal, so a length of 1250 shows that five chunks went in and
    // the sixth left the command untouched.
    for (int i = 0; i < 6 && rc == 0; ++i) rc = admJoinLine(cmd, sizeof cmd, chunk.c_str());
    EXPECT_EQ(rc, -1) << "1500 characters are refused";
    EXPECT_EQ(strlen(cmd), 1250u);
}

// Kind 1 writes, 2 appends, 0 is no redirection and -1 is a missing file name, which leaves the
// text uncut. An escaped > has its backslash turned into a blank, hence the two blanks. With two
// redirections the first names the file and the cut starts there.
TEST(AdmParse, RedirectionIsFoundAndCut)
{
    struct Case { const char* cmd; int kind; const char* file; const char* cut; } cases[] = {
        {"query node > out.txt", 1, "out.txt", "query node"},
        {"query node >> 'out file'", 2, "'out file'", "query node"},
        {"query node \\> out.txt", 0, "", "query node  > out.txt"},
        {"query node >", -1, "", "query node >"},
        {"query a>b", 0, "", "query a>b"},
        {"q x > one > two", 1, "one", "q x"},
    };
    for (const auto& c : cases) {
        char file[ADM_FILENAME_MAX + 1] = "";
        EXPECT_EQ(admFindRedirection(c.cmd, file, sizeof file), c.kind) << c.cmd;
        if (c.kind > 0) { EXPECT_STREQ(file, c.file); }
        char cmd[64];
        snprintf(cmd, sizeof cmd, "%s", c.cmd);
        admCutRedirection(cmd);
        EXPECT_STREQ(cmd, c.cut) << c.cmd;
    }
}

// %n is token n + 2 of the macro line, so %0 is the file name and %1 the first argument. A quoted
// argument brings its quotes along, a missing one leaves nothing, and a % without a digit stays.
TEST(AdmParse, MacroArgumentsOutsideQuotes)
{
    const char* macroLine = "macro setup.mac ALPHA 'two words'";
    struct Case { const char* text; const char* want; } cases[] = {
        {"query node %1", "query node ALPHA"},
        {"query node '%1'", "query node '%1'"},
        {"say %2 from %0", "say 'two words' from setup.mac"},
        {"missing %3 here", "missing  here"},
        {"percent % alone", "percent % alone"},
    };
    for (const auto& c : cases) {
        char out[ADM_CMD_MAX];
        ASSERT_EQ(admSubstitute(out, sizeof out, c.text, macroLine), 0);
        EXPECT_STREQ(out, c.want);
    }
    std::string big(1400, 'y');
    std::string line = "macro m.mac " + big;
    char out[ADM_CMD_MAX];
    // Two arguments of 1400 characters would make 2803 with the rest of the text.
    EXPECT_EQ(admSubstitute(out, sizeof out, "x %1 %1", line.c_str()), -1);
}

// The word may be shortened down to min letters, in either case. A maxv of 0 means no value is
// allowed; otherwise one of 1 to maxv characters is required, so "tablesx" with 7 fails against 6.
TEST(AdmParse, KeywordsNeedTheirMinimumAndValueRules)
{
    struct Case { const char* word; const char* kw; int min; int maxv; bool ok; const char* value; } cases[] = {
        {"id=admin", "ID", 2, 32, true, "admin"},
        {"i=admin", "ID", 2, 32, false, ""},
        {"pa=secret", "PASSWORD", 2, 64, true, "secret"},
        {"id=", "ID", 2, 32, false, ""},
        {"noc", "NOCONFIRM", 3, 0, true, ""},
        {"noc=1", "NOCONFIRM", 3, 0, false, ""},
        {"noconfirmx", "NOCONFIRM", 3, 0, false, ""},
        {"displaymode=list", "DISPLAYMODE", 5, 6, true, "list"},
        {"displaymode=tablesx", "DISPLAYMODE", 5, 6, false, ""},
    };
    for (const auto& c : cases) {
        char value[80] = "";
        EXPECT_EQ(admMatchKeyword(c.word, c.kw, c.min, c.maxv, value, sizeof value), c.ok) << c.word;
        if (c.ok) { EXPECT_STREQ(value, c.value); }
    }
    std::string id33 = "id=" + std::string(33, 'a');
    EXPECT_FALSE(admMatchKeyword(id33.c_str(), "ID", 2, 32, nullptr, 0));
    EXPECT_TRUE(admMatchVerb("quit", "QUIT", 4));
    EXPECT_FALSE(admMatchVerb("qui", "QUIT", 4));
}

// Runs of blanks shrink to one and the blank after = goes, but quoted text keeps its own. A result
// too long for the buffer, here 10 characters for 8 bytes, gives -1.
TEST(AdmParse, CommandRebuiltFromTokens)
{
    char out[64];
    ASSERT_EQ(admRebuildTokens(out, sizeof out, "  query   node  f= d   'a  b' "), 0);
    EXPECT_STREQ(out, "query node f=d 'a  b'");
    EXPECT_EQ(admRebuildTokens(out, 8, "query node"), -1);
}

}   // namespace
