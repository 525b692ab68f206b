// The line editor and the password read on a real pseudo-terminal. The
// test program runs itself on the terminal in a driver mode (the variable
// ZQT_CLI_DRIVER), which edits lines or reads a password and writes what
// it got to a results file.
#include "console/cleditor.h"
#include "cli/cllogin.h"
#include "console/clplatform.h"
#include "runtime/coreinit.h"
#include "tests/support/clitest.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

volatile sig_atomic_t sawSigint = 0;
void onSigint(int) { sawSigint = 1; }

// Driver: "edit N" edits N lines after the prompt "> " and then lists the
// history; "password SIZE" reads one password.
int runDriver(const char* mode, const char* results)
{
    zqCoreInit();
    std::ofstream out(results);
    if (std::strncmp(mode, "edit", 4) == 0) {
        int n = std::atoi(mode + 5);
        std::signal(SIGHUP, SIG_IGN);   // a hang-up is seen as the end of input
        EditorObj* ed = nullptr;
        if (StartEditor(&ed, 0) != 0) return 2;
        for (int i = 0; i < n; i++) {
            std::fputs("> ", stdout);
            std::fflush(stdout);
            char buf[128];
            char* got = Edit(ed, buf, sizeof buf, 2);
            if (!got) { out << "line NULL\n"; break; }
            out << "line " << zqtHexOf(got) << "\n";
            out.flush();
        }
        for (int i = 0; i < ed->lines; i++) out << "history " << zqtHexOf(edHistoryLine(ed, i)) << "\n";
        EndEditor(ed);
    } else if (std::strcmp(mode, "dopassword") == 0 || std::strcmp(mode, "newpassword") == 0) {
        nlinit(zqtBuiltRepository().c_str(), 10, nullptr);
        std::signal(SIGHUP, SIG_IGN);
        char buf[65];
        int rc = mode[0] == 'd' ? DoPassword("NODE1", buf, sizeof buf) : GetNewPassword(buf, sizeof buf, 11345);
        out << "rc " << rc << "\npassword " << zqtHexOf(rc == 0 ? buf : "") << "\n";
    } else {
        std::signal(SIGINT, onSigint);
        int size = std::atoi(mode + 9);
        std::fputs("Password: ", stdout);
        std::fflush(stdout);
        char buf[256];
        int rc = clUtReadPassword(buf, size);
        out << "rc " << rc << "\npassword " << zqtHexOf(buf) << "\nsigint " << (int)sawSigint << "\n";
    }
    out.close();
    return 0;
}

// Runs before main: the driver never reaches the tests.
struct DriverMode {
    DriverMode()
    {
        const char* mode = std::getenv("ZQT_CLI_DRIVER");
        const char* results = std::getenv("ZQT_CLI_RESULTS");
        if (mode && results) _exit(runDriver(mode, results));
    }
} driverMode;

std::string selfPath()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? (size_t)n : 0);
}

struct PtyRun {
    std::map<std::string, std::string> pty;
    std::vector<std::string> lines, history;
    std::map<std::string, std::string> values;
};

class EditorPty : public ::testing::Test {
protected:
    TempDir dir;
    // Types the keys (each element one write, with a pause after it) at
    // the driver in the given mode on a terminal of the given width.
    PtyRun run(const std::string& mode, const std::vector<std::string>& keys, int cols = 80,
            const std::string& term = "xterm", const std::string& extraSteps = "")
    {
        std::string steps = "[\"stty\", \"before\"], [\"expect\", \"" +
                            std::string(mode.rfind("edit", 0) == 0 ? "> " : mode.rfind("password", 0) == 0 ? "Password: " : "password") + "\"]";
        for (const std::string& k : keys) steps += ", [\"send\", " + jsonText(k) + "], [\"sleep\", 0.05]";
        steps += extraSteps;
        std::string script = "{\"rows\": 24, \"cols\": " + std::to_string(cols) +
                             ", \"timeout\": 20, \"env\": {\"TERM\": \"" + term +
                             "\", \"ZQT_CLI_DRIVER\": \"" + mode + "\", \"ZQT_CLI_RESULTS\": \"" +
                             dir.file("results") + "\"}, \"steps\": [" + steps + "]}";
        PtyRun r;
        r.pty = runOnPty(script, { selfPath() }, dir.path());
        std::ifstream in(dir.file("results"));
        std::string entry;
        while (std::getline(in, entry)) {
            size_t sp = entry.find(' ');
            std::string key = entry.substr(0, sp), val = sp == std::string::npos ? "" : entry.substr(sp + 1);
            if (key == "line") r.lines.push_back(val == "NULL" ? "NULL" : unhex(val));
            else if (key == "history") r.history.push_back(unhex(val));
            else r.values[key] = val;
        }
        return r;
    }
};

const std::string LEFT = "\x1b[D", RIGHT = "\x1b[C", UP = "\x1b[A", DOWN = "\x1b[B";
const std::string INSERT = "\x1b[2~", HOME = "\x1b[\x00", F3 = "\x1b[13~";

}  // namespace

TEST_F(EditorPty, TypingCursorKeysInsertAndOverwrite)
{
    struct { std::vector<std::string> keys; std::string want; } cases[] = {
        { { "abc", LEFT, INSERT, "X", "\r" }, "abXc" },
        { { "abc", LEFT, LEFT, "Z", "\r" }, "aZc" },                  // overwrite at first
        { { "abcd", LEFT, LEFT, "\x7f", "\r" }, "acd" },              // the erase character
        { { "abcd", LEFT, LEFT, "\x04", "\r" }, "ab" },               // Ctrl-D cuts the rest
        { { "one two three", "\x0c", "\x0c", INSERT, "X", "\r" }, "one Xtwo three" },   // Ctrl-L word left
        { { "abc", "\x03" }, "QUIT" },                                // Ctrl-C
        { { "abc", F3 }, "\x1b" },
        { { "A", "B", "\r" }, "AB" },                                 // letters are text
    };
    for (auto& c : cases) {
        PtyRun r = run("edit 1", c.keys);
        ASSERT_EQ(r.lines.size(), 1u) << r.pty["screen"];
        EXPECT_EQ(r.lines[0], c.want) << r.pty["screen"];
        EXPECT_EQ(r.pty["status"], "0");
        EXPECT_EQ(r.pty["stty.start"], r.pty["stty.end"]);
    }
}

TEST_F(EditorPty, LoneEscapeEndsTheLineAndIsNotKept)
{
    PtyRun r = run("edit 2", { "ls", "\r", "\x1b" }, 80, "xterm", ", [\"sleep\", 0.3]");
    ASSERT_EQ(r.lines.size(), 2u) << r.pty["screen"];
    EXPECT_EQ(r.lines[1], "\x1b");
    EXPECT_EQ(r.history, std::vector<std::string>({ "ls" }));
}

TEST_F(EditorPty, HistoryKeepsTwentyAndRecalls)
{
    std::vector<std::string> keys;
    for (int i = 1; i <= 21; i++) { keys.push_back("line" + std::to_string(i)); keys.push_back("\r"); }
    keys.push_back("line21");   // the same line again is kept once
    keys.push_back("\r");
    keys.insert(keys.end(), { UP, UP, "\r" });                 // line20
    keys.insert(keys.end(), { UP, UP, DOWN, "\r" });           // line20 again
    keys.insert(keys.end(), { "longer text", UP, "\r" });      // shorter recalled over a longer one
    keys.insert(keys.end(), { DOWN, "\r" });                   // no newer line: a bell, empty line
    PtyRun r = run("edit 26", keys);
    ASSERT_EQ(r.lines.size(), 26u) << r.pty["screen"];
    EXPECT_EQ(r.lines[22], "line20");
    EXPECT_EQ(r.lines[23], "line20");
    EXPECT_EQ(r.lines[24], "line20");
    EXPECT_EQ(r.lines[25], "");
    ASSERT_EQ(r.history.size(), 20u);
    EXPECT_EQ(r.history.front(), "line3");   // line1 and line2 gave way, line20 moved to the end
    EXPECT_EQ(r.history.back(), "line20");
    EXPECT_EQ(r.pty["stty.start"], r.pty["stty.end"]);
}

TEST_F(EditorPty, UpWithoutHistoryRings)
{
    PtyRun r = run("edit 1", { UP, DOWN, "x\r" });
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "x");
    EXPECT_GE(std::count(r.pty["screen"].begin(), r.pty["screen"].end(), '\a'), 2);
}

TEST_F(EditorPty, WrappedLineEditsAcrossRows)
{
    // 20 columns: the prompt takes 2, each row holds 18 characters.
    std::string text = "abcdefghijklmnopqrstuvwxyz0123";
    std::vector<std::string> keys = { text };
    for (int i = 0; i < 14; i++) keys.push_back(LEFT);   // back over the wrap onto the first row
    keys.insert(keys.end(), { INSERT, "#", "\r" });
    PtyRun r = run("edit 1", keys, 20);
    ASSERT_EQ(r.lines.size(), 1u) << r.pty["screen"];
    EXPECT_EQ(r.lines[0], "abcdefghijklmnop#qrstuvwxyz0123");
    EXPECT_NE(r.pty["screen"].find("\x1b[A"), std::string::npos) << "Left at a row's start goes up";
}

TEST_F(EditorPty, VtHundredLacksInsert)
{
    PtyRun r = run("edit 1", { "ab", LEFT, INSERT, "c\r" }, 80, "vt100");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "ac");   // no Insert key: still overwriting
}

TEST_F(EditorPty, HangUpEndsTheEdit)
{
    PtyRun r = run("edit 1", { "abc" }, 80, "xterm", ", [\"close\"]");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "NULL");
}

TEST_F(EditorPty, PasswordIsNotEchoedAndUpperCased)
{
    PtyRun r = run("password 64", { "s3cret\r" });
    EXPECT_EQ(r.values["rc"], "0");
    EXPECT_EQ(unhex(r.values["password"]), "S3CRET");
    EXPECT_EQ(r.pty["screen"].find("s3cret"), std::string::npos) << r.pty["screen"];
    EXPECT_EQ(r.pty["stty.start"], r.pty["stty.end"]);

    PtyRun cut = run("password 5", { "abcdefgh\r" });
    EXPECT_EQ(unhex(cut.values["password"]), "ABCD");
}

TEST_F(EditorPty, InterruptedPasswordRestoresTheTerminal)
{
    PtyRun r = run("password 64", { "abc", "\x03" });
    EXPECT_EQ(r.values["rc"], "101");
    EXPECT_EQ(r.values["password"], "");    // nothing of it is kept
    EXPECT_EQ(r.values["sigint"], "1");     // the program's handler saw it afterwards
    EXPECT_EQ(r.pty["stty.start"], r.pty["stty.end"]);
}

TEST_F(EditorPty, LoginPasswordDialogs)
{
    struct { const char* mode; std::vector<std::string> keys; const char* extra; const char* rc; const char* pw; } cases[] = {
        { "dopassword", { "abc\r" }, "", "0", "ABC" },
        { "dopassword", { "\r" }, "", "137", "" },                 // an empty password
        { "dopassword", {}, ", [\"sleep\", 0.2], [\"close\"]", "173", "" },   // the terminal went away
        { "newpassword", { "one\r", "two\r", "\r", "\r", "new\r", "new\r" }, "", "0", "NEW" },
        { "newpassword", { "one\r" }, ", [\"sleep\", 0.2], [\"close\"]", "173", "" },
    };
    for (auto& c : cases) {
        PtyRun r = run(c.mode, c.keys, 80, "xterm", c.extra);
        EXPECT_EQ(r.values["rc"], c.rc) << c.mode << r.pty["screen"];
        EXPECT_EQ(unhex(r.values["password"]), c.pw) << c.mode;
        if (std::string(c.mode) == "newpassword" && std::string(c.rc) == "0") {
            EXPECT_NE(r.pty["screen"].find("QEL1311E"), std::string::npos) << r.pty["screen"];   // they differed
            EXPECT_NE(r.pty["screen"].find("QEL1051E"), std::string::npos) << r.pty["screen"];   // empty
        }
    }
}
