// The README's by-hand steps, run as written by a shell on a pseudo-terminal
// from a fresh HOME: the sample server, the client's folder, a backup, a
// changed file backed up alone, and a restore compared with the source.
#include "tests/support/clitest.h"
#include "tests/support/loopserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kSection = "### Pointing `zqvc` at the loopback server by hand";

// The indented code blocks of the README's section, in order, as one script.
std::string readmeSteps()
{
    std::string readme = zqtReadFile(std::string(ZQ_SOURCE_DIR) + "/README.md");
    size_t a = readme.find(kSection);
    if (a == std::string::npos) return "";
    size_t b = readme.find("\n### ", a + 1);
    std::string section = readme.substr(a, b == std::string::npos ? std::string::npos : b - a);
    std::string script;
    size_t p = 0;
    while (p < section.size()) {
        size_t e = section.find('\n', p);
        if (e == std::string::npos) e = section.size();
        std::string line = section.substr(p, e - p);
        if (line.compare(0, 4, "    ") == 0) script += line.substr(4) + "\n";
        p = e + 1;
    }
    return script;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

std::vector<int> backedUpCounts(const std::string& screen)
{
    const std::string label = "Total number of objects backed up:";
    std::vector<int> counts;
    for (size_t p = screen.find(label); p != std::string::npos; p = screen.find(label, p + 1)) {
        size_t q = screen.find_first_not_of(' ', p + label.size());
        std::string n;
        for (; q < screen.size() && (std::isdigit((unsigned char)screen[q]) || screen[q] == ','); q++)
            if (screen[q] != ',') n += screen[q];
        if (!n.empty()) counts.push_back(std::stoi(n));
    }
    return counts;
}

// Whether `status` follows `name` after nothing but blanks and backspaces.
bool statusFollows(const std::string& text, const std::string& name, const std::string& status)
{
    for (size_t p = text.find(name); p != std::string::npos; p = text.find(name, p + 1)) {
        size_t q = text.find_first_not_of(" \t\r\n\b", p + name.size());
        if (q != std::string::npos && text.compare(q, status.size(), status) == 0) return true;
    }
    return false;
}

// Whether a message of severity E or S (QELnnnnE, QELnnnnS) is on the screen.
bool hasErrorMessage(const std::string& screen)
{
    for (size_t p = screen.find("QEL"); p != std::string::npos; p = screen.find("QEL", p + 1)) {
        if (p + 9 > screen.size()) break;
        bool digits = std::all_of(screen.begin() + p + 3, screen.begin() + p + 7,
                                  [](char c) { return std::isdigit((unsigned char)c); });
        if (digits && (screen[p + 7] == 'E' || screen[p + 7] == 'S') && screen[p + 8] == ' ') return true;
    }
    return false;
}

}  // namespace

TEST(Newcomer, ReadmeStepsBackUpAChangeAndRestore)
{
    std::string steps = readmeSteps();
    ASSERT_NE(steps.find("zqtestserver"), std::string::npos) << "the README's by-hand section has no steps";
    ASSERT_NE(steps.find("21500"), std::string::npos) << "the steps no longer name the port 21500";

    // A checkout of its own: the steps name tests/ and build/ from its top.
    TempDir work;
    std::string top = work.file("checkout"), home = work.file("home");
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(symlink((std::string(ZQ_SOURCE_DIR) + "/tests").c_str(), (top + "/tests").c_str()), 0);
    ASSERT_EQ(symlink(ZQ_BINARY_DIR, (top + "/build").c_str()), 0);

    // The port is the one change: tests run side by side.
    std::string port = std::to_string(zqtFreeClientPort());
    std::string script = "set -e\n"
                         "trap 'kill ${srv:-} 2>/dev/null || true' EXIT\n"
                         "cd " + top + "\n" +
                         replaceAll(steps, "21500", port) + "echo 'newcomer steps done'\n";
    std::string scriptFile = work.file("steps.sh");
    zqtWriteFile(scriptFile, script);

    // Each zqvc asks for the password that the first block printed.
    std::string echoed = "The password of node DEMO: ([0-9a-f]+)\\r?\\n";
    std::string prompt = "Please enter the password for node DEMO:";
    std::string pty = "{\"timeout\": 90, \"env\": {\"HOME\": " + jsonText(home) +
                      ", \"PATH\": \"/usr/bin:/bin\", \"TERM\": \"xterm\", \"LANG\": \"C.UTF-8\"}, \"steps\": ["
                      "[\"expect\", " + jsonText(prompt) + ", 1], [\"sendmatch\", " + jsonText(echoed) + ", \"\\r\"],"
                      "[\"expect\", " + jsonText(prompt) + ", 2], [\"sendmatch\", " + jsonText(echoed) + ", \"\\r\"],"
                      "[\"expect\", " + jsonText(prompt) + ", 3], [\"sendmatch\", " + jsonText(echoed) + ", \"\\r\"],"
                      "[\"expect\", \"newcomer steps done\"]]}";
    auto r = runOnPty(pty, {"/bin/bash", scriptFile}, work.path());
    const std::string& screen = r["screen"];
    ASSERT_EQ(r["status"], "0") << "missing: " << r["missing"] << "\n" << screen;
    EXPECT_NE(screen.find("The restored tree is the same."), std::string::npos) << screen;

    // The first backup sends the tree, the second only the changed file.
    std::vector<int> counts = backedUpCounts(screen);
    ASSERT_EQ(counts.size(), 2u) << screen;
    // The tree and, on a new file space, the folders above it.
    EXPECT_GE(counts[0], 3) << screen;
    for (const char* name : {"/Documents/letters", "/Documents/list.txt", "/Documents/letters/ann.txt"})
        EXPECT_NE(screen.find(name), std::string::npos) << name;
    EXPECT_EQ(counts[1], 1) << screen;
    size_t second = screen.find("Incremental backup of", screen.find("Total number of objects backed up"));
    ASSERT_NE(second, std::string::npos) << screen;
    std::string secondRun = screen.substr(second, screen.find("Total number", second) - second);
    // A long path puts the status on a line of its own at 80 columns, after
    // the blanks and backspaces that clear the progress indicator.
    EXPECT_TRUE(statusFollows(secondRun, "/Documents/list.txt", "[Sent]")) << secondRun;
    EXPECT_EQ(secondRun.find("ann.txt"), std::string::npos) << secondRun;

    // The restored file holds the change, read apart from the script's diff.
    EXPECT_EQ(zqtReadFile(home + "/restored/Documents/list.txt"), "milk, bread\nand eggs\n");
    EXPECT_EQ(zqtReadFile(home + "/restored/Documents/letters/ann.txt"), "Dear Ann,\n");
    // No warning about the help or the locale, no error on the way.
    EXPECT_EQ(screen.find("QEL1110W"), std::string::npos) << screen;
    EXPECT_FALSE(hasErrorMessage(screen)) << screen;
}
