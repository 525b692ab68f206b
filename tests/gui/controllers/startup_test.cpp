// The start-up and exit of the graphical client as a process: the headless
// client (fake windows, no display) against the loopback server, with the
// exit statuses, the password kept out of the argument list and the trace,
// and the end by a signal.
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "tests/support/childrun.h"
#include "tests/support/loopserver.h"
#include "tests/support/msgfixture.h"
#include "tests/support/privtest.h"
#include "tests/support/signontest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

// Runs the built client as a child process and judges it from outside, by its exit status, its
// output and the fake windows' log of calls. startServer comes first in a test, because it starts
// the server and sets the paths that child() copies into the environment. child() only describes a
// run: zqtRunChild carries it to its end, while ZqtLiveChild leaves it running so that a test can
// inspect and signal it. READY in the output marks a completed sign-on, so its absence shows that
// the start was refused.
class Startup : public Scenario {
protected:
    TempDir work;
    std::string install, userOpt, fakeLog, traceFile;

    std::string program = ZQ_HEADLESS_GUI, logDir;

    // The installation (repository and options files) and the folder the
    // program writes to, below base.
    void startServer(const std::string& sysExtra = "", const std::string& base = "")
    {
        ASSERT_TRUE(server.startOnClientPort(scenarioConfig())) << server.error();
        std::string top = base.empty() ? work.path() : base;
        install = top + "/oryx";
        logDir = top + "/log";
        mkdir(install.c_str(), 0755);
        mkdir(logDir.c_str(), 0777);
        // The umask may have cut mkdir's mode. A child run as another user still has to create its
        // trace and fake log in here.
        chmod(logDir.c_str(), 0777);
        zqtWriteFile(install + "/zqcameng.txt", zqtReadFile(zqtBuiltRepository()));
        // sysExtra goes last, inside the server stanza, and brings its own newline, since a test
        // later appends one more line to this file.
        zqtWriteFile(install + "/zqv.sys", zqtServerStanza("local", server.port()) +
                                               "  NODENAME ALPHA\n  PASSWORDACCESS prompt\n" + sysExtra);
        traceFile = logDir + "/trace.txt";
        userOpt = install + "/zqv.opt";
        zqtWriteFile(userOpt, "TRACEFILE " + traceFile + "\nTRACEFLAGS GENERAL\n");
        for (const char* f : {"/zqcameng.txt", "/zqv.sys", "/zqv.opt"}) chmod((install + f).c_str(), 0644);
        fakeLog = logDir + "/fake.log";
    }
    ZqtChild child(std::vector<std::string> args, const std::string& script = "")
    {
        ZqtChild c;
        c.argv = {program};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.env = {"ZQV_DIR=" + install, "ZQV_CONFIG=" + userOpt, "ZQV_LOG=" + logDir, "HOME=" + logDir,
                 "ZQ_FAKE_LOG=" + fakeLog, "ZQ_FAKE_SCRIPT=" + script, "DISPLAY"};
        c.seconds = 40;
        return c;
    }
    std::string calls() const { return zqtReadFile(fakeLog); }
    bool shownBox(unsigned msg) const
    {
        // The blank after the number ends the match, so that looking for 12 does not find a box
        // with message 123.
        return calls().find("msgAlertBoxNLS 1 " + std::to_string(msg) + " ") != std::string::npos;
    }
};

TEST_F(Startup, RefusedArgumentsAndUsersEndWithTheirCodes)
{
    startServer();
    // A negative status accepts any non-zero exit, and box 0 skips the check for a message box.
    struct Case { std::vector<std::string> args; int status; unsigned box; bool argumentMessage; };
    // A process hands only the low eight bits of its status to the parent, so 400 arrives as 400 -
    // 256 = 144.
    const Case cases[] = {
        {{"-NODENAME=OTHER"}, 400 & 255, MSG_OPERAND_VALUE_NOT_VALID, true},
        {{"foo"}, 400 & 255, MSG_OPERAND_VALUE_NOT_VALID, true},
        {{"-notrace", "-" + std::string(90, 'X')}, 400 & 255, MSG_OPERAND_VALUE_NOT_VALID, true},
        {{"-NOSUCHOPTION=1"}, -1, 0, true},
        {{"password=hidden9"}, 400 & 255, MSG_OPERAND_VALUE_NOT_VALID, true},   // no minus: shown masked
    };
    for (const Case& c : cases) {
        // Without this, a box logged for one case could satisfy the check of the next.
        unlink(fakeLog.c_str());
        ZqtChildResult r = zqtRunChild(child(c.args));
        ASSERT_FALSE(r.timedOut) << r.output;
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status) << c.args.back() << r.output;
        } else {
            EXPECT_NE(r.status, 0) << r.output;
        }
        if (c.box) {
            EXPECT_TRUE(shownBox(c.box)) << calls();
        }
        EXPECT_NE(r.output.find("QEL1314E"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("READY"), std::string::npos);
        EXPECT_EQ(r.output.find("hidden9"), std::string::npos) << r.output;
        EXPECT_EQ(calls().find("hidden9"), std::string::npos) << calls();
    }
}

TEST_F(Startup, OnlyTheUsersTheOptionNamesMayStart)
{
    ZQT_REQUIRE_TEST_USERS("a user other than root, whom USERS may leave out");
    ZqtUserDir top;
    // The copy must exist before child() is called, because child() takes the path from program at
    // that moment.
    program = top.copyIn(ZQ_HEADLESS_GUI, "zqv-headless", 0755);
    ASSERT_FALSE(program.empty());
    startServer(std::string("  USERS ") + ZQT_OWN_USER + "\n", top.path());
    ZqtChild c = child({"-PASSWORD=secret1"});
    c.user = ZQT_RUN_USER;
    c.input = "quit\n";
    ZqtChildResult refused = zqtRunChild(c);
    EXPECT_EQ(refused.status, 404 & 255) << refused.output;
    EXPECT_TRUE(shownBox(MSG_NOT_ALLOWED_USE_PROGRAM)) << calls();
    EXPECT_EQ(refused.output.find("READY"), std::string::npos);

    // The same child description runs again, so the added USERS line is the only change in the
    // set-up between refusal and success.
    zqtWriteFile(install + "/zqv.sys", zqtReadFile(install + "/zqv.sys") + "  USERS " + ZQT_RUN_USER + "\n");
    ZqtChildResult allowed = zqtRunChild(c);
    EXPECT_EQ(allowed.status, 0) << allowed.output << calls();
    EXPECT_NE(allowed.output.find("READY"), std::string::npos);
}

TEST_F(Startup, AFailedOrCancelledSignOnIsNotANormalEnd)
{
    startServer();
    ZqtChildResult cancelled = zqtRunChild(child({}, "DoLoginDialog=101,DoPassword=101"));
    // Which code comes back is left open; it just must not look like a normal end.
    EXPECT_NE(cancelled.status, 0) << cancelled.output;
    EXPECT_EQ(cancelled.output.find("READY"), std::string::npos);
    EXPECT_NE(calls().find("msgAlertBoxNLS 1 "), std::string::npos) << "the failure is shown: " << calls();
}

TEST_F(Startup, ThePasswordLeavesTheArgumentsAndNeverReachesTheTrace)
{
    startServer();
    ZqtLiveChild c(child({"-PASSWORD=secret1"}));
    // READY is printed after the sign-on, so the password has been used by now and the argument
    // list can be read while the process lives.
    ASSERT_TRUE(c.waitFor("READY", 30)) << c.output() << calls();
    std::string cmdline = zqtReadFile("/proc/" + std::to_string(c.pid()) + "/cmdline");
    EXPECT_EQ(cmdline.find("secret1"), std::string::npos);
    // Seven zero bytes for the letters of secret1 and one for the argument's own terminator. They
    // are built by count because a string literal would stop at the first zero.
    std::string want = std::string("-PASSWORD=") + std::string(7, '\0') + std::string(1, '\0');
    EXPECT_NE(cmdline.find(want), std::string::npos) << "the keyword stays, the value is zero bytes";
    EXPECT_EQ(calls().find("DoLoginDialog"), std::string::npos) << "the password was used: " << calls();
    EXPECT_EQ(calls().find("DoPassword"), std::string::npos) << calls();
    // The event loop notices the signal and leaves through the ordinary clean-up, which is why a
    // sign-off can still reach the server although the status is 255.
    kill(c.pid(), SIGTERM);
    ZqtChildResult r = c.finish();
    EXPECT_EQ(r.status, 255) << r.output;
    EXPECT_TRUE(journalHas("IN 20 SignOff")) << server.journal();

    // Read after the child has ended, when nothing more can be written to it. The quote directly
    // behind the keyword in the expected line shows that no value follows.
    std::string trace = zqtReadFile(traceFile);
    EXPECT_NE(trace.find("Argument 1 is: '-PASSWORD'"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("secret1"), std::string::npos) << trace;
}

TEST_F(Startup, TheHubsExitEndsNormallyAfterSigningOff)
{
    startServer();
    ZqtChild c = child({"-PASSWORD=secret1"});
    // Leaves the event loop without a signal, hence status 0 here against 255 in the test above.
    c.input = "quit\n";
    ZqtChildResult r = zqtRunChild(c);
    EXPECT_EQ(r.status, 0) << r.output << calls();
    EXPECT_NE(r.output.find("READY"), std::string::npos);
    EXPECT_TRUE(journalHas("IN 20 SignOff")) << server.journal();
    EXPECT_NE(calls().find("help.quit"), std::string::npos);
}

}   // namespace

