// RESTORE's destination operand as zqvc processes against the loopback
// server: a destination folder that does not exist yet is made on both
// roads; a destination whose file system went away, or a single file for
// a wildcard source, is refused before anything is restored; RETRIEVE does
// not look at the destination's file system.
#include "tests/cli/zqvcrun.h"

#include <sys/stat.h>

namespace {

struct RestoreDest : ZqvcServer {
    std::string src, vmp;
    void SetUp() override
    {
        ZqvcServer::SetUp();
        // A virtual mount point, taken away in some tests once the client
        // has read its options: the file space stays listed, but a status
        // call on it fails (as on a file system that went away).
        vmp = work.file("vmp");
        mkdir(vmp.c_str(), 0755);
        startServer(scenarioConfig(), "  VIRTUALMOUNTPOINT " + vmp + "\n");
        if (HasFatalFailure()) return;
        src = work.file("src");
        mkdir(src.c_str(), 0755);
        mkdir((src + "/d").c_str(), 0755);
        zqtWriteFile(src + "/d/a.txt", "alpha\n");
        zqtWriteFile(src + "/d/b.txt", "beta\n");
        ZqvcResult b = zqvc({"i", src + "/", "-subdir=yes"});
        ASSERT_EQ(b.status, 0) << b.out << b.err;
    }
    bool exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    // zqvc in loop mode reading the commands, which it gets only once the
    // virtual mount point has been removed: after zqvc read its options and
    // waits for its first command (a read of standard input).
    ZqvcResult loopWithoutMountPoint(const std::string& commands)
    {
        std::string outFile = work.file("loop.out"), errFile = work.file("loop.err"), pidFile = work.file("loop.pid");
        std::string feed = work.file("commands.txt"), script = work.file("loop.sh");
        zqtWriteFile(feed, commands + "quit\n");
        unlink(pidFile.c_str());
        std::string cmd = "(while [ -d '" + vmp + "' ]; do sleep 0.05; done; cat '" + feed +
                          "') | sh -c 'echo $$ > \"$0\"; exec \"$@\"' '" + pidFile + "' env -i";
        for (const std::string& v : environment()) cmd += " '" + v + "'";
        cmd += " '" + cliProgram() + "' loop -password=secret1 > '" + outFile + "' 2> '" + errFile + "'\n";
        zqtWriteFile(script, cmd);
        std::thread run([&] { zqtCommandOutput("timeout 60 sh '" + script + "'"); });
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto readingInput = [&] {
            std::string pid = zqtReadFile(pidFile);
            while (!pid.empty() && pid.back() == '\n') pid.pop_back();
            return !pid.empty() && zqtReadFile("/proc/" + pid + "/syscall").rfind("0 0x0 ", 0) == 0;
        };
        while (!readingInput() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rmdir(vmp.c_str());
        run.join();
        return {0, zqtReadFile(outFile), zqtReadFile(errFile)};
    }
};

} // namespace

TEST_F(RestoreDest, MissingDestinationFoldersAreMadeOnBothRoads)
{
    struct Road {
        const char* option;
        const char* dir;
    } roads[] = {{"-subdir=no", "nqr/x/y"}, {"-latest", "classic/x/y"}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.dir);
        std::string dest = work.file(road.dir);
        ASSERT_FALSE(exists(dest));
        ZqvcResult r = zqvc({"rest", src + "/d/*", dest + "/", road.option});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("QEL1082E"), std::string::npos) << r.err;
        // The operand's last folder is kept below the destination.
        EXPECT_EQ(zqtReadFile(dest + "/d/a.txt"), "alpha\n") << r.out << r.err;
    }
}

TEST_F(RestoreDest, RefusedDestinationsRestoreNothing)
{
    struct Case {
        const char* what;
        std::string dest;
        const char* road;   // an option choosing the road, or ""
    } cases[] = {
        {"one file for many objects", work.file("one.txt"), ""},
        {"one new file under a new folder for many objects", work.file("new/one.txt"), "-latest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"rest", src + "/d/*", c.dest};
        if (c.road[0]) args.push_back(c.road);
        ZqvcResult r = zqvc(args);
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_NE(r.err.find("QEL1082E"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.dest), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Restoring"), std::string::npos) << r.out;
    }
    EXPECT_FALSE(exists(work.file("one.txt")));
    EXPECT_FALSE(exists(work.file("new")));
    EXPECT_EQ(zqvcCount(server.journal(), "IN 83 NoQueryRestore"), 0) << server.journal();
    EXPECT_EQ(zqvcCount(server.journal(), "IN 72 ObjRtrv"), 0) << server.journal();

    // A single file from a single object is a valid destination.
    ZqvcResult one = zqvc({"rest", src + "/d/a.txt", work.file("one.txt")});
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    EXPECT_EQ(zqtReadFile(work.file("one.txt")), "alpha\n") << one.out << one.err;
}

TEST_F(RestoreDest, ADestinationWhoseFileSystemIsGoneIsRefused)
{
    std::string dest = vmp + "/r/";
    ZqvcResult r = loopWithoutMountPoint("rest " + src + "/d/* " + dest + "\nrest " + src + "/d/* " + dest +
                                         " -latest\n");
    EXPECT_EQ(zqvcCount(r.err, "QEL1082E The destination " + dest + " is not valid."), 2) << r.out << r.err;
    EXPECT_EQ(r.out.find("Restoring"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(vmp));
    EXPECT_EQ(zqvcCount(server.journal(), "IN 83 NoQueryRestore"), 0) << server.journal();
    EXPECT_EQ(zqvcCount(server.journal(), "IN 72 ObjRtrv"), 0) << server.journal();
}

TEST_F(RestoreDest, RetrieveDoesNotLookAtTheFileSystem)
{
    ZqvcResult a = zqvc({"ar", src + "/d/a.txt", "-desc=keep"});
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    // With SUBDIR the destination's folders are not made before the retrieve.
    ZqvcResult r = loopWithoutMountPoint("ret " + src + "/d/* " + vmp + "/r/ -desc=keep -subdir=yes\n");
    EXPECT_EQ(r.err.find("QEL1082E"), std::string::npos) << r.err;
    EXPECT_EQ(zqvcCount(server.journal(), "IN 72 ObjRtrv"), 1) << r.out << r.err << server.journal();
}

// Nothing to restore is no failure but says so on a line of its own; no
// source at all is refused.
TEST_F(RestoreDest, NothingFoundAndNoSourceAreReportedOnTheirOwnLines)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"rest", src + "/never/*"}, 0, "QEL1092E No objects match the file specification.\n"},
        {{"rest", src + "/d/none*", "-latest"}, 0, "QEL1092E No objects match the file specification.\n"},
        {{"rest"}, 255, "QEL1079E The command needs a file name or a file specification.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        ZqvcResult r = zqvc(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.out << r.err;
    }
}
