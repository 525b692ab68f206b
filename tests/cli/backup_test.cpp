// INCREMENTAL, SELECTIVE and ARCHIVE as processes against the loopback
// server on a seeded tree: object lines and statistics, a second run that
// sends nothing, a changed file that makes one inactive version, files
// only for a wildcard, and an archive that deletes the local file once its
// copy is committed.
#include "tests/cli/zqvcrun.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct BackupCmd : ZqvcSource {
    void SetUp() override
    {
        ZqvcSource::SetUp();
        if (HasFatalFailure()) return;
        for (const char* d : {"/d1", "/d1/d2"}) mkdir((src + d).c_str(), 0755);
        zqtWriteFile(src + "/a.txt", "hello\n");
        zqtWriteFile(src + "/d1/b.c", "int main() { return 0; }\n");
        zqtWriteFile(src + "/d1/d2/big.bin", std::string(200000, 'x'));
        ASSERT_EQ(symlink("a.txt", (src + "/link").c_str()), 0);
    }
    std::string stat(const std::string& out, const std::string& what)
    {
        size_t p = out.find(what);
        if (p == std::string::npos) return "?";
        size_t e = out.find('\n', p);
        return out.substr(p + what.size(), e - p - what.size());
    }
};

} // namespace

TEST_F(BackupCmd, IncrementalSendsChangesOnly)
{
    ZqvcResult first = zqvc({"i", src + "/", "-subdir=yes"});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("Normal File-->            6 " + src + "/a.txt [Sent]"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("Symbolic Link-->"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("Normal File-->      200,000 " + src + "/d1/d2/big.bin [Sent]"), std::string::npos)
        << first.out;
    EXPECT_EQ(stat(first.out, "Total number of objects backed up: "), stat(first.out, "objects inspected: "));
    EXPECT_EQ(stat(first.out, "Total number of objects failed: "), "0");
    EXPECT_EQ(first.out.find('\b'), std::string::npos);   // redirected output: no indicator

    ZqvcResult second = zqvc({"i", src + "/", "-subdir=yes"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(stat(second.out, "Total number of objects backed up: "), "0") << second.out;
    EXPECT_EQ(second.out.find("[Sent]"), std::string::npos) << second.out;

    // Another size and a later time: changed by every attribute the backup compares.
    zqtWriteFile(src + "/d1/b.c", "int main() { return 12; }\n");
    struct timespec later[2] = {{time(nullptr) + 10, 0}, {time(nullptr) + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (src + "/d1/b.c").c_str(), later, 0), 0);
    ZqvcResult third = zqvc({"i", src + "/", "-subdir=yes"});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(stat(third.out, "Total number of objects backed up: "), "1") << third.out;
    EXPECT_NE(third.out.find(src + "/d1/b.c [Sent]"), std::string::npos) << third.out;

    ZqvcResult q = zqvc({"q", "ba", src + "/d1/*", "-inactive"});
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(zqvcCount(q.out, "  A  " + src + "/d1/b.c\n"), 1) << q.out;
    EXPECT_EQ(zqvcCount(q.out, "  I  " + src + "/d1/b.c\n"), 1) << q.out;
}

TEST_F(BackupCmd, SelectiveWildcardSendsFilesOnly)
{
    ZqvcResult r = zqvc({"sel", src + "/d1/*.c"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The one matching file; directories go only as its missing parents.
    EXPECT_NE(r.out.find("Normal File-->           25 " + src + "/d1/b.c [Sent]"), std::string::npos) << r.out;
    EXPECT_EQ(zqvcCount(r.out, "Normal File-->"), 1) << r.out;
    EXPECT_EQ(r.out.find("Directory-->        4,096 " + src + "/d1/d2"), std::string::npos) << r.out;

    ZqvcResult none = zqvc({"sel", src + "/d1/*.none"});
    EXPECT_EQ(none.status, 4) << none.out << none.err;
    EXPECT_NE(none.out.find("QEL1804W"), std::string::npos) << none.out;
    ZqvcResult bare = zqvc({"sel"});
    EXPECT_EQ(bare.status, 255);
    EXPECT_NE(bare.err.find("QEL1079E"), std::string::npos) << bare.err;
}

TEST_F(BackupCmd, ControlCharactersInANameAreShownEscaped)
{
    zqtWriteFile(src + "/d1/two\nlines\x01.txt", "x");
    ZqvcResult r = zqvc({"sel", src + "/d1/*.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(src + "/d1/two\\nlines\\x01.txt [Sent]\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("two\nlines"), std::string::npos) << r.out;
}

// The lines a terminal shows for the output: a backspace moves left, what
// follows overwrites.
std::vector<std::string> terminalLines(const std::string& screen)
{
    std::vector<std::string> lines(1);
    size_t col = 0;
    for (char c : screen) {
        std::string& l = lines.back();
        if (c == '\n') { lines.emplace_back(); col = 0; }
        else if (c == '\r') col = 0;
        else if (c == '\b') { if (col > 0) col--; }
        else {
            if (l.size() <= col) l.resize(col + 1, ' ');
            l[col++] = c;
        }
    }
    return lines;
}

TEST_F(BackupCmd, StatusAfterTheIndicatorLeavesNothingOfIt)
{
    // The restore's session gets every verb slowed, so that the object's
    // data takes longer than the indicator's first drawing.
    server.stop();
    startServer(scenarioConfig() + "\n[faults 2]\ndelay = 25\n");
    zqtWriteFile(src + "/slow.bin", std::string(6 << 20, 'y'));
    ZqvcResult b = zqvc({"sel", src + "/slow.bin"});
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    std::string dest = work.file("dest");
    std::string script = "{\"timeout\": 60, \"env\": " + ptyEnvironment() +
                         ", \"steps\": [[\"expect\", \"Total number of objects restored\"]]}";
    auto r = runOnPty(script, {cliProgram(), "rest", src + "/slow.bin", dest + "/", "-password=secret1"},
                      work.path());
    ASSERT_EQ(r["status"], "0") << r["screen"];
    ASSERT_NE(r["screen"].find("%> ["), std::string::npos) << "no indicator was drawn: " << r["screen"];
    bool found = false;
    for (std::string line : terminalLines(r["screen"])) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.find("[Done]") == std::string::npos) continue;
        found = true;
        EXPECT_EQ(line.substr(line.size() - 6), "[Done]") << line;
    }
    EXPECT_TRUE(found) << r["screen"];
}

TEST_F(BackupCmd, ArchiveWithDescriptionDeletesTheFile)
{
    ZqvcResult r = zqvc({"ar", src + "/a.txt", "-desc=tax 2024", "-deletefiles"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Normal File-->            6 " + src + "/a.txt [Sent]"), std::string::npos) << r.out;
    EXPECT_EQ(zqvcCount(r.out, "Normal File-->"), 1) << r.out;
    struct stat st;
    EXPECT_NE(lstat((src + "/a.txt").c_str(), &st), 0) << "the archived file is still there";
    ZqvcResult q = zqvc({"q", "ar", src + "/*"});
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_NE(q.out.find(src + "/a.txt Never tax 2024\n"), std::string::npos) << q.out;
}

TEST_F(BackupCmd, QTwiceAtTheTerminalStopsTheBackup)
{
    // A slow server (every answer delayed) keeps the backup going long
    // enough for the key check, which comes at most every 3 seconds.
    server.stop();
    startServer(scenarioConfig("maxtxnobjects = 1\n") + "\n[faults]\ndelay = 20\n");
    for (int i = 0; i < 400; i++) zqtWriteFile(src + "/d1/f" + std::to_string(i), "x");
    std::string script = "{\"timeout\": 60, \"env\": " + ptyEnvironment() +
                         ", \"steps\": [[\"expect\", \"Normal File-->\"], [\"send\", \"q\"], [\"sleep\", 0.3],"
                         " [\"send\", \"q\"]]}";
    auto r = runOnPty(script, {cliProgram(), "i", src + "/", "-subdir=yes", "-password=secret1"}, work.path());
    EXPECT_EQ(r["status"], "101") << r["screen"];
    EXPECT_NE(r["screen"].find("Press Q once more"), std::string::npos) << r["screen"];
    // Stopped: far from every one of the 400 files was sent.
    EXPECT_LT(zqvcCount(r["screen"], "[Sent]"), 400) << r["screen"];
}

TEST_F(BackupCmd, RestoreBothRoadsGiveTheSourceTree)
{
    ZqvcResult b = zqvc({"i", src + "/", "-subdir=yes"});
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    struct Road {
        const char* option;
        const char* dir;
    } roads[] = {{"-subdir=yes", "nqr"}, {"-latest", "classic"}};
    for (const Road& road : roads) {
        std::string dest = work.file(road.dir);
        ZqvcResult r = zqvc({"rest", src + "/*", dest + "/", "-subdir=yes", road.option});
        EXPECT_EQ(r.status, 0) << road.dir << r.out << r.err;
        EXPECT_NE(r.out.find("Total number of objects restored:"), std::string::npos) << r.out;
        // The default PRESERVEPATH keeps the operand's directory under the destination.
        std::string diff =
            zqtCommandOutput("diff -r --no-dereference '" + src + "' '" + dest + "/src' 2>&1; echo rc=$?");
        EXPECT_EQ(diff, "rc=0") << road.dir << "\n" << diff << r.out;
    }
}
