// The option string of zqvInit: the interface's own options, ordinary
// options, and the errors with what they report.
#include "api/apioptions.h"
#include "engine/clientinit.h"
#include "runtime/options/opterror.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds literal option strings to ParseOptString and single tokens to GetFullToken, and checks
// return codes, the values set and the error record. The fixture starts the client before it
// creates the process option object, and takes `o` as a pointer borrowed from that object. Later
// parses in a test see what earlier ones left in `o` and `err`, so a test that needs a clean state
// resets them itself.
class OptionString : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(zqClientInit(zqtHooks()), 0);
        obj = optNewProcessObject(ctCLAPI);
        ASSERT_NE(obj, nullptr);
        o = obj->optGetOptionP(obj);
        err = new_optError();
        ASSERT_NE(err, nullptr);
    }
    void TearDown() override
    {
        delete_optError(err);
        optDeleteProcessObject();
        zqClientCleanUp();
    }
    optionObject* obj = nullptr;
    clientOptions* o = nullptr;
    optError* err = nullptr;
};

TEST_F(OptionString, InterfaceOptionsAreSetAndBadValuesRefused)
{
    const std::string name63(63, 'n'), name64(64, 'n');
    // Option names match in either case while the node name keeps its own: `-fromnode=Lower` gives
    // "Lower". For `e2a`, 1 is yes, 2 is no and 0 means the option was absent. The value is taken
    // as "yes" or "NO" but not as "Yes", and a node name may have 63 characters, not 64.
    struct Case {
        std::string text;
        int rc;
        std::string fromNode;   // expected afterwards, when rc is 0
        int e2a;
    } cases[] = {
        {"-FROMNODE=other -E2AOBJNAME=yes", 0, "other", 1},
        {"  -fromnode=Lower   -E2AOBJNAME=NO  ", 0, "Lower", 2},
        {"-FROMNODE=" + name63, 0, name63, 0},
        {"-FROMNODE=" + name64, RC_INVALID_OPTION, "", 0},
        {"-FROMNODE=", RC_INVALID_OPTION, "", 0},
        {"-E2AOBJNAME=Yes", RC_INVALID_OPTION, "", 0},
        {"-FASTQUERYBACKUP", RC_INVALID_OPTION, "", 0},
        {"-NOSUCHOPTION=1", RC_INVALID_OPTION, "", 0},
        {"-FROMNODE='open", RC_INVALID_OPTION, "", 0},
        {"-FROMNODE='two words'", 0, "two words", 0},
    };
    for (const Case& c : cases) {
        // Without this reset a value from the case before could pass for one set by this string.
        o->fromNode[0] = '\0';
        o->e2aObjName = 0;
        optErrorReset(err);
        int rc = ParseOptString(obj, c.text.c_str(), err);
        EXPECT_EQ(rc, c.rc) << c.text;
        if (rc == 0) {
            EXPECT_EQ(std::string(o->fromNode), c.fromNode) << c.text;
            EXPECT_EQ(o->e2aObjName, c.e2a) << c.text;
        } else {
            EXPECT_EQ(err->lineNumber, 1u) << c.text;
            EXPECT_EQ(std::string(err->line), c.text) << "the error record holds the whole string";
        }
    }
}

TEST_F(OptionString, OrdinaryOptionsGoThroughTheOptionTable)
{
    ASSERT_EQ(ParseOptString(obj, "-COMPRESSION=yes -FASTQUERYBACKUP=yes", err), 0);
    EXPECT_EQ(o->compression, 1);
    EXPECT_EQ(o->fastQueryBackup, 1);
    EXPECT_EQ(ParseOptString(obj, "-COMPRESSION=perhaps", err), RC_INVALID_OPTION);
    // The keyword is recorded without its dash and value.
    EXPECT_EQ(std::string(err->keyword), "COMPRESSION");
}

TEST_F(OptionString, SecretValuesNeverReachTheErrorRecord)
{
    int rc = ParseOptString(obj, "-PASSWORD=topsecret -BOGUS=1", err);
    EXPECT_EQ(rc, RC_INVALID_OPTION);
    EXPECT_EQ(std::string(err->keyword), "BOGUS");
    EXPECT_EQ(std::string(err->line).find("topsecret"), std::string::npos) << err->line;
    // The remainder of the string must still be there, so an emptied line would not pass as a
    // hidden password.
    EXPECT_NE(std::string(err->line).find("-BOGUS=1"), std::string::npos) << err->line;
}

TEST(FullToken, QuotesHoldWhiteSpaceAndMustClose)
{
    // Leading blanks are skipped, quotes stay in the token, and the cursor stops on the blank
    // after it. Inside double quotes a single quote is plain text. An unclosed quote still fills
    // the token and uses up the input.
    struct Case {
        const char* text;
        int rc;
        const char* token;
        const char* rest;
    } cases[] = {
        {"  -A=1 -B=2", 0, "-A=1", " -B=2"},
        {"-A='x y' z", 0, "-A='x y'", " z"},
        {"-A=\"x 'y\" z", 0, "-A=\"x 'y\"", " z"},
        {"-A='x y", RC_QUOTE_UNBALANCED, "-A='x y", ""},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        char token[64];
        EXPECT_EQ(GetFullToken(&cursor, token, sizeof token), c.rc) << c.text;
        EXPECT_STREQ(token, c.token) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }
    std::string longToken(100, 'x');
    const char* cursor = longToken.c_str();
    char small[16];
    EXPECT_EQ(GetFullToken(&cursor, small, sizeof small), RC_INVALID_OPTION) << "bounded by its buffer";
}

} // namespace
