// A session of the interface in this process against the loopback server:
// the calls that feed the state machine in every state (refused ones send
// nothing), a failed argument check keeps the state, and the library's
// login hook and SIGCHLD handling.
#include "api/apianchor.h"
#include "api/apihooks.h"
#include "api/apisetup.h"
#include "api/include/zqvapi.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "session/loginhook.h"
#include "tests/api/apitest.h"
#include "tests/support/loopserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

namespace {

// Drives the client interface inside the test process. The session and option tests talk to a
// loopback server started from the configuration below, whose node STATENODE has the password pw
// that zqvInit is given. The interface keeps its one session behind globalAnchor, and the tests
// read or overwrite the state and options there directly. The login hook and signal tests need no
// server: they pass an anchor built on the stack. Options, environment, anchor and signal settings
// belong to the whole process, so a test has to undo its changes before the next one runs.
const char* const kConfig = "[server]\neventvector = all\n\n[node STATENODE]\npassword = pw\npolicy = P\n\n"
                            "[policy P]\ndomain = D\nset = S\ndefault = C\ndefaultnumber = 1\n\n"
                            "[class P C]\nnumber = 1\n";

class LiveSession : public ZqtApiSession {
protected:
    // A fatal failure in startSession returns only from that helper, but gtest then skips the test
    // body, so no test runs without its session.
    void SetUp() override { startSession(kConfig, "STATENODE"); }
    void TearDown() override
    {
        // The base class ends the session if h is still set, so it has to run before the library
        // can be expected to be down.
        ZqtApiSession::TearDown();
        EXPECT_FALSE(apiIsUp());
    }
};

TEST_F(LiveSession, RefusedCallsSendNothingAndLeaveTheState)
{
    // States where an event is accepted (from the documented table).
    const std::set<int> logAccepted = {9, 10}, optionsAccepted = {9, 10}, changeAccepted = {9, 10, 13};
    ApiLogInfo event = {"state probe", ZQV_LOG_SERVER};
    ApiOptionRecord opts;
    int sent = 0;
    // The state field is written directly, so all 13 states are tried on one live session without
    // making the calls that would lead there.
    for (int state = 1; state <= 13; ++state) {
        ApiSessionState* s = globalAnchor->state;
        s->state = uint16_t(state);
        int rc = zqvLogEvent(h, &event);
        EXPECT_EQ(rc, logAccepted.count(state) ? 0 : RC_BAD_CALL_SEQUENCE) << "state " << state;
        if (rc == 0) ++sent;
        EXPECT_EQ(s->state, state) << "logging keeps the state";
        // The query runs between the log call and the password call. If it moved the state,
        // zqvChangePW would be judged in another state than the loop intends.
        EXPECT_EQ(zqvQuerySessOptions(h, &opts), optionsAccepted.count(state) ? 0 : RC_BAD_CALL_SEQUENCE)
            << "state " << state;
        // Accepted, then refused by its own check: the state stays.
        EXPECT_EQ(zqvChangePW(h, "", "x"), changeAccepted.count(state) ? RC_NO_OLD_PASSWORD : RC_BAD_CALL_SEQUENCE)
            << "state " << state;
        EXPECT_EQ(s->state, state);
    }
    // The loop ends in state 13, where logging is refused. Back in state 9, one more event shows
    // that the refusals did not harm the session.
    globalAnchor->state->state = 9;
    EXPECT_EQ(zqvLogEvent(h, &event), 0);
    ++sent;
    EXPECT_EQ(zqvTerminate(h), 0);
    // Cleared because the session is already over; otherwise TearDown would call zqvTerminate a
    // second time and fail.
    h = 0;
    // The events are counted once the sign-off is in the journal, since they were sent before it.
    // Three are expected: one each from states 9 and 10 in the loop and one after it.
    ASSERT_TRUE(server.waitJournal("SignOff")) << server.journal();
    EXPECT_EQ(zqtCount(server.journal(), "EVENT msg=14990"), size_t(sent)) << server.journal();
}

// The user options file of ZQVI_CONFIG, then zqvInit's configuration file,
// then its option string, then the system options file: each later source
// overrides what an earlier one set.
TEST(OptionOrder, EachSourceOverridesTheEarlierOnes)
{
    TempDir dir;
    LoopbackServer server;
    // The server is started first because the installation written next needs its port.
    ASSERT_TRUE(server.startOnClientPort(kConfig)) << server.error();
    ASSERT_TRUE(zqtLibraryInstallation(dir, server.port(), " NODENAME STATENODE\n BOOKS sys\n"));
    // The three options overlap so that each step of the order shows. COMPRESSALWAYS goes yes, no
    // and ends as 0; SUBDIR goes yes, no, yes and ends as 1; BOOKS goes user, app, string, sys and
    // ends as sys.
    zqtWriteFile(dir.file("user.opt"), "COMPRESSALWAYS yes\nSUBDIR yes\nBOOKS user\n");
    zqtWriteFile(dir.file("app.opt"), "COMPRESSALWAYS no\nSUBDIR no\nBOOKS app\n");
    setenv("ZQVI_CONFIG", dir.file("user.opt").c_str(), 1);

    ApiOptionRecord before{};
    ASSERT_EQ(zqvQueryCliOptions(&before), 0) << zqtReadFile(dir.file("zqierror.log"));
    EXPECT_STREQ(before.nodeName, "STATENODE") << "before a session: the files and the environment";
    // Only user.opt and the system file count here. app.opt says no, but it is first named in the
    // zqvInit call below.
    EXPECT_EQ(before.compressAlways, 1);
    EXPECT_STREQ(before.serverAddress, "127.0.0.1");
    EXPECT_FALSE(apiIsUp()) << "left down as it was found";

    const ApiVersionRecord v = {3, 1, 8};
    zqvHandle h = 0;
    // No node is passed, so the name comes from NODENAME in the system options file.
    ASSERT_EQ(zqvInit(&h, &v, nullptr, nullptr, "pw", nullptr, dir.file("app.opt").c_str(), "-SUBDIR=yes -BOOKS=string"),
              0) << zqtReadFile(dir.file("zqierror.log"));
    ApiOptionRecord in{};
    ASSERT_EQ(zqvQuerySessOptions(h, &in), 0);
    EXPECT_EQ(in.compressAlways, 0) << "the configuration file over the user options file";
    // SUBDIR and BOOKS are read from the library's own option record, reached through the anchor,
    // so these checks must come before zqvTerminate ends the session.
    const clientOptions* o = globalAnchor->state->options->optGetOptionP(globalAnchor->state->options);
    EXPECT_EQ(o->subdir, 1) << "the option string over the configuration file";
    EXPECT_STREQ(o->booksCmd, "sys") << "the system options file last";
    EXPECT_EQ(zqvTerminate(h), 0);
    unsetenv("ZQVI_CONFIG");

    // An option string the parser refuses: 400, reported in the error log
    // with the value of a secret option blanked.
    EXPECT_EQ(zqvInit(&h, &v, nullptr, nullptr, nullptr, nullptr, nullptr, "-PASSWORD=hush -E2AOBJNAME=Yes"),
              RC_INVALID_OPTION);
    // h still held the ended session's handle, as zqvTerminate gets only its value. The failed
    // zqvInit has to overwrite it with 0.
    EXPECT_EQ(h, 0u);
    std::string log = zqtReadFile(dir.file("zqierror.log"));
    EXPECT_NE(log.find("E2AOBJNAME"), std::string::npos) << log;
    EXPECT_EQ(log.find("hush"), std::string::npos) << log;
    EXPECT_FALSE(apiIsUp());
}

// An options file that option processing refuses: its code comes back and
// the error log says where and why.
TEST(OptionOrder, OptionsFileErrorsAreReportedWithTheirCause)
{
    LoopbackServer server;
    ASSERT_TRUE(server.startOnClientPort(kConfig)) << server.error();
    struct Case {
        const char* config;   // the configuration file of zqvInit
        const char* sys;      // more of the system options file's stanza
        int rc;
        const char* where;
        const char* cause;    // text of the second message
    } cases[] = {
        {"DOMAIN '/home\n", "", RC_OPT_QUOTE, "bad.opt, line 1", "is not closed"},
        {"COMPRESSION perhaps\n", "", RC_INVALID_OPTION, "bad.opt, line 1", "is not valid here"},
        {"", " EXCLUDE /a/...x\n", RC_DIRWILD_NO_SEP_AFTER, "zqv.sys, line", "needs a delimiter after it"},
    };
    const ApiVersionRecord v = {3, 1, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config) + c.sys);
        TempDir dir;
        ASSERT_TRUE(zqtLibraryInstallation(dir, server.port(), std::string(" NODENAME STATENODE\n") + c.sys));
        // The log starts out empty, so the texts found below come from this case's zqvInit.
        zqtWriteFile(dir.file("zqierror.log"), "");
        // In the third case this file is empty, which leaves the system options file as the only
        // possible source of the error.
        zqtWriteFile(dir.file("bad.opt"), c.config);
        zqvHandle h = 0;
        EXPECT_EQ(zqvInit(&h, &v, nullptr, nullptr, "pw", nullptr, dir.file("bad.opt").c_str(), nullptr), c.rc);
        std::string log = zqtReadFile(dir.file("zqierror.log"));
        EXPECT_NE(log.find(c.where), std::string::npos) << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << log;
        // A failed EXPECT does not stop the loop, so a session that opened against expectation is
        // ended here before the next case calls zqvInit.
        if (h) zqvTerminate(h);
        EXPECT_FALSE(apiIsUp());
    }
}

TEST(LoginHook, AnswersFromTheStoredPasswordAndNeverPrompts)
{
    ApiSessionState state{};
    char stored[AN_PASSWORD_LEN] = "STORED";
    state.password = stored;
    ApiAnchor anchor{AN_ANCHOR_MAGIC, 1, &state, nullptr, nullptr};
    ApiAnchor* saved = globalAnchor;
    // The requests below carry &anchor as their user pointer, so globalAnchor is made to point to
    // the same object. The anchor is local, which is why the saved pointer must be put back before
    // the test returns.
    globalAnchor = &anchor;

    char pw[LOGIN_PASSWORD_SIZE + 1] = "";
    char node[LOGIN_NODE_SIZE + 1] = "N";
    loginLogin login{node, LOGIN_NODE_SIZE, pw, LOGIN_PASSWORD_SIZE, true, &anchor};
    loginRequest r{};
    r.kind = LoginKind::Login;
    r.login = &login;
    EXPECT_EQ(gsLoginCallback(&r), 0);
    EXPECT_STREQ(pw, "STORED");

    char field[LOGIN_PASSWORD_SIZE + 1] = "";
    loginPassword ask{"N", field, LOGIN_PASSWORD_SIZE, &anchor};
    loginRequest p{};
    p.kind = LoginKind::Password;
    p.password = &ask;
    EXPECT_EQ(gsLoginCallback(&p), 0);
    EXPECT_STREQ(field, "STORED");
    // The same request is asked again with the stored password gone and the field emptied, so the
    // earlier answer cannot be taken for a new one.
    state.password = nullptr;
    field[0] = '\0';
    EXPECT_EQ(gsLoginCallback(&p), RC_AUTH_FAILURE) << "no stored password: no prompt either";
    ask.user = nullptr;
    EXPECT_EQ(gsLoginCallback(&p), RC_AUTH_FAILURE) << "a pointer that is not the anchor is not followed";

    // This request has neither a login nor a password record, so the answers below depend on its
    // kind alone.
    loginRequest other{};
    other.kind = LoginKind::Expired;
    EXPECT_EQ(gsLoginCallback(&other), RC_PASSWORD_EXPIRED);
    other.kind = LoginKind::Register;
    EXPECT_EQ(gsLoginCallback(&other), RC_NODE_UNKNOWN);
    other.kind = LoginKind::NewPassword;
    EXPECT_EQ(gsLoginCallback(&other), 0);
    EXPECT_EQ(gsLoginCallback(nullptr), 0);
    globalAnchor = saved;
}

// Does nothing; only its address matters, to recognise the caller's handler after the reset.
void childHandler(int) {}

TEST(ChildSignal, UnblockedForTheSessionAndTheCallersHandlingRestored)
{
    struct sigaction mine{};
    mine.sa_handler = childHandler;
    ASSERT_EQ(sigaction(SIGCHLD, &mine, nullptr), 0);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    // SIGUSR2 is blocked as a control: it must stay blocked while SIGCHLD is opened and closed
    // again.
    sigaddset(&block, SIGUSR2);
    sigset_t original;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &block, &original), 0);

    ApiSessionState state{};
    ApiAnchor anchor{AN_ANCHOR_MAGIC, 1, &state, nullptr, nullptr};
    QivUnblockSigcld(&anchor);
    sigset_t now;
    // With a null set sigprocmask changes nothing and only reports the current mask.
    sigprocmask(SIG_SETMASK, nullptr, &now);
    EXPECT_FALSE(sigismember(&now, SIGCHLD));
    EXPECT_TRUE(sigismember(&now, SIGUSR2)) << "only SIGCHLD is unblocked";
    struct sigaction theirs{};
    theirs.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &theirs, nullptr);   // as the agent's session would set its own

    // Has to undo two things: the mask that QivUnblockSigcld changed and the SIGCHLD action that
    // was replaced in between.
    QivResetSigs(&anchor);
    sigprocmask(SIG_SETMASK, nullptr, &now);
    EXPECT_TRUE(sigismember(&now, SIGCHLD));
    struct sigaction back{};
    sigaction(SIGCHLD, nullptr, &back);
    EXPECT_EQ(back.sa_handler, childHandler);
    QivResetSigs(&anchor);   // a second reset changes nothing
    // Puts back the mask from before the test and the default SIGCHLD action, so that later tests
    // do not inherit a blocked signal or childHandler.
    sigprocmask(SIG_SETMASK, &original, nullptr);
    signal(SIGCHLD, SIG_DFL);
}

} // namespace
