// File-space and access-rule verbs against the loopback test server: what
// the client registers, updates, grants and deletes comes back field by
// field through the queries.
#include "session/cufsauth.h"
#include "tests/support/signontest.h"

namespace {

// Sends file spaces and access rules to the loopback server and checks what its queries give back.
// SetUp starts the server and logs on, so each test begins with a live session in s. A query is
// sent once, then its answers are fetched until a nonzero code ends them; query() does this for
// file spaces, and the rule test fetches its answers by hand. The id read from a file-space answer
// feeds the later update, delete and rule definition, so the query has to run first.
struct FsAuth : Scenario {
    Sess_o* s = nullptr;
    void SetUp() override
    {
        Scenario::SetUp();
        start(scenarioConfig());
        s = alphaSession();
        ASSERT_EQ(Logon(s), 0);
    }
    struct Space { std::string name, type; uint32_t id = 0; uint16_t infoLen = 0; uint8_t info[CU_FS_INFO_LEN]{};
                   char delimiter = 0; uint16_t value = 0; };
    std::vector<Space> query(const char* pattern, int* end)
    {
        std::vector<Space> out;
        EXPECT_EQ(cuFSQry(s, "", pattern), 0);
        // The code that ends the loop tells two cases apart: RC_ABORT_NO_MATCH when no file space
        // matched, RC_NO_MORE_DATA after at least one answer. A nonzero code is the one way out,
        // so end must not be null.
        for (;;) {
            Space sp;
            char name[CU_FS_NAME_LEN], type[CU_FS_TYPE_LEN];
            int rc = cuGetFSQryResp(s, name, &sp.id, type, sp.info, &sp.infoLen, &sp.delimiter, &sp.value, nullptr,
                                    nullptr);
            if (rc != 0) {
                *end = rc;
                return out;
            }
            sp.name = name;
            sp.type = type;
            out.push_back(sp);
        }
    }
};

} // namespace

TEST_F(FsAuth, FileSpacesRoundTrip)
{
    int end = 0;
    EXPECT_TRUE(query("*", &end).empty());
    EXPECT_EQ(end, RC_ABORT_NO_MATCH);

    const uint8_t info[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(cuFSAdd(s, "/home", "EXT4", info, 10, '/', 3, 0, 1000, 0, 400), 0);
    ASSERT_EQ(cuFSAdd(s, "/data", "XFS", nullptr, 0, '/', 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(cuFSAdd(s, "/home", "EXT4", nullptr, 0, '/', 0, 0, 1, 0, 0), 7);   // the name is taken

    auto spaces = query("/ho*", &end);
    EXPECT_EQ(end, RC_NO_MORE_DATA);
    ASSERT_EQ(spaces.size(), 1u);
    EXPECT_EQ(spaces[0].name, "/home");
    EXPECT_EQ(spaces[0].type, "EXT4");
    EXPECT_EQ(spaces[0].infoLen, 10);   // the full length; 8 bytes taken
    EXPECT_EQ(spaces[0].info[7], 8);
    EXPECT_EQ(spaces[0].delimiter, '/');
    EXPECT_EQ(spaces[0].value, 3);
    uint32_t id = spaces[0].id;

    // The rename must keep the id, because the delete below still uses the value read before it.
    ASSERT_EQ(cuFSUpd(s, id, 0x03, "/house", "EXT3", nullptr, 0, nullptr, nullptr, nullptr), 0);
    spaces = query("/hou?e", &end);
    ASSERT_EQ(spaces.size(), 1u);
    EXPECT_EQ(spaces[0].type, "EXT3");
    EXPECT_EQ(spaces[0].id, id);

    ASSERT_EQ(cuFSDel(s, id, 1), 0);
    EXPECT_EQ(cuFSDel(s, id, 1), RC_ABORT_NO_MATCH);
    spaces = query("*", &end);
    ASSERT_EQ(spaces.size(), 1u);
    EXPECT_EQ(spaces[0].name, "/data");
}

TEST_F(FsAuth, AccessRulesRoundTripWithWildcards)
{
    ASSERT_EQ(cuFSAdd(s, "/home", "EXT4", nullptr, 0, '/', 0, 0, 1, 0, 0), 0);
    int end = 0;
    auto spaces = query("/home", &end);
    ASSERT_EQ(spaces.size(), 1u);
    fileSpec_t* spec = fmNewFileSpec("/home", "/home/u?er", "/*.txt");
    fmSetfsID(spec, spaces[0].id);
    ASSERT_EQ(cuAuthDef(s, 11, "be*", "bob", spec), 0);
    fmSetfsID(spec, 999);
    EXPECT_EQ(cuAuthDef(s, 10, "beta", "", spec), RC_ABORT_NO_MATCH);   // no such file space
    fmDeleteFileSpec(spec);

    ASSERT_EQ(cuAuthQry(s), 0);
    fileSpec_t* got = fmNewFileSpec("", "", "");
    uint32_t rule = 0;
    uint8_t type = 0;
    char node[CU_AUTH_NAME_LEN], owner[CU_AUTH_NAME_LEN];
    ASSERT_EQ(cuGetAuthQryResp(s, &rule, &type, node, owner, got), 0);
    EXPECT_EQ(type, 11);
    // The node pattern comes back in upper case, the owner as it was given.
    EXPECT_STREQ(node, "BE*");
    EXPECT_STREQ(owner, "bob");
    EXPECT_EQ(got->fsID, spaces[0].id);
    EXPECT_STREQ(got->hl, "/home/u?er");
    EXPECT_STREQ(got->ll, "/*.txt");
    // One rule is all there is: the definition refused for file space 999 left nothing behind.
    EXPECT_EQ(cuGetAuthQryResp(s, &rule, &type, node, owner, got), RC_NO_MORE_DATA);
    fmDeleteFileSpec(got);

    // The ending fetch was handed rule as well, so this delete relies on it still holding the
    // number from the first one.
    ASSERT_EQ(cuAuthDel(s, rule), 0);
    EXPECT_EQ(cuAuthDel(s, rule), RC_ABORT_NO_MATCH);
    ASSERT_EQ(cuAuthQry(s), 0);
    // An empty rule list ends with RC_NO_MORE_DATA at the first fetch, where an empty file-space
    // query gives RC_ABORT_NO_MATCH.
    EXPECT_EQ(cuGetAuthQryResp(s, &rule, &type, node, owner, nullptr), RC_NO_MORE_DATA);
}
