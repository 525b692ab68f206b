// What a restore and a backup query say about objects they could not take
// from a broken or hostile server (names too long, names that climb out of
// the destination, data short of what was announced): each is named with
// its message on the terminal, counted as failed, and the command's code
// is not 0. And what a restore chooses: the newest version of a directory
// with -inactive whatever the order of the server's answers, and no
// directories made for PRESERVEPATH NONE.
#include "tests/cli/zqvcrun.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

struct RestReport : ZqvcServer {
    std::string src, dst;
    void tree()
    {
        src = work.file("src");
        dst = work.file("dst");
        zqvcMakeTree(src, 2, 6, [](int f) { return std::string(size_t(40 + 50 * f), char('a' + f % 2)); });
    }
};

} // namespace

// The switches act on the server's second session (the first is the
// backup); every object of the six files is broken where the switch says.
TEST_F(RestReport, ObjectsThatCannotBeTakenAreNamedCountedAndFailTheCommand)
{
    struct Case {
        const char* name;
        const char* faults;
        std::vector<std::string> command;   // {} + operands filled below
        const char* message;                // on the terminal for each
        int failed;                         // objects named so
        const char* absent;                 // text that must not appear
    };
    const Case cases[] = {
        {"no-query, names too long", "longnames = yes", {"restore", "*", "/", "-subdir=yes"}, "is too long", 8,
         nullptr},
        {"no-query, names climbing out", "dotdot = yes", {"restore", "*", "/", "-subdir=yes"},
         "which would lead out of the destination", 8, "does not understand"},
        // The six files, and the operand's directory the list asks for.
        {"classic, names climbing out", "dotdot = yes", {"restore", "f*", "/", "-subdir=yes"},
         "which would lead out of the destination", 7, "does not understand"},
        {"no-query, data cut short", "shortdata = 3 0", {"restore", "*", "/", "-subdir=yes"},
         "ended short of what the server announced", 1, nullptr},
        {"classic, data cut short", "shortdata = 3 0", {"restore", "f*", "/", "-subdir=yes"},
         "ended short of what the server announced", 1, nullptr},
        {"query, names too long", "longnames = yes", {"query", "backup", "*", "-subdir=yes"}, "is too long", 8,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startServer(scenarioConfig("", std::string("\n[faults 2]\n") + c.faults + "\n"));
        if (HasFatalFailure()) return;
        tree();
        ZqvcResult b = zqvc({"sel", src + "/*", "-subdir=yes"});
        ASSERT_EQ(b.status, 0) << b.out << b.err;
        std::vector<std::string> args = c.command;
        const bool query = args[0] == "query";
        size_t op = query ? 2 : 1;
        args[op] = src + "/" + args[op];
        if (!query) args[op + 1] = dst + "/";
        ZqvcResult r = zqvc(args, "", 60);
        std::string all = r.out + r.err;
        EXPECT_EQ(r.status, 4) << all;
        EXPECT_EQ(all.find("trying to reconnect"), std::string::npos) << all;
        EXPECT_EQ(zqvcCount(all, c.message), c.failed) << all;
        if (c.absent) {
            EXPECT_EQ(all.find(c.absent), std::string::npos) << all;
        }
        if (!query) {
            EXPECT_NE(r.out.find("Total number of objects failed: " + std::to_string(c.failed)), std::string::npos)
                << r.out;
            // Nothing landed outside the destination.
            for (auto& e : fs::directory_iterator(work.path()))
                EXPECT_TRUE(e.path() == src || e.path() == dst || e.path().filename() == "oryx" ||
                            !e.is_directory())
                    << e.path();
        }
        startOver();
    }
}

// Three versions of each directory, the newest last: -inactive restores
// each directory's newest version (its time), whichever order the server
// answers in.
TEST_F(RestReport, InactiveRestoresTheNewestVersionOfADirectory)
{
    for (const char* order : {"", "unsorted = yes\n"}) {
        SCOPED_TRACE(order);
        startServer(scenarioConfig("", std::string("\n[faults]\n") + order));
        if (HasFatalFailure()) return;
        tree();
        for (long when : {1500000000L, 1600000000L, 1700000000L}) {
            for (int d = 0; d < 2; d++) {
                struct timespec t[2] = {{when + d, 0}, {when + d, 0}};
                ASSERT_EQ(utimensat(AT_FDCWD, (src + "/d" + std::to_string(d)).c_str(), t, 0), 0);
            }
            ZqvcResult b = zqvc({"sel", src + "/*", "-subdir=yes"});
            ASSERT_EQ(b.status, 0) << b.out << b.err;
        }
        ZqvcResult r = zqvc({"restore", src + "/*", dst + "/", "-subdir=yes", "-inactive", "-replace=all"}, "", 60);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string copy = dst + src.substr(work.path().size());
        for (int d = 0; d < 2; d++) {
            struct stat st;
            ASSERT_EQ(stat((copy + "/d" + std::to_string(d)).c_str(), &st), 0) << d;
            EXPECT_EQ(long(st.st_mtime), 1700000000L + d) << d;
        }
        startOver();
    }
}

// PRESERVEPATH NONE puts every file straight into the destination: the
// no-query road makes none of the directories of the source there.
TEST_F(RestReport, PreservePathNoneMakesNoDirectories)
{
    startServer(scenarioConfig());
    if (HasFatalFailure()) return;
    src = work.file("src");
    dst = work.file("dst");
    zqvcMakeTree(src, 3, 3, [](int f) { return "file " + std::to_string(f); });
    ZqvcResult b = zqvc({"sel", src + "/*", "-subdir=yes"});
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    ZqvcResult r = zqvc({"restore", src + "/*", dst + "/", "-subdir=yes", "-preservepath=none"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(dst)) {
        names.push_back(e.path().string().substr(dst.size()));
        EXPECT_FALSE(e.is_directory()) << e.path();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"/f0", "/f1", "/f2"}));
    EXPECT_EQ(zqvcFilesBelow(dst), 3u);
}
