// RETRIEVE, DELETE ARCHIVE and QUERY RESTORE as zqvc processes against the
// loopback server: archive copies given back by their description, to
// their place or elsewhere; a deletion that removes only what it names and
// whose failure is the command's; the restartable restores listed.
#include "tests/cli/zqvcrun.h"

#include <sys/stat.h>

namespace {

struct ArchiveCmd : ZqvcServer {
    std::string src;
    void SetUp() override
    {
        ZqvcServer::SetUp();
        begin(scenarioConfig());
    }
    void begin(const std::string& config)
    {
        startServer(config);
        if (HasFatalFailure()) return;
        src = work.file("src");
        mkdir(src.c_str(), 0755);
        mkdir((src + "/d").c_str(), 0755);
    }
    // Archives the file with the content under the description.
    void archive(const std::string& name, const std::string& content, const std::string& desc)
    {
        zqtWriteFile(src + name, content);
        ZqvcResult r = zqvc({"ar", src + name, "-desc=" + desc});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    std::string fileText(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? zqtReadFile(path) : "<missing>";
    }
};

} // namespace

TEST_F(ArchiveCmd, RetrieveGivesBackTheCopyTheDescriptionNames)
{
    archive("/d/a.txt", "first\n", "tax 2023");
    archive("/d/a.txt", "second copy\n", "tax 2024");
    archive("/d/b.c", "int x;\n", "tax 2024");
    struct Case {
        const char* what;
        const char* desc;
        const char* dest;   // under the work folder; empty: the original place
        const char* a;      // a.txt afterwards
        const char* b;      // b.c afterwards
    } cases[] = {
        {"older copy elsewhere", "tax 2023", "r1", "first\n", "<missing>"},
        {"newer copies elsewhere", "tax 2024", "r2", "second copy\n", "int x;\n"},
        {"pattern of descriptions", "tax 2023*", "r3", "first\n", "<missing>"},
        {"back to the original place", "tax 2024", "", "second copy\n", "int x;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The operand's own folder is kept under a destination.
        std::string to = c.dest[0] ? work.file(c.dest) : "", dir = c.dest[0] ? to + "/d" : src + "/d";
        if (!c.dest[0]) {
            unlink((src + "/d/a.txt").c_str());
            unlink((src + "/d/b.c").c_str());
        }
        std::vector<std::string> args{"ret", src + "/d/*"};
        if (c.dest[0]) args.push_back(to + "/");
        args.push_back(std::string("-desc=") + c.desc);
        ZqvcResult r = zqvc(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(fileText(dir + "/a.txt"), c.a) << r.out << r.err;
        EXPECT_EQ(fileText(dir + "/b.c"), c.b) << r.out << r.err;
    }
}

TEST_F(ArchiveCmd, RetrieveRefusals)
{
    archive("/d/a.txt", "x\n", "one");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;   // a message identifier on standard error
    } cases[] = {
        {{"ret", src + "/d/a.txt", "-desc=none such"}, 0, "QEL1092E"},
        {{"ret", src + "/d/a.txt", "-fromnode=BETA"}, 255, "QEL1906E"},
        {{"ret", src + "/*/a.txt"}, 255, "QEL1081E"},
        {{"ret", src + "/d/*", work.file("one.txt")}, 255, "QEL1082E"},
        {{"ret"}, 255, "QEL1079E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        ZqvcResult r = zqvc(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.out << r.err;
    }
}

TEST_F(ArchiveCmd, DeleteArchiveRemovesOnlyTheCopiesItNames)
{
    archive("/d/a.txt", "first\n", "keep");
    archive("/d/a.txt", "second\n", "drop");
    archive("/d/b.c", "int x;\n", "drop");
    ZqvcResult d = zqvc({"del", "ar", src + "/d/a.txt", "-desc=drop", "-noprompt"});
    EXPECT_EQ(d.status, 0) << d.out << d.err;
    ZqvcResult q = zqvc({"q", "ar", src + "/d/*"});
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_NE(q.out.find(src + "/d/a.txt Never keep\n"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find(src + "/d/b.c Never drop\n"), std::string::npos) << q.out;
    EXPECT_EQ(q.out.find(src + "/d/a.txt Never drop"), std::string::npos) << q.out;
    EXPECT_EQ(zqvcCount(server.journal(), "ArchDel"), 1) << server.journal();

    // Declining the question deletes nothing; nothing left to delete is no failure.
    ZqvcResult no = zqvc({"del", "ar", src + "/d/b.c"}, "n\n");
    EXPECT_EQ(no.status, 0) << no.out << no.err;
    EXPECT_NE(no.out.find("QEL1074E"), std::string::npos) << no.out << no.err;
    ZqvcResult none = zqvc({"del", "ar", src + "/d/a.txt", "-desc=drop", "-noprompt"});
    EXPECT_EQ(none.status, 0) << none.out << none.err;
    EXPECT_NE(none.err.find("QEL1092E"), std::string::npos) << none.err;
    EXPECT_EQ(zqvcCount(server.journal(), "ArchDel"), 1) << server.journal();
}

// A node that may not delete its archive copies is refused before anything is sent.
TEST_F(ArchiveCmd, DeleteArchiveNotPermittedFails)
{
    server.stop();
    std::string config = scenarioConfig();
    config.replace(config.find("options = BASIC\n"), 16, "options = BASIC\nsetting13 = 2\n");
    begin(config);
    ASSERT_FALSE(HasFatalFailure());
    ZqvcResult d = zqvc({"del", "ar", src + "/d/a.txt", "-noprompt"});
    EXPECT_EQ(d.status, 1) << d.out << d.err;
    EXPECT_NE(d.err.find("QEL1127E"), std::string::npos) << d.err;
}

// The deletion itself failing (the server goes away while the question is
// open, and no reconnection is allowed) is the command's failure, not a
// success.
TEST_F(ArchiveCmd, AFailedDeleteArchiveReturnsItsFailure)
{
    server.stop();
    startServer(scenarioConfig(), "  COMMRESTARTDURATION 0\n");
    ASSERT_FALSE(HasFatalFailure());
    archive("/d/a.txt", "x\n", "one");
    // The answer comes once the flag file is there.
    std::string flag = work.file("answer.flag");
    std::string cmd = "(while [ ! -e '" + flag + "' ]; do sleep 0.05; done; echo y) | env -i";
    for (const std::string& v : environment()) cmd += " '" + v + "'";
    // The output goes to a file, so the test can see the question come.
    std::string outFile = work.file("delar.out");
    cmd += " '" + cliProgram() + "' del ar '" + src + "/d/a.txt' -password=secret1 > '" + outFile +
           "' 2>&1; echo rc=\\$? >> '" + outFile + "'";
    std::thread run([&] { zqtCommandOutput("timeout 60 sh -c \"" + cmd + "\""); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (zqtReadFile(outFile).find("will be deleted on the server") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server.stop();
    zqtWriteFile(flag, "");
    run.join();
    std::string out = zqtReadFile(outFile);
    EXPECT_NE(out.find("QEL1161E"), std::string::npos) << out;
    EXPECT_EQ(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("rc="), std::string::npos) << out;
}

TEST_F(ArchiveCmd, QueryRestoreListsAnInterruptedRestore)
{
    ZqvcResult none = zqvc({"q", "rest"});
    EXPECT_EQ(none.status, 121) << none.out << none.err;
    EXPECT_NE(none.out.find("QEL1046I"), std::string::npos) << none.out << none.err;

    zqtWriteFile(src + "/d/a.txt", "a\n");
    zqtWriteFile(src + "/d/b.txt", "b\n");
    ZqvcResult b = zqvc({"i", src + "/", "-subdir=yes"});
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    // A no-query restore over the files themselves, stopped at its first
    // question: the server keeps it for a restart.
    ZqvcResult r = zqvc({"rest", src + "/d/*", "-replace=prompt"}, "5\n");
    EXPECT_NE(r.status, 0) << r.out << r.err;
    ZqvcResult q = zqvc({"q", "rest"});
    EXPECT_EQ(q.status, 0) << q.out << q.err;
    std::string entry = "Restartable restores:\n1.\n    Restore started: 03/05/2024 10:20:30\n"
                        "    Source:          " + src + "/d/*\n    Node:            ALPHA\n"
                        "    Destination:     the original place\n";
    EXPECT_NE(q.out.find(entry), std::string::npos) << q.out;
    EXPECT_EQ(q.out.find("\n2.\n"), std::string::npos) << q.out;
}
