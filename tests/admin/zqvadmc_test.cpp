// zqvadmc as a process against the loopback server: command-line errors and
// their exit codes, the sign-on with the login prompts on a pseudo-terminal,
// the interrupt, the AdmCmd verbs the server receives (its journal), macro
// files, redirection files and paging on a 24-row terminal. The formatting
// of answers is checked in detail by the response tests over canned streams.
#include "tests/support/clitest.h"
#include "tests/support/loopserver.h"
#include "tests/support/progrun.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the built zqvadmc as a child process and judges it from outside, by its exit status, its
// output and the journal of the loopback server. The fixture lays out an installation in a
// temporary directory and points the program at it through environment variables. A test that
// needs a server calls startServer before it runs the program, because that call rewrites the
// system options with the server's port. Piped and batch cases go through run(), while prompts,
// signals and paging go through runOnPty with a JSON script of steps.
std::string adminProgram() { return std::string(ZQ_BINARY_DIR) + "/admin/zqvadmc"; }

using Proc = ZqtProgramResult;

// GoogleTest makes a new fixture object for each test, so the directory, the server and its
// journal are not carried from one test to the next. Within a test they are shared by all its
// runs.
class Zqvadmc : public ::testing::Test {
protected:
    TempDir dir;
    std::string install, userOpt;
    LoopbackServer server;

    void SetUp() override
    {
        // The skip returns from SetUp and the test body is not run, so a build without the client
        // reports skipped tests and not failed ones.
        if (access(adminProgram().c_str(), X_OK) != 0) GTEST_SKIP() << "zqvadmc is not built";
        install = dir.file("oryx");
        ASSERT_EQ(mkdir(install.c_str(), 0755), 0);
        ASSERT_EQ(symlink(zqtBuiltRepository().c_str(), (install + "/zqcameng.txt").c_str()), 0);
        userOpt = install + "/zqv.opt";
        zqtWriteFile(userOpt, "* user options\n");
        writeSystemOptions(zqtFreeClientPort());   // nobody listens there unless a server starts
    }
    // Writes the whole file, so a test that adds lines to zqv.sys must do it after startServer, or
    // they are lost.
    void writeSystemOptions(int p) { zqtWriteFile(install + "/zqv.sys", zqtServerStanza("local", p)); }
    // The loopback server with one administrator, on a port TCPPORT takes.
    void startServer(const std::string& extra = "")
    {
        // The extra text follows the administrator's section, so it has to bring section headers
        // of its own.
        ASSERT_TRUE(server.startOnClientPort("[admin ADMIN]\npassword = secret\n" + extra)) << server.error();
        writeSystemOptions(server.port());
    }
    std::string journal() { return server.journal(); }
    std::string envJson()
    {
        // The same four variables as in run(), so a change belongs in both places. The paths go
        // into the JSON unescaped and must therefore hold no quote or backslash.
        return "{\"ZQV_DIR\": \"" + install + "\", \"ZQV_CONFIG\": \"" + userOpt + "\", \"ZQV_LOG\": \"" +
               dir.path() + "\", \"TERM\": \"xterm\"}";
    }
    // Runs zqvadmc with args; standard input is the text given, or empty.
    Proc run(const std::vector<std::string>& args, const std::string& input = "")
    {
        // Written anew for each run, so a test can call run() repeatedly. Because input is a file,
        // the program sees no terminal and reaches the end of input after the last line.
        zqtWriteFile(dir.file("stdin"), input);
        ZqtProgram p;
        p.path = adminProgram();
        p.args = args;
        p.env = {"ZQV_DIR=" + install, "ZQV_CONFIG=" + userOpt, "ZQV_LOG=" + dir.path(), "TERM=xterm"};
        p.in = dir.file("stdin");
        p.out = dir.file("stdout");
        p.err = dir.file("stderr");
        // The result's out and err are the captured texts, while the out and err of ZqtProgram are
        // the names of the files that receive them.
        return zqtWaitProgram(zqtStartProgram(p), 40, p.out, p.err);
    }
};

TEST_F(Zqvadmc, CommandLineErrorsGiveTheirExitCodes)
{
    // Each half is below the 1000 characters an argument may have, but "define" and both halves
    // with their blanks make 1608, so the refusal concerns the whole command.
    std::string half(800, 'y');
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* msg;
    } cases[] = {
        {{"query", "status"}, 11, "QEL8019E"},
        {{"-id=admin", "query", "status"}, 11, "QEL8019E"},
        {{"-consolemode", "-id=a", "-pa=b", "query"}, 10, "QEL8018E"},
        {{"-mountmode", "-id=a", "-pa=b", "query"}, 10, "QEL8036E"},
        {{"-" + std::string(1000, 'x')}, 8, "QEL8016E"},
        {{"-displaymode=foo"}, 9, "QEL8017E"},
        {{"/notakeyword"}, 9, "QEL8017E"},
        {{"-id=a", "-pa=b", "define", half, half}, 8, "QEL8028E"},
    };
    for (const auto& c : cases) {
        Proc p = run(c.args);
        EXPECT_EQ(p.status, c.status) << c.args[0] << "\n" << p.out << p.err;
        // The messages are looked for on standard output; standard error serves only the failure
        // text.
        EXPECT_NE(p.out.find(c.msg), std::string::npos) << c.args[0] << "\n" << p.out;
        EXPECT_NE(p.out.find("QEL8002I"), std::string::npos) << "the exit message";
    }
    // An argument of exactly 1000 characters is taken (the sign-on then fails).
    Proc ok = run({"-id=a", "-pa=b", std::string(1000, 'q')});
    // The two checks belong together: the first shows that the length was accepted, the second
    // that the program went on as far as the sign-on, which finds no server.
    EXPECT_EQ(ok.out.find("QEL8016E"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("QEL8023E"), std::string::npos) << ok.out;
}

TEST_F(Zqvadmc, BatchCommandGoesOutAsAdmCmdWithCommitAndNoConfirmation)
{
    startServer("[answer]\npattern = QUERY STATUS\ntext = Server is ready for work.\nend = 0\n");
    Proc p = run({"-id=admin", "-pa=secret", "query", "status"});
    EXPECT_NE(journal().find("sign-on admin ADMIN"), std::string::npos) << journal();
    EXPECT_NE(journal().find("IN 24 Ping"), std::string::npos);
    // 10 + 12 bytes, code 240, text at offset 0 length 12, commit 1, confirm 0.
    EXPECT_NE(journal().find("IN 240 AdmCmd 22 0016f0a50000000c0100"), std::string::npos) << journal();
    EXPECT_NE(p.out.find("Server is ready for work."), std::string::npos) << p.out;
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_EQ(p.out.find("secret"), std::string::npos);

    // A command the server does not know ends with the server's code.
    Proc q = run({"-id=admin", "-pa=secret", "frobnicate"});
    // The configured pattern does not match this text, so the reply is the server's own. The test
    // asks only for a code other than zero.
    EXPECT_NE(q.out.find("Command not known"), std::string::npos) << q.out;
    EXPECT_NE(q.status, 0);
}

TEST_F(Zqvadmc, LoginPromptsOnATerminal)
{
    startServer();
    // Each expect waits for its prompt before the next send, so the typing cannot run ahead of the
    // program. The doubled backslash leaves \r for the JSON reader, which turns it into the
    // carriage return of the Enter key.
    std::string script = "{\"timeout\": 30, \"env\": " + envJson() +
                         ", \"steps\": [[\"expect\", \"identifier:\"], [\"send\", \"admin\\r\"],"
                         " [\"expect\", \"password:\"], [\"send\", \"secret\\r\"], [\"expect\", \"zqvadmc>\"],"
                         " [\"send\", \"quit\\r\"], [\"sleep\", 1]]}";
    auto r = runOnPty(script, {adminProgram()}, dir.path());
    EXPECT_EQ(r["status"], "0") << r["screen"];
    EXPECT_EQ(r["screen"].find("secret"), std::string::npos) << "the password is not echoed";
    EXPECT_NE(r["screen"].find("QEL8002I"), std::string::npos) << r["screen"];
    // Reading the password without echo changes the terminal's settings; equal values at start and
    // end show that they were put back.
    EXPECT_EQ(r["stty.start"], r["stty.end"]);
    EXPECT_NE(journal().find("sign-on admin ADMIN"), std::string::npos) << "the typed name, upper-cased";
}

TEST_F(Zqvadmc, InterruptAtAPromptEndsWithItsMessage)
{
    // The handler only sets a flag; the read it breaks returns and the
    // program ends from its own code with the exit code reached so far.
    startServer();
    std::string script = "{\"timeout\": 30, \"env\": " + envJson() +
                         ", \"steps\": [[\"expect\", \"identifier:\"], [\"signal\", \"INT\"], [\"sleep\", 1]]}";
    auto r = runOnPty(script, {adminProgram()}, dir.path());
    // No command has run yet, so the exit code reached so far is 0. A program killed by the signal
    // would not end with its own messages.
    EXPECT_EQ(r["status"], "0") << r["screen"];
    EXPECT_NE(r["screen"].find("QEL8035I"), std::string::npos) << r["screen"];
    EXPECT_NE(r["screen"].find("QEL8002I"), std::string::npos);
    // The terminal has to be restored on the interrupted path as well as after a normal quit.
    EXPECT_EQ(r["stty.start"], r["stty.end"]);
}

TEST_F(Zqvadmc, PasswordOfTheCommandLineLeavesTheArgumentList)
{
    startServer();
    // The argument list is sampled at the command prompt, when the sign-on is over and the program
    // is still running.
    std::string script = "{\"timeout\": 30, \"env\": " + envJson() +
                         ", \"steps\": [[\"expect\", \"zqvadmc>\"], [\"cmdline\", \"running\"],"
                         " [\"send\", \"quit\\r\"], [\"sleep\", 1]]}";
    auto r = runOnPty(script, {adminProgram(), "-id=admin", "-pa=secret"}, dir.path());
    EXPECT_EQ(r["status"], "0") << r["screen"];
    // Without this check an empty sample would satisfy both searches below.
    ASSERT_FALSE(r["cmdline.running"].empty()) << r["screen"];
    EXPECT_EQ(r["cmdline.running"].find("secret"), std::string::npos) << r["cmdline.running"];
    EXPECT_EQ(r["cmdline.running"].find("SECRET"), std::string::npos);
}

// The command texts the server received, in order, from its journal.
std::vector<std::string> commandsIn(const std::string& journal)
{
    std::vector<std::string> out;
    const std::string mark = "ADMIN command \"";
    // For a journal entry such as ADMIN command "delete thing" commit 1 confirm 1, the loop takes
    // delete thing.
    for (size_t at = journal.find(mark); at != std::string::npos; at = journal.find(mark, at + 1)) {
        size_t from = at + mark.size();
        // A quote inside a command is journalled as \x22, so the first plain quote followed by
        // commit closes the text. If none follows, substr shortens the count and the rest of the
        // journal is taken.
        out.push_back(journal.substr(from, journal.find("\" commit", from) - from));
    }
    return out;
}

// Every command is answered "Done." with code 0, FROBNICATE with code 3.
const char* kAnswers = "[answer]\npattern = FROBNICATE*\ntext = Refused.\nend = 3\n"
                       "[answer]\npattern = *\ntext = Done.\nend = 0\n";

TEST_F(Zqvadmc, MacroSendsItsSubstitutedJoinedTextsAndCommitsAtItsEnd)
{
    startServer(kAnswers);
    // The first line has its command right behind a comment, and its %1 becomes alpha; inside
    // single quotes %1 stays. A hyphen at the end joins the next line: the blank before it and the
    // three that open the next line make the four blanks expected below, and the two quoted parts
    // become one.
    zqtWriteFile(dir.file("m.mac"), "/* the nodes */query node %1\n"
                                    "query filespace '%1' /* dropped */\n"
                                    "define script -\n"
                                    "   \"part one\"-\n"
                                    "   \" part two\"\n");
    Proc p = run({"-id=admin", "-pa=secret", "macro", dir.file("m.mac"), "alpha"});
    EXPECT_EQ(p.status, 0) << p.out << journal();
    // The journal shows a quote as \x22; the client drops trailing blanks.
    std::vector<std::string> want = {"query node alpha", "query filespace '%1'",
                                     "define script    \\x22part one part two\\x22", "COMMIT", "COMMIT"};
    // Comparing whole lists also catches an extra, missing or reordered command.
    EXPECT_EQ(commandsIn(journal()), want) << journal();
    // The macro's three commands are each answered "Done."; the count is a lower bound because the
    // COMMIT texts meet the * pattern too.
    EXPECT_GE(zqtCount(p.out, "Done."), 3u) << p.out;
}

TEST_F(Zqvadmc, FailingMacroCommandRollsBackAndAbandonsEveryMacro)
{
    startServer(kAnswers);
    // The failure stands in the middle of the inner file, with one command after it here and
    // another after the macro call in the outer file. Neither of those two may reach the server.
    zqtWriteFile(dir.file("inner.mac"), "query node\nfrobnicate now\nquery session\n");
    zqtWriteFile(dir.file("outer.mac"), "macro " + dir.file("inner.mac") + "\nquery filespace\n");
    Proc p = run({"-id=admin", "-pa=secret", "macro", dir.file("outer.mac")});
    // ROLLBACK takes the place of COMMIT and is the last text sent.
    std::vector<std::string> want = {"query node", "frobnicate now", "ROLLBACK"};
    EXPECT_EQ(commandsIn(journal()), want) << journal();
    EXPECT_NE(p.out.find("QEL8029I"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("Refused."), std::string::npos) << p.out;
    // The code 3 comes from frobnicate and outlasts the ROLLBACK, which the server answers with 0.
    EXPECT_EQ(p.status, 3) << p.out;
}

TEST_F(Zqvadmc, RedirectionWritesAndAppendsTheAnswerToFiles)
{
    startServer("[answer]\npattern = QUERY STATUS\ntext = Server is ready for work.\nend = 0\n");
    std::string out = dir.file("answer.txt");
    // Four queries in a row: create the file, append to it, create a second file, then answer on
    // the screen. The two answers expected in the first file show that the append kept what was
    // there.
    Proc p = run({"-id=admin", "-pa=secret"},
                 "query status > " + out + "\nquery status >> " + out + "\nquery status > " + out +
                     ".2\nquery status\nquit\n");
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_EQ(zqtCount(zqtReadFile(out), "Server is ready for work."), 2u) << zqtReadFile(out);
    EXPECT_EQ(zqtCount(zqtReadFile(out + ".2"), "Server is ready for work."), 1u);
    EXPECT_EQ(zqtCount(p.out, "Server is ready for work."), 1u) << "only the last answer on the screen\n" << p.out;
    // All four arrive as the bare command, whatever redirection followed them.
    std::vector<std::string> want(4, "query status");
    EXPECT_EQ(commandsIn(journal()), want) << "the redirection is not sent";
}

TEST_F(Zqvadmc, LongAnswerPagesOnA24RowTerminalAndCanBeCancelled)
{
    std::string answer = "[answer]\npattern = QUERY LONG\ntable = Lines\ncolumn = 20 0 Line\n";
    // Two pages show 18 and 22 rows, 40 in all, so 70 rows leave 30 for the cancel to suppress.
    for (int i = 1; i <= 70; ++i) answer += "row = s:answer line " + std::to_string(i) + "\n";
    answer += "end = 0\n";
    startServer(answer);
    std::string script = "{\"timeout\": 40, \"rows\": 24, \"env\": " + envJson() +
                         ", \"steps\": [[\"expect\", \"zqvadmc>\"], [\"send\", \"query long\\r\"],"
                         " [\"expect\", \"More...\"], [\"send\", \"\\r\"], [\"expect\", \"answer line 40\"],"
                         " [\"expect\", \"More...\"], [\"send\", \"c\\r\"], [\"expect\", \"not shown\"],"
                         " [\"expect\", \"zqvadmc>\"], [\"send\", \"quit\\r\"], [\"sleep\", 1]]}";
    auto r = runOnPty(script, {adminProgram(), "-id=admin", "-pa=secret"}, dir.path());
    // The script's own result comes first: a step that was not met is named in the missing entry.
    EXPECT_EQ(r["ok"], "True") << r["missing"] << "\n" << r["screen"];
    EXPECT_EQ(r["status"], "0") << r["screen"];
    const std::string& screen = r["screen"];
    // A page is the screen less its last row: title, blank, heading and rule
    // with 18 rows, then 22 rows after the answer; nothing after the cancel.
    size_t firstPrompt = screen.find("More...");
    ASSERT_NE(firstPrompt, std::string::npos);
    // A text that is not found gives npos, the largest value, so this comparison also fails when
    // the row never appeared.
    EXPECT_LT(screen.find("answer line 18 "), firstPrompt) << screen;
    EXPECT_GT(screen.find("answer line 19 "), firstPrompt) << screen;
    // Starting one character further on keeps the first prompt from being found again.
    size_t secondPrompt = screen.find("More...", firstPrompt + 1);
    EXPECT_LT(screen.find("answer line 40 "), secondPrompt) << screen;
    EXPECT_EQ(screen.find("answer line 41 "), std::string::npos) << screen;
    EXPECT_EQ(r["stty.start"], r["stty.end"]);
}

}   // namespace

TEST_F(Zqvadmc, ConfirmationIsAskedOnlyOfATerminal)
{
    // The specific pattern precedes the catch-all, which answers the line "n" when it arrives as a
    // command.
    startServer("[answer]\npattern = DELETE THING\nconfirm = yes\ntext = Thing deleted.\nend = 0\n"
                "[answer]\npattern = *\ntext = Done.\nend = 0\n");
    // With confirm 1 the server is to ask before it acts, with confirm 0 it acts at once. An
    // accepted question therefore leaves both entries in the journal, a declined one only the
    // first, and NOCONFIRM only the second.
    const std::string asked = "ADMIN command \"delete thing\" commit 1 confirm 1";
    const std::string run0 = "ADMIN command \"delete thing\" commit 1 confirm 0";
    struct Case {
        const char*              what;
        std::vector<std::string> args;
        bool                     deleted;
    } cases[] = {
        // Lines from a file are commands: none answers the question, so it is no.
        {"input not a terminal", {"-id=admin", "-pa=secret"}, false},
        {"input not a terminal, NOCONFIRM", {"-id=admin", "-pa=secret", "-noconfirm"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One server serves every run of this test and its journal keeps growing, so each run is
        // judged only by what was added after this point.
        size_t before = journal().size();
        Proc p = run(c.args, "delete thing\nn\n");
        std::string j = journal().substr(before);
        // A deletion that was declined is not an error and still ends with 0.
        EXPECT_EQ(p.status, 0) << p.out;
        EXPECT_EQ(p.out.find("Thing deleted.") != std::string::npos, c.deleted) << p.out;
        EXPECT_EQ(j.find(run0) != std::string::npos, c.deleted) << j;
        EXPECT_EQ(j.find(asked) != std::string::npos, !c.deleted) << j;
        // The next line is a command of its own, not an answer.
        EXPECT_NE(j.find("ADMIN command \"n\""), std::string::npos) << j;
    }
    // At a terminal the answer decides.
    for (const char* answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        size_t before = journal().size();
        std::string script = "{\"timeout\": 30, \"env\": " + envJson() +
                             ", \"steps\": [[\"expect\", \"zqvadmc>\"], [\"send\", \"delete thing\\r\"],"
                             " [\"expect\", \"(Yes (Y)/No (N))\"], [\"send\", \"" + std::string(answer) + "\\r\"],"
                             " [\"expect\", \"zqvadmc>\", 2], [\"send\", \"quit\\r\"], [\"sleep\", 1]]}";
        auto r = runOnPty(script, {adminProgram(), "-id=admin", "-pa=secret"}, dir.path());
        EXPECT_EQ(r["status"], "0") << r["screen"];
        std::string j = journal().substr(before);
        EXPECT_NE(j.find(asked), std::string::npos) << j;
        // Only the answer y makes the client send the command a second time, now with confirm 0.
        EXPECT_EQ(j.find(run0) != std::string::npos, answer[0] == 'y') << j;
        EXPECT_EQ(r["screen"].find("Thing deleted.") != std::string::npos, answer[0] == 'y') << r["screen"];
    }
}

TEST_F(Zqvadmc, IdentifierOfTheCommandLineWinsOverTheOptionsFiles)
{
    startServer("[node ALPHA]\npassword = other\n[answer]\npattern = *\ntext = Done.\nend = 0\n");
    // This has to follow startServer, which writes the file afresh. ALPHA is a real node on the
    // server with a different password, so the options file offers a name that competes with the
    // one on the command line.
    zqtWriteFile(install + "/zqv.sys", zqtReadFile(install + "/zqv.sys") + "  NODENAME ALPHA\n");
    Proc p = run({"-id=admin", "-pa=secret", "query", "status"});
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_NE(journal().find("sign-on admin ADMIN"), std::string::npos) << journal();
    EXPECT_NE(p.out.find("Done."), std::string::npos) << p.out;
}
