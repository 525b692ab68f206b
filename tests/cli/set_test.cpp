// SET ACCESS: the rule type word and the user of the rule.
#include "cli/zqvcset.h"
#include "tests/support/clitest.h"

using SetAccessWords = CliMessages;   // the text layer the abbreviation rule reads

TEST_F(SetAccessWords, RuleTypeWordTable)
{
    struct { const char* word; int type; } cases[] = {
        { "b", 11 }, { "BACKUP", 11 }, { "back", 11 }, { "a", 10 }, { "Archive", 10 },
        { "backups", 0 }, { "x", 0 }, { "", 0 }, { "arch1", 0 }, { nullptr, 0 },
        { "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 0 },
    };
    for (auto& c : cases) EXPECT_EQ(zqvcAccessType(c.word), c.type) << (c.word ? c.word : "null");
}

TEST_F(SetAccessWords, UserOfTheRule)
{
    EXPECT_STREQ(zqvcAccessUser(nullptr), "*");   // every user of the other node
    EXPECT_STREQ(zqvcAccessUser(""), "*");
    EXPECT_STREQ(zqvcAccessUser("root"), "");
    EXPECT_STREQ(zqvcAccessUser("anna"), "anna");
}
