// The password at sign-on as a user meets it: three prompts at a terminal in
// loop mode and one for a single command, a refusal said as such, no
// terminal said as such, and a password option that lets PASSWORDACCESS
// GENERATE store its first password without a terminal.
#include "tests/cli/zqvcrun.h"
#include "tests/support/privtest.h"

namespace {

const char* const kPrompt = "Please enter the password for node ALPHA:";

class PasswordPrompts : public ZqvcServer {
protected:
    void SetUp() override
    {
        ZqvcServer::SetUp();
        startServer(scenarioConfig());
    }
    // zqvc on a pseudo-terminal: each typed text answers the next password
    // prompt; in loop mode the command is typed first and quit last.
    std::map<std::string, std::string> typed(const std::vector<std::string>& argv, const std::string& command,
                                             const std::vector<std::string>& answers)
    {
        std::string steps;
        if (!command.empty()) steps += "[\"expect\", \"zqvc>\"], [\"send\", " + jsonText(command + "\r") + "], ";
        for (size_t i = 0; i < answers.size(); i++)
            steps += "[\"expect\", " + jsonText(kPrompt) + ", " + std::to_string(i + 1) + "], [\"send\", " +
                     jsonText(answers[i] + "\r") + "], ";
        if (!command.empty()) steps += "[\"expect\", \"zqvc>\", 2], [\"send\", \"quit\\r\"], ";
        steps += "[\"sleep\", 0.2]";
        std::string script = "{\"timeout\": 40, \"env\": " + ptyEnvironment() + ", \"steps\": [" + steps + "]}";
        std::vector<std::string> args{cliProgram()};
        args.insert(args.end(), argv.begin(), argv.end());
        return runOnPty(script, args, work.path());
    }
};

}  // namespace

TEST_F(PasswordPrompts, ThreeTriesInLoopModeOneForACommand)
{
    struct Case {
        const char* name;
        bool loop;
        std::vector<std::string> answers;
        bool signedOn;
    } cases[] = {
        {"loop, right at the second try", true, {"wrong1", "secret1"}, true},
        {"loop, wrong three times", true, {"wrong1", "wrong2", "wrong3"}, false},
        {"command, wrong once", false, {"wrong1"}, false},
        {"command, right at once", false, {"secret1"}, true},
    };
    for (const Case& c : cases) {
        auto r = c.loop ? typed({}, "q session", c.answers) : typed({"q", "session"}, "", c.answers);
        const std::string& screen = r["screen"];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r["missing"], "") << screen;
        // Exactly one prompt per answer: no fourth try, none after a refusal of a single command.
        EXPECT_EQ(zqvcCount(screen, kPrompt), (int)c.answers.size()) << screen;
        int wrong = (int)c.answers.size() - (c.signedOn ? 1 : 0);
        EXPECT_EQ(zqvcCount(screen, "QEL1880E The password was not accepted."), wrong) << screen;
        EXPECT_EQ(screen.find("QEL1051E"), std::string::npos) << screen;   // not "empty"
        EXPECT_EQ(screen.find("Session established") != std::string::npos, c.signedOn) << screen;
        if (!c.signedOn) {
            EXPECT_NE(screen.find("QEL1025E"), std::string::npos) << screen;
        }
        if (!c.loop) {
            EXPECT_EQ(r["status"] == "0", c.signedOn) << r["status"] << screen;
        } else {
            EXPECT_EQ(r["status"], "0") << screen;   // the loop ends with quit
        }
        EXPECT_EQ(r["stty.end"], r["stty.start"]) << "echo left off";
    }
}

TEST_F(PasswordPrompts, NoTerminalIsSaidOnce)
{
    // A password piped in is not read: there is no terminal to ask at.
    ZqvcResult one = zqvc({"q", "session"}, "secret1\n", 30, false);
    EXPECT_NE(one.status, 0) << one.out << one.err;
    EXPECT_EQ(zqvcCount(one.err, "QEL1881E"), 1) << one.err;
    EXPECT_EQ(one.err.find(kPrompt), std::string::npos) << one.err;
    // Loop mode tries three times, and says it once.
    ZqvcResult loop = zqvc({}, "q session\nquit\n", 30, false);
    EXPECT_EQ(zqvcCount(loop.err, "QEL1881E"), 1) << loop.err;
    EXPECT_EQ(loop.out.find("Session established"), std::string::npos) << loop.out;
}

TEST_F(PasswordPrompts, GenerateStoresAPasswordOptionWithoutATerminal)
{
    // A user other than root reads the stored file through the installed agent.
    ZQT_REQUIRE_ROOT("PASSWORDACCESS GENERATE without the installed trusted agent");
    std::string pwDirectory = work.file("pw");
    zqtWriteFile(install + "/zqv.sys", "SERVERNAME local\n  COMMMETHOD TCPIP\n  TCPSERVERADDRESS 127.0.0.1\n"
                                       "  TCPPORT " + std::to_string(server.port()) +
                                       "\n  NODENAME ALPHA\n  PASSWORDACCESS generate\n  PASSWORDDIR " +
                                       pwDirectory + "\n");
    ZqvcResult first = zqvc({"q", "session"});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("Session established"), std::string::npos) << first.out << first.err;
    // Stored: the next run signs on with neither the option nor a terminal.
    ZqvcResult second = zqvc({"q", "session"}, "", 30, false);
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("Session established"), std::string::npos) << second.out << second.err;
    // Once stored, the file's password is used before the option's.
    ZqvcResult again = zqvc({"q", "session", "-password=wrong1"}, "", 30, false);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
}

TEST_F(PasswordPrompts, SetPasswordAsksForTheNamedNode)
{
    std::string script = "{\"timeout\": 40, \"env\": " + ptyEnvironment() + ", \"steps\": ["
                         "[\"expect\", " + jsonText(kPrompt) + "], [\"send\", \"secret1\\r\"],"
                         "[\"expect\", \"new password:\"], [\"send\", \"fresh22\\r\"],"
                         "[\"expect\", \"new password again:\"], [\"send\", \"fresh22\\r\"], [\"sleep\", 0.2]]}";
    auto r = runOnPty(script, {cliProgram(), "set", "password"}, work.path());
    const std::string& screen = r["screen"];
    EXPECT_EQ(r["missing"], "") << screen;
    EXPECT_EQ(r["status"], "0") << screen;
    EXPECT_EQ(screen.find("for node :"), std::string::npos) << screen;
    // The new password is the node's from now on.
    ZqvcResult old = zqvc({"q", "session"});
    EXPECT_NE(old.status, 0) << old.out;
}
