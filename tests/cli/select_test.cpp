// What a command selects, as processes against the loopback server: SUBDIR
// absent, yes and no for every command that takes it; a file space given
// alone (a folder the test's mount table makes a file space); an object at
// a file-space root; a directory gone locally under an operand's pattern.
#include "tests/cli/zqvcrun.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// One SUBDIR setting and what it should do: option holds the words added to a command, and below
// is the value the tests compare with "was sub/deep.txt selected".
struct Variant {
    const char*              name;
    std::vector<std::string> option;
    bool                     below;   // the objects in subdirectories are selected
};
// The rows absent and no expect the same result, so the table also pins that leaving SUBDIR out
// means no for the commands tested here.
const Variant kVariants[] = {{"absent", {}, false}, {"yes", {"-subdir=yes"}, true}, {"no", {"-subdir=no"}, false}};

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone.
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The fixture of the SUBDIR tests: a running server, a small tree per case, and a run that adds
// the variant's option. The server is shared by all the cases of one test, so each case takes a
// tree name of its own and cannot meet objects stored by another.
struct Select : ZqvcServer {
    void SetUp() override
    {
        ZqvcServer::SetUp();
        startServer(scenarioConfig());
    }
    // A tree of its own: <name>/ad/top.txt and <name>/ad/sub/deep.txt; the
    // operand's folder.
    std::string tree(const std::string& name)
    {
        std::string t = work.file(name);
        // Parents come before children, because mkdir makes one level at a time; the empty string
        // stands for the folder t itself.
        for (const char* d : {"", "/ad", "/ad/sub"}) mkdir((t + d).c_str(), 0755);
        zqtWriteFile(t + "/ad/top.txt", "top\n");
        zqtWriteFile(t + "/ad/sub/deep.txt", "deep\n");
        return t + "/ad";
    }
    // Takes the arguments by value so that it can append the option behind the operands; zqvc()
    // then adds the password after that.
    ZqvcResult run(std::vector<std::string> args, const Variant& v)
    {
        args.insert(args.end(), v.option.begin(), v.option.end());
        return zqvc(args);
    }
};

} // namespace

TEST_F(Select, SubdirOfTheBackupCommands)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        for (const char* cmd : {"i", "sel"}) {
            // Command and variant are both part of the name (i-yes, sel-no), so the incremental
            // always meets files the server does not hold yet and has to send them.
            std::string ad = tree(std::string(cmd) + "-" + v.name);
            ZqvcResult r = run({cmd, ad + "/*"}, v);
            EXPECT_EQ(r.status, 0) << cmd << r.out << r.err;
            EXPECT_NE(r.out.find(ad + "/top.txt [Sent]"), std::string::npos) << cmd << r.out;
            // Both sides are truth values: with below true the [Sent] line must be there, with
            // below false it must not, so one line checks both directions.
            EXPECT_EQ(r.out.find(ad + "/sub/deep.txt [Sent]") != std::string::npos, v.below) << cmd << r.out;
        }
        // ARCHIVE with DELETEFILES archives and deletes only what it selects.
        std::string ad = tree(std::string("ar-") + v.name);
        ZqvcResult r = run({"ar", ad + "/*", "-deletefiles"}, v);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Deleting the local copy--> [Successful] " + ad + "/top.txt"), std::string::npos) << r.out;
        EXPECT_FALSE(exists(ad + "/top.txt"));
        // top.txt goes in every variant, but deep.txt may be deleted only when it was archived:
        // for yes it must be gone, for absent and no it must still be on disk.
        EXPECT_EQ(exists(ad + "/sub/deep.txt"), !v.below);
        EXPECT_EQ(r.out.find(ad + "/sub/deep.txt [Sent]") != std::string::npos, v.below) << r.out;
    }
}

TEST_F(Select, SubdirOfTheQueries)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        std::string ad = tree(std::string("q-") + v.name);
        // Both objects are stored with -subdir=yes whatever the variant, so a deep.txt that is not
        // listed below was left out by the query's own option and not by the backup or archive.
        ASSERT_EQ(zqvc({"sel", ad + "/*", "-subdir=yes"}).status, 0);
        ASSERT_EQ(zqvc({"ar", ad + "/*", "-subdir=yes", "-desc=q"}).status, 0);
        for (const char* what : {"ba", "ar"}) {
            ZqvcResult r = run({"q", what, ad + "/*"}, v);
            EXPECT_EQ(r.status, 0) << what << r.out << r.err;
            EXPECT_NE(r.out.find(ad + "/top.txt"), std::string::npos) << what << r.out;
            EXPECT_EQ(r.out.find(ad + "/sub/deep.txt") != std::string::npos, v.below) << what << r.out;
        }
    }
}

TEST_F(Select, SubdirOfRestoreRetrieveAndDeleteArchive)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        std::string ad = tree(std::string("r-") + v.name);
        // REST reads the backup copies and RET the archive copies, so the tree is stored both ways
        // before the loop, again with both files in every variant.
        ASSERT_EQ(zqvc({"sel", ad + "/*", "-subdir=yes"}).status, 0);
        ASSERT_EQ(zqvc({"ar", ad + "/*", "-subdir=yes", "-desc=r"}).status, 0);
        for (const char* cmd : {"rest", "ret"}) {
            // The operand's folder is kept under the destination (PRESERVEPATH's default).
            std::string dest = work.file(std::string(cmd) + "-" + v.name);
            ZqvcResult r = run({cmd, ad + "/*", dest + "/"}, v);
            EXPECT_EQ(r.status, 0) << cmd << r.out << r.err;
            EXPECT_TRUE(exists(dest + "/ad/top.txt")) << cmd << r.out;
            EXPECT_EQ(exists(dest + "/ad/sub/deep.txt"), v.below) << cmd << r.out;
            // One file: without SUBDIR it goes into the destination itself.
            std::string one = dest + "-one";
            // A second destination keeps the files of the first run from satisfying these checks.
            // With -subdir=yes the file is expected at one/ad/top.txt and not at one/top.txt; in
            // the other two variants it is the other way round.
            ZqvcResult o = run({cmd, ad + "/top.txt", one + "/"}, v);
            EXPECT_EQ(o.status, 0) << cmd << o.out << o.err;
            EXPECT_TRUE(exists(v.below ? one + "/ad/top.txt" : one + "/top.txt")) << cmd << o.out;
            EXPECT_FALSE(exists(v.below ? one + "/top.txt" : one + "/ad")) << cmd << o.out;
        }
        // The delete comes after both restores because RET still needs the archive copies.
        ZqvcResult d = run({"del", "ar", ad + "/*", "-noprompt"}, v);
        EXPECT_EQ(d.status, 0) << d.out << d.err;
        // Asks with -subdir=yes in every variant, so that it shows all that the delete left:
        // top.txt is gone each time, deep.txt only where the delete itself reached below.
        ZqvcResult q = zqvc({"q", "ar", ad + "/*", "-subdir=yes"});
        EXPECT_EQ(q.out.find(ad + "/top.txt"), std::string::npos) << q.out;
        EXPECT_EQ(q.out.find(ad + "/sub/deep.txt") == std::string::npos, v.below) << q.out;
    }
}

namespace {

// The system's mount table with one more entry: the folder fs, so that it
// is a local file space of zqvc (test builds read ZQ_TEST_MOUNT_TABLE).
struct FileSpace : Select {
    std::string fs;
    void SetUp() override
    {
        // Calls the base's SetUp and not Select's, which would already start the server with the
        // unchanged configuration.
        ZqvcServer::SetUp();
        // Dates of this run's clock: the incremental-by-date compares them with the files' times.
        std::string cfg = scenarioConfig();
        // The leading newline in the search finds a line that begins with "date = ", and the + 1
        // steps over it to the first letter. The replaced length stops before the next newline, so
        // the line break stays.
        size_t date = cfg.find("\ndate = ") + 1;
        cfg.replace(date, cfg.find('\n', date) - date, "date = now");
        startServer(cfg);
        // An ASSERT in startServer returns from that function alone; without this test the set-up
        // would go on with no server.
        if (HasFatalFailure()) return;
        fs = work.file("fs");
        for (const char* d : {"", "/d", "/d/sub"}) mkdir((fs + d).c_str(), 0755);
        zqtWriteFile(fs + "/top.txt", "top\n");
        zqtWriteFile(fs + "/d/a.txt", "a\n");
        zqtWriteFile(fs + "/d/sub/b.txt", "b\n");
        std::string table = work.file("mounts");
        zqtWriteFile(table, zqtReadFile("/proc/self/mounts") + "zqtest " + fs + " ext4 rw 0 0\n");
        // environment() reads extraEnv at each start, so every run made after this line sees the
        // table.
        extraEnv.push_back("ZQ_TEST_MOUNT_TABLE=" + table);
    }
};

} // namespace

TEST_F(FileSpace, AloneItIsAWholeFileSpace)
{
    // No SUBDIR is given, yet b.txt two folders down must be sent: a file space alone means
    // everything in it.
    ZqvcResult first = zqvc({"i", fs});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    for (const char* f : {"/top.txt", "/d/a.txt", "/d/sub/b.txt"})
        EXPECT_NE(first.out.find(fs + f + " [Sent]"), std::string::npos) << f << first.out;
    // The server holds the start and the completion of the incremental.
    ZqvcResult q = zqvc({"q", "fi"});
    size_t line = q.out.find("EXT4     " + fs);
    ASSERT_NE(line, std::string::npos) << q.out;
    // The part of the line in front of the file space type. With the newline at 100 and the type
    // at 130 it starts at 101 and is 29 characters long, up to 129. Cutting it there keeps the
    // slashes of the path out of the count below, which expects the two slashes of one date.
    std::string dated = q.out.substr(q.out.rfind('\n', line) + 1, line - q.out.rfind('\n', line) - 1);
    EXPECT_EQ(std::count(dated.begin(), dated.end(), '/'), 2) << "no last incremental date: " << q.out;
    // By date: nothing changed, nothing goes; one file changed, it alone goes.
    ZqvcResult none = zqvc({"i", fs, "-incrbydate"});
    EXPECT_EQ(none.status, 0) << none.out << none.err;
    EXPECT_EQ(none.out.find("Normal File-->"), std::string::npos) << none.out;
    zqtWriteFile(fs + "/d/a.txt", "changed\n");
    // Five seconds ahead of the clock, so that the file's time is later than the recorded
    // incremental even when both fall in the same second. It must follow the write, which sets the
    // modification time itself.
    struct timespec later[2] = {{time(nullptr) + 5, 0}, {time(nullptr) + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (fs + "/d/a.txt").c_str(), later, 0), 0);
    ZqvcResult one = zqvc({"i", fs, "-incrbydate"});
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    EXPECT_EQ(zqvcCount(one.out, "Normal File-->"), 1) << one.out;
    EXPECT_NE(one.out.find(fs + "/d/a.txt [Sent]"), std::string::npos) << one.out;

    // SELECTIVE and ARCHIVE refuse a file space alone.
    struct Refusal {
        const char* cmd;
        int status;
    } refusals[] = {{"sel", 4}, {"ar", 255}};
    // Both commands give the same message but end with different statuses, hence a status for each
    // row.
    for (const Refusal& c : refusals) {
        ZqvcResult r = zqvc({c.cmd, fs});
        EXPECT_EQ(r.status, c.status) << c.cmd << r.out << r.err;
        EXPECT_NE(r.err.find("QEL1081E"), std::string::npos) << c.cmd << r.err;
        EXPECT_EQ(r.out.find("[Sent]"), std::string::npos) << c.cmd << r.out;
    }
}

TEST_F(FileSpace, AnObjectAtTheRootGoesWithTheRoot)
{
    for (const char* cmd : {"sel", "ar"}) {
        ZqvcResult r = zqvc({cmd, fs + "/top.txt"});
        EXPECT_EQ(r.status, 0) << cmd << r.out << r.err;
        EXPECT_NE(r.out.find(fs + "/top.txt [Sent]"), std::string::npos) << cmd << r.out;
        // The file must go at the first attempt, so the output is searched for failures and
        // retries besides the status.
        EXPECT_EQ(r.out.find("Unsuccessful"), std::string::npos) << cmd << r.out;
        EXPECT_EQ(r.out.find("Retry"), std::string::npos) << cmd << r.out;
    }
    ZqvcResult q = zqvc({"q", "ba", fs + "/top.txt"});
    EXPECT_NE(q.out.find(fs + "/top.txt"), std::string::npos) << q.out;
    // The root itself comes back with a restore of the file space's objects.
    std::string dest = work.file("back");
    ZqvcResult r = zqvc({"rest", fs + "/top.txt", dest + "/"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Compares the content, so an empty file of the right name would not pass.
    EXPECT_EQ(zqtReadFile(dest + "/top.txt"), "top\n") << r.out;
}

TEST_F(Select, ADirectoryGoneLocallyExpiresWhatTheOperandSelects)
{
    // One incremental over a tree whose folder sub was removed. With the pattern *.c the two .c
    // files below sub expire, while t.txt and the folders stay active; with * everything from sub
    // down expires; with -dirsonly and *.c nothing does.
    struct Case {
        const char*              name;
        std::string              pattern;
        std::vector<std::string> options;
        std::vector<std::string> expired;   // below d, the rest stays active
    } cases[] = {
        {"files of a pattern", "*.c", {"-subdir=yes"}, {"/sub/c.c", "/sub/deep/x.c"}},
        {"every object", "*", {"-subdir=yes"}, {"/sub", "/sub/c.c", "/sub/t.txt", "/sub/deep", "/sub/deep/x.c"}},
        {"directories only", "*.c", {"-subdir=yes", "-dirsonly"}, {}},
    };
    // Every name looked up after the run. a.c is still on disk, so no case lists it as expired.
    const std::vector<std::string> all{"/a.c", "/sub", "/sub/c.c", "/sub/t.txt", "/sub/deep", "/sub/deep/x.c"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = work.file(std::string("gone-") + c.name);
        for (const char* p : {"", "/sub", "/sub/deep"}) mkdir((d + p).c_str(), 0755);
        for (const char* f : {"/a.c", "/sub/c.c", "/sub/t.txt", "/sub/deep/x.c"}) zqtWriteFile(d + f, f);
        ASSERT_EQ(zqvc({"i", d + "/", "-subdir=yes"}).status, 0);
        // The folder name contains the case's name with its spaces, hence the quotes. The echo
        // runs only if rm succeeded, so "ok" proves that sub is gone.
        ASSERT_EQ(zqtCommandOutput("rm -r '" + d + "/sub' && echo ok"), "ok");
        std::vector<std::string> args{"i", d + "/" + c.pattern};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ZqvcResult r = zqvc(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        ZqvcResult q = zqvc({"q", "ba", d + "/*", "-subdir=yes"});
        for (const std::string& n : all) {
            bool gone = std::find(c.expired.begin(), c.expired.end(), n) != c.expired.end();
            EXPECT_EQ(q.out.find("  A  " + d + n + "\n") == std::string::npos, gone) << n << "\n" << r.out << q.out;
        }
    }
}
