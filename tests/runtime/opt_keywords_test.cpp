// Keyword lookups over the whole keyword table, the id index and the
// language table.
#include "runtime/options/optkeywords.h"
#include "runtime/retcodes.h"

#include "tests/support/opttest.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

// Every keyword is found at its minimum abbreviation (or in full when the
// minimum is longer than the keyword) and never one letter shorter.
TEST(OptKeywords, EveryKeywordAtItsMinimumAndOneShorter)
{
    // Stops before the last row, the end marker, which is checked on its own after the loop.
    for (int i = 0; i < optSharedOptionTableRows - 1; i++) {
        const optKeywordEntry& e = optSharedOptionTable[i];
        std::string kw = e.keyword;
        std::string shortest = kw.substr(0, std::min<size_t>(e.minLen, kw.size()));
        EXPECT_EQ(optGetOptionId(shortest.c_str()), e.id) << shortest;
        EXPECT_EQ(optGetOptionId(kw.c_str()), e.id) << kw;
        std::string tooShort = shortest.substr(0, shortest.size() - 1);
        // Compares with this id and not with 999, because the shorter text may be valid for
        // another keyword: EXCLUDE.FS is 193, while EXCLUDE.F is 190.
        EXPECT_NE(optGetOptionId(tooShort.c_str()), e.id) << tooShort;
        EXPECT_EQ(optGetOptionId((kw + "X").c_str()), 999) << kw << "X";
    }
    EXPECT_EQ(optGetOptionId("ZZZLASTENTRY"), 999);   // the end row never matches
    EXPECT_EQ(optGetOptionId(""), 999);
}

TEST(OptKeywords, LookupEdgeCases)
{
    // 999 is the answer for no match. Lookup takes upper case only, so SE gives 348 but se gives
    // 999. PP and PRESERVEPATH are separate spellings that share id 421.
    struct { const char* token; int id; } cases[] = {
        {"EXCLUDE.F", 190}, {"EXCLUDE.FS", 193}, {"EXCLUDE.", 999}, {"SE", 348},
        {"S", 999}, {"PP", 421}, {"PRESERVEPATH", 421}, {"PRESERVE", 421},
        {"EXCLUDE.FILE.B", 191}, {"INCL", 999}, {"INCLE", 222}, {"se", 999},
    };
    for (auto& c : cases) EXPECT_EQ(optGetOptionId(c.token), c.id) << c.token;
}

TEST(OptKeywords, TableObject)
{
    // Each call takes the table itself as first argument, and the table is released through its
    // own delete_optSharedTable member.
    optSharedTable* t = new_optSharedTable();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->optSTGetKeyWord(t, 421), "PRESERVEPATH");   // the later row
    EXPECT_EQ(t->optSTGetMinLen(t, 348), 2);
    EXPECT_EQ(t->optSTGetAdministered(t, 149), 1);               // COMPRESSION
    EXPECT_EQ(t->optSTGetAdministered(t, 367), 0);               // TCPPORT
    EXPECT_EQ(t->optSTGetEntry(t, 422), nullptr);                // a row but no keyword
    EXPECT_EQ(t->optSTGetEntry(t, 999), nullptr);
    EXPECT_EQ(t->optSTGetKeyWord(t, 100), nullptr);
    EXPECT_EQ(t->optSTStringToId(t, "TCPS"), 368);
    EXPECT_EQ(t->optSTAbbrev(t, "SERV", 348), 1);
    // S is one letter under the minimum of 2 checked above for id 348; an id without an entry also
    // answers 0, not an error.
    EXPECT_EQ(t->optSTAbbrev(t, "S", 348), 0);
    EXPECT_EQ(t->optSTAbbrev(t, "SERV", 999), 0);
    t->delete_optSharedTable(t);
}

TEST(OptKeywords, LanguageTable)
{
    char out[OPT_LANG_OUTLEN];
    char word[32];
    // The word must be in a writable buffer: the lookup lower-cases it in place, as the check on
    // word below shows.
    strcpy(word, "German");
    EXPECT_EQ(optLangToken2Abbrev(word, out, 0), RC_OK);
    EXPECT_STREQ(out, "deu");
    EXPECT_STREQ(word, "german");
    strcpy(word, "klingon");
    EXPECT_EQ(optLangToken2Abbrev(word, out, 0), RC_INVALID_OPTION);
    EXPECT_STREQ(out, "");
    // With 1 as the last argument the same unknown word succeeds and yields the default ameng; a
    // null word is still refused.
    EXPECT_EQ(optLangToken2Abbrev(word, out, 1), RC_OK);
    EXPECT_STREQ(out, "ameng");
    EXPECT_EQ(optLangToken2Abbrev(nullptr, out, 1), RC_INVALID_KEYWORD);

    int id = -1;
    strcpy(word, "PTB");
    EXPECT_EQ(optLangAbbrev2Radio(word, &id, 0), RC_OK);
    EXPECT_EQ(id, 10);
    strcpy(word, "xx");
    EXPECT_EQ(optLangAbbrev2Radio(word, &id, 0), RC_INVALID_OPTION);
    // The id was 10 from the lookup before, so 0 proves that a failed lookup resets it and does
    // not leave the old value.
    EXPECT_EQ(id, 0);
    EXPECT_EQ(optLangAbbrev2Radio(word, &id, 1), RC_OK);
}

}  // namespace
