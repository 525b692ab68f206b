// The layer's session in this process against the loopback server: sign-on
// with an owner pair, refusals before any session, the environment, an
// expired token changed, the database agent's node under generated
// passwords, and an untranslated code's text in the error log.
#include "api/include/zqvapi.h"
#include "openbsa/bsarc.h"
#include "tests/openbsa/bsatest.h"
#include "tests/support/privtest.h"

#include <gtest/gtest.h>

namespace {

// Unlike a fixture that signs on in SetUp, this leaves both start and BSAInit to the tests, since
// the sign-on is what they examine.
class BsaSession : public ZqtBsaSession {
protected:
    // This name hides the base's start, so the base is called by its qualified name. Its first
    // argument stays empty and system goes in as the second.
    void start(const std::string& system = "") { ZqtBsaSession::start("", system); }
};

TEST_F(BsaSession, AnOwnerPairSignsOnAndTheEnvironmentTellsTheSession)
{
    start();
    BSAObjectOwner owner = zqtOwner("bsanode", "app1");
    ASSERT_EQ(BSAInit(&h, "bsapw", &owner, nullptr), 0);
    EXPECT_EQ(h, 1u);
    BSAObjectOwner got;
    // Filled with a nonzero byte so that the strings compare equal only if the call wrote their
    // terminating nulls too.
    std::memset(&got, 0x55, sizeof got);
    char server0[BSA_ENV_STRING_LEN] = "", server1[BSA_ENV_STRING_LEN] = "";
    // The third entry starts out non-null, so a null found there afterwards was put there by the
    // call.
    char* env[3] = {server0, server1, server0};
    ASSERT_EQ(BSAGetEnvironment(h, &got, env), 0);
    EXPECT_STREQ(got.bsaObjectOwner, "BSANODE");
    EXPECT_STREQ(got.appObjectOwner, "app1");
    EXPECT_STREQ(server0, "ZQVSRVR=127.0.0.1");
    EXPECT_STREQ(server1, "MAXOBJ=40");
    EXPECT_EQ(env[2], nullptr) << "the list ends after two strings";
    // A null entry is passed over.
    char only[BSA_ENV_STRING_LEN] = "";
    // The second string stays in the second place; it does not move up because the first entry is
    // null.
    char* second[3] = {nullptr, only, nullptr};
    EXPECT_EQ(BSAGetEnvironment(h, &got, second), 0);
    EXPECT_STREQ(only, "MAXOBJ=40");
    EXPECT_EQ(BSAGetEnvironment(2, &got, env), BSA_RC_BAD_CALL_SEQUENCE);
    EXPECT_EQ(BSAGetEnvironment(h, nullptr, env), BSA_RC_NULL_ARGUMENT);
    EXPECT_EQ(BSASetEnvironment(h, env), BSA_RC_BAD_CALL_SEQUENCE);
    EXPECT_EQ(BSACreateObjectF(h, nullptr, 0), BSA_RC_BAD_CALL_SEQUENCE);
    // A second session, or ending another handle, leaves this one as it is.
    BSAHandle another = 0;
    EXPECT_EQ(BSAInit(&another, "bsapw", &owner, nullptr), BSA_RC_BAD_CALL_SEQUENCE);
    // Ending a handle that is not in use reports success, so the code alone proves nothing; the
    // next call shows that session 1 is still there.
    EXPECT_EQ(BSATerminate(2), 0);
    EXPECT_EQ(BSAGetEnvironment(h, &got, env), 0);
    EXPECT_STREQ(got.appObjectOwner, "app1");
    ApiVersionRecord v = {0, 0, 0};
    BSAQueryApiVersion(&v);
    // One number checks all three fields: version 3, release 1 and level 8 give 30000 + 100 + 8.
    EXPECT_EQ(v.version * 10000 + v.release * 100 + v.level, 30108);
}

TEST_F(BsaSession, BadArgumentsAreRefusedBeforeAnySession)
{
    start();
    // The table below keeps only a pointer into this string, so it has to outlive the loop.
    const std::string long65(65, 'n');
    const struct {
        const char* what;
        const char* token;
        BSAObjectOwner owner;
        int16_t rc;
    } cases[] = {
        {"long node", "bsapw", zqtOwner("", ""), BSA_RC_OWNER_TOO_LONG},
        {"long owner", "bsapw", zqtOwner("BSANODE", ""), BSA_RC_OWNER_TOO_LONG},
        {"long token", long65.c_str(), zqtOwner("BSANODE", ""), BSA_RC_TOKEN_TOO_LONG},
        {"wrong token", "wrong", zqtOwner("BSANODE", ""), BSA_RC_ACCESS_FAILURE},
    };
    // Taken by copy because the table is const and the two long cases change their owner.
    for (auto c : cases) {
        // The whole field is filled with no terminating null, so the length check can't rely on
        // finding one.
        if (std::string(c.what) == "long node") std::memset(c.owner.bsaObjectOwner, 'n', sizeof c.owner.bsaObjectOwner);
        if (std::string(c.what) == "long owner") std::memset(c.owner.appObjectOwner, 'o', sizeof c.owner.appObjectOwner);
        // Starts at 77 so that the 0 expected below must have been written by BSAInit: a refused
        // sign-on clears the handle.
        BSAHandle bad = 77;
        EXPECT_EQ(BSAInit(&bad, c.token, &c.owner, nullptr), c.rc) << c.what;
        EXPECT_EQ(bad, 0u) << c.what;
    }
    EXPECT_EQ(BSAInit(nullptr, "bsapw", nullptr, nullptr), BSA_RC_NULL_ARGUMENT);
    // After the refusals a session still starts.
    BSAObjectOwner owner = zqtOwner("BSANODE", "");
    EXPECT_EQ(BSAInit(&h, "bsapw", &owner, nullptr), 0);
}

TEST_F(BsaSession, AnExpiredTokenKeepsTheHandleUntilItIsChanged)
{
    start();
    BSAObjectOwner owner = zqtOwner("EXPNODE", "");
    // This failure differs from the refusals in that the handle is set, because BSAChangeToken
    // needs it.
    ASSERT_EQ(BSAInit(&h, "oldpw", &owner, nullptr), BSA_RC_TOKEN_EXPIRED);
    EXPECT_EQ(h, 1u);
    BSAObjectOwner got;
    char* env[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(BSAGetEnvironment(h, &got, env), BSA_RC_BAD_CALL_SEQUENCE) << "no session information yet";
    // The empty new token is refused without spoiling the handle, and the proper change follows on
    // it.
    EXPECT_EQ(BSAChangeToken(h, "oldpw", ""), BSA_RC_NO_NEW_TOKEN);
    ASSERT_EQ(BSAChangeToken(h, "oldpw", "newpw"), 0);
    // The same handle now serves as a full session, with no second BSAInit.
    EXPECT_EQ(BSAGetEnvironment(h, &got, env), 0);
    EXPECT_STREQ(got.bsaObjectOwner, "EXPNODE");
    EXPECT_EQ(BSATerminate(h), 0);
    h = 0;
    // Signing on afresh with the new token shows that the change reached the server and was not
    // just kept in the session.
    EXPECT_EQ(BSAInit(&h, "newpw", &owner, nullptr), 0) << "the server took the new token";
}

TEST_F(BsaSession, AnUntranslatedCodeLeavesTheInterfaceTextInTheErrorLog)
{
    start();
    BSAObjectOwner owner = zqtOwner("BSANODE", "");
    ASSERT_EQ(BSAInit(&h, "bsapw", &owner, nullptr), 0);
    char text[ZQV_RCMSG_LEN];
    // The expected text is asked from the interface itself, so the test does not depend on its
    // wording.
    ASSERT_EQ(zqvRCMsg(0, 2062, text), 0);
    uint16_t out = 0;
    // The translation itself succeeds and the general code goes to out. That code no longer tells
    // 2062 from others, so the log has to keep the text.
    EXPECT_EQ(xlateRC(h, 2062, &out), 0);
    EXPECT_EQ(out, BSA_RC_UNTRANSLATED);
    EXPECT_NE(zqtReadFile(dir.file("zqierror.log")).find(text), std::string::npos) << text;
}

TEST_F(BsaSession, TheTraceNamesTheCallsButNeverTheToken)
{
    start();
    std::string trace = dir.file("trace.txt");
    zqtWriteFile(dir.file("zqv.opt"), "TRACEFILE " + trace + "\nTRACEFLAGS API\n");
    // Set before BSAInit so that the session starts with the trace options; the last argument
    // replaces a value already there.
    setenv("ZQVI_CONFIG", dir.file("zqv.opt").c_str(), 1);
    BSAObjectOwner owner = zqtOwner("BSANODE", "traceowner");
    ASSERT_EQ(BSAInit(&h, "bsapw", &owner, nullptr), 0);
    EXPECT_EQ(BSABeginTxn(h), 0);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    // The session is ended before the trace is read, since the call to BSATerminate must be in it
    // as well.
    EXPECT_EQ(BSATerminate(h), 0);
    h = 0;
    std::string text = zqtReadFile(trace);
    for (const char* line : {"BSAInit: node BSANODE, owner traceowner", "Actual node=BSANODE, actual owner=traceowner.",
                             "Call to BSABeginTxn", "Call to BSAEndTxn", "Call to BSATerminate"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("bsapw"), std::string::npos);
    // Looked for in upper case too, as a token changed to capitals would slip past the first
    // search.
    EXPECT_EQ(text.find("BSAPW"), std::string::npos);
}

// Generated passwords take no node: the database agent's node signs on as
// the node of the options and may own objects; any other node is refused.
TEST_F(BsaSession, TheDatabaseAgentSignsOnAsTheConfiguredNode)
{
    ZQT_REQUIRE_ROOT("the stored password file of PASSWORDACCESS GENERATE");
    // The password directory is the test's own, so the generated password is stored there.
    start(" NODENAME BSANODE\n PASSWORDACCESS GENERATE\n PASSWORDDIR " + dir.path() + "\n");
    BSAObjectOwner other = zqtOwner("OTHERNODE", "");
    EXPECT_EQ(BSAInit(&h, "bsapw", &other, nullptr), BSA_RC_OWNER_REFUSED);
    EXPECT_EQ(h, 0u);
    BSAObjectOwner agent = zqtOwner("DBAGENT", "db2inst");
    ASSERT_EQ(BSAInit(&h, "bsapw", &agent, nullptr), 0);
    BSAObjectOwner got;
    char* env[3] = {nullptr, nullptr, nullptr};
    ASSERT_EQ(BSAGetEnvironment(h, &got, env), 0);
    // The agent's name only opens the session; the session itself belongs to the configured node.
    EXPECT_STREQ(got.bsaObjectOwner, "BSANODE");

    ASSERT_EQ(BSABeginTxn(h), 0);
    std::string data = "agent's bytes";
    // The owner here is the agent and not the session's node, which for other names would be an
    // owner mismatch.
    ObjectDescriptor d = zqtObject("DBAGENT", "/db", "/logs/l1", BSA_COPY_BACKUP, uint32_t(data.size()));
    BsaDataBlock b = zqtBlock(data);
    ASSERT_EQ(BSACreateObject(h, &d, &b), 0);
    EXPECT_EQ(BSAEndData(h), 0);
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
    QueryDescriptor q = zqtQuery("DBAGENT", "/db", "/*", BSA_COPY_BACKUP);
    ObjectDescriptor found;
    ASSERT_EQ(BSABeginTxn(h), 0);
    EXPECT_EQ(BSAQueryObject(h, &q, &found), BSA_RC_NO_MORE_DATA);
    EXPECT_STREQ(found.pathName, "/logs/l1");
    // The query asked for DBAGENT, yet the object comes back under the node that really holds it.
    EXPECT_STREQ(found.owner.bsaObjectOwner, "BSANODE");
    EXPECT_EQ(BSAEndTxn(h, BSA_VOTE_COMMIT), 0);
}

} // namespace
