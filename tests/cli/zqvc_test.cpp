// zqvc as a process: start-up failures with their messages and statuses,
// commands read from standard input, macro nesting, ending on SIGTERM, and
// passwords kept out of the argument list and the trace.
#include "tests/support/clitest.h"
#include "tests/support/loopserver.h"
#include "tests/support/progrun.h"

#include <chrono>
#include <csignal>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using Proc = ZqtProgramResult;

// Runs the program with an installation folder of its own and no server behind it. Output goes to
// the same two files each time, so a run has to be finished before the next one starts.
class Zqvc : public ::testing::Test {
protected:
    TempDir dir;
    std::string install, userOpt;
    void SetUp() override
    {
        install = dir.file("oryx");
        ASSERT_EQ(mkdir(install.c_str(), 0755), 0);
        // The message repository is linked into the installation folder; StartUpFailures shows
        // that a folder without it ends the program with status 11.
        ASSERT_EQ(symlink(zqtBuiltRepository().c_str(), (install + "/zqcameng.txt").c_str()), 0);
        // Nobody listens on the port: sign-on attempts fail at once.
        zqtWriteFile(install + "/zqv.sys", zqtServerStanza("local", zqtFreeClientPort()));
        userOpt = install + "/zqv.opt";
        zqtWriteFile(userOpt, "* user options\n");
    }
    // zqvDir replaces the installation folder alone; the user options file and the log folder stay
    // those of the fixture.
    std::vector<std::string> env(const std::string& zqvDir = "") const
    {
        return { "ZQV_DIR=" + (zqvDir.empty() ? install : zqvDir), "ZQV_CONFIG=" + userOpt,
                 "ZQV_LOG=" + dir.path(), "TERM=xterm" };
    }
    // Starts the program; its standard input from the file (or /dev/null).
    pid_t start(const std::vector<std::string>& args, const std::string& stdinFile,
                const std::vector<std::string>& environment)
    {
        ZqtProgram p;
        p.path = cliProgram();
        p.args = args;
        p.env = environment;
        if (!stdinFile.empty()) p.in = stdinFile;
        p.out = dir.file("stdout");
        p.err = dir.file("stderr");
        return zqtStartProgram(p);
    }
    // Waits at most `seconds`; a program that does not end is killed (status -99).
    Proc finish(pid_t pid, double seconds = 20)
    {
        return zqtWaitProgram(pid, seconds, dir.file("stdout"), dir.file("stderr"));
    }
    // One complete run. Empty input means that no input file is written and the program's standard
    // input stays at its default.
    Proc run(const std::vector<std::string>& args, const std::string& input = "",
             const std::string& zqvDir = "")
    {
        std::string in;
        if (!input.empty()) {
            in = dir.file("input");
            zqtWriteFile(in, input);
        }
        return finish(start(args, in, env(zqvDir)));
    }
};

// Counts matches that do not overlap. The text looked for must not be empty: the position would
// then never move on and the loop would not end.
int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) n++;
    return n;
}

}  // namespace

TEST_F(Zqvc, StartUpFailures)
{
    TempDir empty;
    Proc noRepository = run({ "quit" }, "", empty.path());
    EXPECT_EQ(noRepository.status, 11) << noRepository.err;

    Proc noOptFile = run({ "-optfile=" + dir.file("missing.opt"), "quit" });
    EXPECT_EQ(noOptFile.status, 255);
    // Exact counts, because each of the two messages must appear once and not be repeated on the
    // way out; the warning of the terminal's fallback must not appear at all.
    EXPECT_EQ(count(noOptFile.err, "QEL1838E"), 1) << noOptFile.err;
    EXPECT_EQ(count(noOptFile.err, "QEL1591E"), 1) << noOptFile.err;   // unattended: no fallback
    EXPECT_EQ(count(noOptFile.err, "QEL1841W"), 0) << noOptFile.err;

    zqtWriteFile(userOpt, "BOGUSOPTION yes\n");
    Proc badDefault = run({ "quit" });
    EXPECT_EQ(badDefault.status, 255);
    EXPECT_NE(badDefault.err.find("QEL1036E"), std::string::npos) << badDefault.err;
    EXPECT_NE(badDefault.err.find("BOGUSOPTION"), std::string::npos) << badDefault.err;
    // Puts the valid options file back, since every run below reads it and would otherwise fail on
    // BOGUSOPTION first.
    zqtWriteFile(userOpt, "* user options\n");

    // A process hands back only the low 8 bits of its status, so 400 arrives as 400 - 256 = 144.
    struct { std::vector<std::string> args; int status; const char* id; } refused[] = {
        { { "foo" }, 255, "QEL1820E" },            // an operand of the default command LOOP
        { { "i", "-bogus" }, 400 & 0xFF, "QEL1107E" },
        { { "sel", "\"x" }, 1, "QEL1125E" },       // found by the pre-scan
        { { "res", "-latest", "-pick", "a" }, 1, "QEL1117E" },
    };
    for (auto& c : refused) {
        Proc p = run(c.args);
        EXPECT_EQ(p.status, c.status) << c.args[0] << p.out << p.err;
        // Both streams are joined because the table does not say which of them a message goes to.
        EXPECT_NE((p.out + p.err).find(c.id), std::string::npos) << c.args[0] << p.out << p.err;
    }
    Proc ok = run({ "quit" });
    EXPECT_EQ(ok.status, 0);
    EXPECT_NE(ok.out.find("Backup-archive command-line client"), std::string::npos);
}

TEST_F(Zqvc, MissingOptFileAtATerminalFallsBack)
{
    // The harness script is JSON inside a C++ string: \\r reaches the harness as \r, the Enter
    // key. No command is given to the program, so it has to come up to its prompt before quit is
    // typed.
    std::string script = "{\"timeout\": 20, \"env\": {\"ZQV_DIR\": \"" + install + "\", \"ZQV_CONFIG\": \"" +
                         userOpt + "\", \"ZQV_LOG\": \"" + dir.path() +
                         "\", \"TERM\": \"xterm\"}, \"steps\": [[\"expect\", \"zqvc>\"], [\"send\", \"quit\\r\"]]}";
    auto r = runOnPty(script, { cliProgram(), "-optfile=" + dir.file("missing.opt") }, dir.path());
    EXPECT_EQ(r["status"], "0") << r["screen"];
    EXPECT_NE(r["screen"].find("QEL1838E"), std::string::npos);
    EXPECT_NE(r["screen"].find("QEL1841W"), std::string::npos);
    // The terminal's settings must be the same after the program as before it.
    EXPECT_EQ(r["stty.start"], r["stty.end"]);
}

TEST_F(Zqvc, CommandsFromStandardInputRunInTurn)
{
    // schedule stands last, so its message proves that neither the blank lines nor the commands
    // before it ended the loop.
    Proc p = run({}, "cancel restore\n\n   \nfoo\nschedule\n");
    EXPECT_EQ(p.status, 0);   // end of input in loop mode
    EXPECT_EQ(count(p.err, "QEL1817E"), 1) << p.err;   // SCHEDULE without a generated password
    EXPECT_EQ(count(p.out, "QEL1141E"), 1) << p.out;
    EXPECT_EQ(count(p.out, "QEL1116I"), 0);   // not shown when input is redirected
    EXPECT_EQ(count(p.out, "zqvc>"), 0);

    // The same command stands before and after quit; a single message shows that the second was
    // not run.
    Proc q = run({ "loop" }, "schedule\nquit\nschedule\n");
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(count(q.err, "QEL1817E"), 1) << q.err;
}

TEST_F(Zqvc, MacrosNestToTen)
{
    // m1 .. m10 each open the next and then run one command; the eleventh
    // is refused and the enclosing files go on.
    for (int i = 1; i <= 11; i++)
        zqtWriteFile(dir.file("m" + std::to_string(i)),
                     "macro " + dir.file("m" + std::to_string(i + 1)) + "\nschedule\n");
    // m1 to m10 are opened, and the macro line in m10 is refused, which gives one QEL1145E. Each
    // of the ten then still runs its schedule line, which gives ten QEL1817E. m11 was written as
    // well, so the refusal is due to the depth and not to a file that cannot be found.
    Proc p = run({ "macro", dir.file("m1") });
    EXPECT_EQ(p.status, 0) << p.err;   // the end of the macro file is the last pass
    EXPECT_EQ(count(p.err, "QEL1145E"), 1) << p.err;
    EXPECT_EQ(count(p.err, "QEL1817E"), 10) << p.err;

    Proc missing = run({ "macro", dir.file("none") });
    EXPECT_EQ(missing.status, 255);
    EXPECT_NE(missing.out.find("QEL1146E"), std::string::npos);
}

TEST_F(Zqvc, SigtermDuringALongCommandEndsCleanly)
{
    // 40000 commands, so that the macro is still at work when the signal comes.
    std::string big;
    for (int i = 0; i < 20000; i++) big += "schedule\nfoo\n";
    zqtWriteFile(dir.file("long"), big);
    // The fixed seed gives the same row of delays, 0 to 2999 microseconds, in every run of the
    // test.
    std::mt19937 rnd(12345);
    int ended = 0;
    for (int round = 0; round < 100; round++) {
        unlink(dir.file("stderr").c_str());   // nothing of the last round may be read as this one's
        pid_t pid = start({ "macro", dir.file("long") }, "", env());
        // Wait until the macro runs, then strike at a random moment.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The first schedule message shows that the macro has begun; the ten-second limit keeps a
        // program that writes nothing from blocking the test.
        while (zqtReadFile(dir.file("stderr")).find("QEL1817E") == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::microseconds(rnd() % 3000));
        kill(pid, SIGTERM);
        Proc p = finish(pid, 10);
        ASSERT_NE(p.status, -99) << "round " << round << ": the program hung";
        EXPECT_EQ(p.status, 255) << "round " << round;
        // The message tells an orderly end from a plain kill by the signal, which would print
        // nothing.
        EXPECT_NE(p.err.find("QEL1159W"), std::string::npos) << "round " << round;
        ended++;
    }
    EXPECT_EQ(ended, 100);
}

TEST_F(Zqvc, PasswordsStayOutOfTheArgumentListAndTheTrace)
{
    std::string trace = dir.file("trace.out");
    // Passwords come in by three roads: as an argument, typed at the prompt, and from a macro
    // file. The cmdline step stores the process's argument list under the name prompt, read below
    // as cmdline.prompt.
    std::string script = "{\"timeout\": 20, \"env\": {\"ZQV_DIR\": \"" + install + "\", \"ZQV_CONFIG\": \"" +
                         userOpt + "\", \"ZQV_LOG\": \"" + dir.path() +
                         "\", \"TERM\": \"xterm\"}, \"steps\": [[\"expect\", \"zqvc>\"], [\"cmdline\", \"prompt\"],"
                         " [\"send\", \"set password oldSecret7 newSecret8\\r\"], [\"expect\", \"zqvc>\"],"
                         " [\"send\", \"macro " + dir.file("m") + "\\r\"], [\"expect\", \"zqvc>\"],"
                         " [\"send\", \"quit\\r\"]]}";
    zqtWriteFile(dir.file("m"), "set password macroOld1 macroNew2\n");
    auto r = runOnPty(script, { cliProgram(), "loop", "-password=argSecret9", "-traceflags=all",
                                "-tracefile=" + trace },
                      dir.path());
    EXPECT_EQ(r["status"], "0") << r["screen"];
    const std::string& cmdline = r["cmdline.prompt"];
    // The option's name must still be there, or an argument list that was not captured would pass
    // the next check.
    EXPECT_NE(cmdline.find("-password="), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("argSecret9"), std::string::npos) << cmdline;
    std::string traced = zqtReadFile(trace);
    // An empty trace would pass every search below without proving anything.
    EXPECT_FALSE(traced.empty());
    // The search is case-sensitive, so each password is also looked for in capitals.
    for (const char* secret : { "argSecret9", "ARGSECRET9", "oldSecret7", "OLDSECRET7", "newSecret8",
                                "NEWSECRET8", "macroOld1", "MACROOLD1", "macroNew2", "MACRONEW2" })
        EXPECT_EQ(traced.find(secret), std::string::npos) << secret;
    // The macro line is echoed with its passwords masked.
    EXPECT_EQ(r["screen"].find("macroOld1"), std::string::npos) << r["screen"];
    EXPECT_NE(r["screen"].find("set password **** ****"), std::string::npos) << r["screen"];
    EXPECT_NE(traced.find("****"), std::string::npos);
}

TEST_F(Zqvc, EscapeLineAsksToLeaveTheLoop)
{
    std::string script = "{\"timeout\": 20, \"env\": {\"ZQV_DIR\": \"" + install + "\", \"ZQV_CONFIG\": \"" +
                         userOpt + "\", \"ZQV_LOG\": \"" + dir.path() +
                         "\", \"TERM\": \"xterm\"}, \"steps\": [[\"expect\", \"zqvc>\"], [\"send\", \"\\u001b\"],"
                         " [\"expect\", \"Leave it?\"], [\"send\", \"n\\r\"], [\"expect\", \"zqvc>\"],"
                         " [\"send\", \"\\u001b\"], [\"expect\", \"Leave it?\"], [\"send\", \"y\\r\"]]}";
    auto r = runOnPty(script, { cliProgram() }, dir.path());
    EXPECT_EQ(r["ok"], "True") << r["screen"];
    EXPECT_EQ(r["status"], "0") << r["screen"];
    EXPECT_EQ(r["stty.start"], r["stty.end"]);
}

TEST_F(Zqvc, SignalAtThePromptRestoresTheTerminal)
{
    for (const char* sig : { "TERM", "HUP" }) {
        // "hal" is typed without Enter, so the signal arrives in the middle of an input line; the
        // pause before it gives the program time to read the letters.
        std::string script = "{\"timeout\": 20, \"env\": {\"ZQV_DIR\": \"" + install + "\", \"ZQV_CONFIG\": \"" +
                             userOpt + "\", \"ZQV_LOG\": \"" + dir.path() +
                             "\", \"TERM\": \"xterm\"}, \"steps\": [[\"expect\", \"zqvc>\"], [\"send\", \"hal\"],"
                             " [\"sleep\", 0.2], [\"signal\", \"" + sig + "\"], [\"sleep\", 0.3]]}";
        auto r = runOnPty(script, { cliProgram() }, dir.path());
        EXPECT_EQ(r["status"], "255") << sig << r["screen"];
        EXPECT_NE(r["screen"].find("QEL1159W"), std::string::npos) << sig << r["screen"];
        // A program stopped while editing a line must still put the terminal's settings back, for
        // either signal.
        EXPECT_EQ(r["stty.start"], r["stty.end"]) << sig;
    }
}
