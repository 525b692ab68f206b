// Restores of one fixture tree as zqvc processes against the loopback
// server, on both roads (no-query: "DIR/*"; classic: -latest, a single
// file, a partial wildcard), to a new place and in place with each answer
// to "the file exists", each result compared with the expected tree by an
// independent walk: kinds, contents, link targets, modes, owners, times
// (before 1970 and after 2038 too), hard-link groups and holes.
#include "tests/cli/zqvcrun.h"
#include "tests/support/childrun.h"
#include "tests/support/privtest.h"
#include "tests/support/treetable.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// A negative time, since it lies before 1970; it fails wherever a time is handled as unsigned.
constexpr int64_t kOld = -300000000;       // 1960
// Larger than 2147483647, so it does not fit a signed 32-bit time, though it still fits an
// unsigned one.
constexpr int64_t kAfter2038 = 2600000000; // 2052
// Larger than 4294967295, so an unsigned 32-bit time is too small as well.
constexpr int64_t kAfter2106 = 5000000000; // 2128
constexpr int64_t kDay = 86400;

// Builds the standard input for a run that asks again and again; an n of 0 gives an empty string.
std::string lines(const char* answer, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += answer;
    return s;
}

// No differences give an empty string, so the tests compare with "" and a failure prints one
// difference to a line.
std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v) s += x + "\n";
    return s;
}

// Builds the same table twice: src is backed up and later damaged and restored, while ref stays as
// the expected result. The one backup made in SetUp serves all restores of a test, so inPlace can
// rebuild and change src as often as it likes.
struct RestAccept : ZqvcServer {
    std::string src, ref;
    uid_t other = (uid_t)-1;
    gid_t otherGroup = (gid_t)-1;
    std::vector<ZqtEntry> table;

    void SetUp() override
    {
        ZqvcServer::SetUp();
        ZQT_REQUIRE_TEST_USERS("files of other owners and set-user-id files");
        // Has to come before fixture(), which copies both ids into the entries of the other user.
        ASSERT_TRUE(zqtUserIds(ZQT_OWN_USER, &other, &otherGroup));
        startServer(scenarioConfig());
        if (HasFatalFailure()) return;
        table = fixture();
        src = work.file("src");
        ref = work.file("ref");
        ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(ref.c_str(), 0755), 0);
        ASSERT_EQ(zqtMakeTree(src, table), "");
        ASSERT_EQ(zqtMakeTree(ref, table), "");
        // Checks the tree builder and the comparison against each other before anything is backed
        // up, so that a later difference can be put down to the backup or the restore.
        ASSERT_EQ(zqtCompareTrees(ref, src), std::vector<std::string>{});
        ZqvcResult b = zqvc({"sel", src + "/*", "-subdir=yes"}, "", 60);
        ASSERT_EQ(b.status, 0) << b.out << b.err;
    }

    // Lists the tree with each folder ahead of what it holds and d/h1 ahead of its other names.
    // Entries added later should keep that order.
    std::vector<ZqtEntry> fixture() const
    {
        // The default time 1500000000 is written out again in change() and in the check of h1
        // after the partial restore, so all three change together.
        auto file = [](std::string p, std::string c, mode_t m = 0644, int64_t t = 1500000000) {
            ZqtEntry e;
            e.path = std::move(p);
            e.content = std::move(c);
            e.mode = m;
            e.mtime = t;
            return e;
        };
        auto dir = [](std::string p, mode_t m = 0755, int64_t t = 1400000000) {
            ZqtEntry e;
            e.path = std::move(p);
            e.kind = ZqtKind::Dir;
            e.mode = m;
            e.mtime = t;
            return e;
        };
        std::vector<ZqtEntry> t{dir("d"), dir("e", 0750, kOld), dir("d/old dir", 0755, kOld - kDay),
                                dir("d/future dir", 0755, kAfter2038)};
        t.push_back(file("d/plain", "plain text\n"));
        t.push_back(file("d/empty", "", 0600));
        t.push_back(file("d/setuid", "#!/bin/sh\n", 04755));
        t.push_back(file("d/mode000", "nobody reads this\n", 0));
        t.push_back(file("d/old", "from 1960\n", 0644, kOld));
        t.push_back(file("d/future", "from 2052\n", 0644, kAfter2038));
        t.push_back(file("d/far future", "from 2128\n", 0644, kAfter2106));
        t.push_back(file("d/name with  spaces", "spaces\n"));
        t.push_back(file("d/-leading dash", "dash\n"));
        // The literal is split because d and e are hexadecimal digits: written in one piece, the
        // last escape would swallow them and no longer fit a char.
        t.push_back(file("d/\xc3\xbcnic\xc3\xb6" "de", "utf-8\n"));
        // The wildcard characters are part of the name here, so the restore must take this path
        // literally and not as a pattern.
        t.push_back(file("d/star*and?mark", "wild\n"));
        ZqtEntry sparse = file("d/sparse", "head of a sparse file");
        // 8 << 20 is 8388608 bytes against 21 bytes of content, so nearly the whole file is hole.
        sparse.holeTo = 8 << 20;
        t.push_back(sparse);
        t.push_back(file("d/h1", "one file, three names\n", 0640));
        ZqtEntry h2 = file("d/h2", "");
        h2.linkOf = "d/h1";
        // Copying h2 takes over its linkOf, so all three names form one group, and this one lies
        // in another folder than the first two.
        ZqtEntry h3 = h2;
        h3.path = "e/h3";
        t.push_back(h2);
        t.push_back(h3);
        ZqtEntry lnk;
        lnk.kind = ZqtKind::Symlink;
        // Covers a relative, an absolute, a dangling and a folder target; each has to come back as
        // the stored text, without being followed.
        for (auto [p, to] : {std::pair{"d/link-rel", "plain"}, {"d/link-abs", "/etc/passwd"},
                             {"d/link-dangling", "nowhere/at all"}, {"e/link-dir", "../d"}}) {
            lnk.path = p;
            lnk.target = to;
            t.push_back(lnk);
        }
        ZqtEntry fifo = file("d/fifo", "", 0640);
        fifo.kind = ZqtKind::Fifo;
        t.push_back(fifo);
        ZqtEntry theirs = file("d/theirs", "another user's\n", 0640);
        theirs.uid = other;
        theirs.gid = otherGroup;
        // On Linux a change of owner clears the set-user-id bit of an executable, so this entry
        // shows a restore that sets the mode before the owner.
        ZqtEntry theirSetuid = file("d/their setuid", "#!/bin/sh\n", 04750);
        theirSetuid.uid = other;
        theirSetuid.gid = otherGroup;
        ZqtEntry theirDir = dir("d/their dir", 0750);
        theirDir.uid = other;
        theirDir.gid = otherGroup;
        ZqtEntry inTheirs = file("d/their dir/f", "inside\n", 0600);
        inTheirs.uid = other;
        inTheirs.gid = otherGroup;
        t.insert(t.end(), {theirs, theirSetuid, theirDir, inTheirs});
        // Modes 0 and 0555 would keep an unprivileged process from creating the file inside, so a
        // folder's final mode has to wait until its contents are there.
        t.push_back(dir("d/locked", 0));
        t.push_back(file("d/locked/f", "behind mode 000\n", 0600));
        t.push_back(dir("d/readonly", 0555));
        t.push_back(file("d/readonly/f", "in a read-only folder\n", 0444));
        std::string deep = "e";
        // Makes a chain of 30 nested folders, "e/level 0/level 1/..." and so on, each one second
        // later than its parent, so a time given to the wrong level is noticed.
        for (int i = 0; i < 30; ++i) {
            deep += "/level " + std::to_string(i);
            t.push_back(dir(deep, 0755, 1300000000 + i));
        }
        t.push_back(file(deep + "/leaf", "at the bottom\n"));
        return t;
    }

    // What a user does to the tree after the backup: edits, a mode, a
    // removed file, folder and link. Removals are left out for the tree a
    // restore that replaces nothing must give; there the removed name of
    // the edited link group comes back as a file of its own (a name kept
    // as the user left it is no first name to link to).
    void change(const std::string& root, bool remove)
    {
        if (!remove) {
            // The name is unlinked before it is written, because writing through it would change
            // the file it shares with d/h1. This also has to happen before d/h1 is edited below,
            // or h3 would pick up the edit.
            unlink((root + "/e/h3").c_str());
            zqtWriteFile(root + "/e/h3", "one file, three names\n");
            chmod((root + "/e/h3").c_str(), 0640);
            // Gives the new file the time that the backup holds for the group, as the restore will
            // do.
            struct timespec ts[2] = {{1500000000, 0}, {1500000000, 0}};
            utimensat(AT_FDCWD, (root + "/e/h3").c_str(), ts, 0);
        }
        zqtWriteFile(root + "/d/plain", "edited since\n");
        // The mode goes first, since mode 0 would refuse the write to an unprivileged user; it
        // stays at 0644 and is thus a second change to undo.
        chmod((root + "/d/mode000").c_str(), 0644);
        zqtWriteFile(root + "/d/mode000", "edited too\n");
        chmod((root + "/d/setuid").c_str(), 0700);
        // h2 is the same file and changes with it, so a restore that replaces has to mend the
        // whole group.
        zqtWriteFile(root + "/d/h1", "edited through one name\n");
        unlink((root + "/d/link-rel").c_str());
        ASSERT_EQ(symlink("elsewhere", (root + "/d/link-rel").c_str()), 0);
        // What is missing raises no "exists" question, so these objects come back even when
        // nothing is replaced. That is why the tree that stands for the kept state does not lose
        // them.
        if (remove) {
            unlink((root + "/d/old").c_str());
            unlink((root + "/d/fifo").c_str());
            unlink((root + "/e/h3").c_str());
            unlink((root + "/d/link-dangling").c_str());
            // Takes away 29 of the 30 nested folders together with the leaf; the quotes are needed
            // for the blanks in the names.
            ASSERT_EQ(system(("rm -rf '" + root + "/e/level 0/level 1'").c_str()), 0);
        }
        // Sets one fixed time, because src and kept are edited at different moments and would
        // otherwise differ in the times of files that the restore leaves alone.
        for (const char* edited : {"/d/plain", "/d/mode000", "/d/h1"}) {
            struct timespec ts[2] = {{1700000000, 0}, {1700000000, 0}};
            utimensat(AT_FDCWD, (root + edited).c_str(), ts, 0);
        }
        // Folders get their times back from the restore either way.
        for (const ZqtEntry& e : table)
            if (e.kind == ZqtKind::Dir) {
                // The second element is the modification time. Folders that were just removed make
                // the call fail, which is ignored on purpose.
                struct timespec ts[2] = {{(time_t)e.mtime, 0}, {(time_t)e.mtime, 0}};
                utimensat(AT_FDCWD, (root + "/" + e.path).c_str(), ts, 0);
            }
    }

    // Starts from an empty folder, so nothing from an earlier round survives. Its assertions end
    // this helper only, not the calling test.
    void fresh(const std::string& root)
    {
        ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(zqtMakeTree(root, table), "");
    }

    // Leftovers of a restore under final or temporary names.
    static std::vector<std::string> temporaries(const std::string& root)
    {
        std::vector<std::string> out;
        // A restore that finished must leave no name with this part in it, at any depth of the
        // tree.
        for (const std::string& n : zqtTreeNames(root))
            if (n.find(".zqrestore.") != std::string::npos) out.push_back(n);
        return out;
    }

    // In place, with each answer to "the file exists" on one road.
    void inPlace(const std::vector<std::string>& road)
    {
        std::string kept = work.file("kept");
        // The member replaced selects the expected tree: ref when existing objects are
        // overwritten, kept when they are left. The repeated answers hold 200 lines, more than the
        // 63 entries of the table, so the input cannot run out while each object is asked about
        // once.
        struct Answer {
            const char* what;
            std::vector<std::string> options;
            std::string input;
            bool replaced;
        } answers[] = {
            {"replace all", {"-replace=all"}, "", true},
            {"replace none", {"-replace=no"}, "", false},
            {"replace, each asked", {"-replace=prompt"}, lines("1\n", 200), true},
            {"skip, each asked", {"-replace=prompt"}, lines("3\n", 200), false},
            {"all, asked once", {"-replace=prompt"}, "2\n", true},
            {"skip all, asked once", {"-replace=prompt"}, "4\n", false},
            {"the end of the input skips", {"-replace=prompt"}, "", false},
        };
        for (const Answer& a : answers) {
            SCOPED_TRACE(a.what);
            // Each round rebuilds both trees, since the restore before it has already altered src.
            fresh(src);
            change(src, true);
            fresh(kept);
            change(kept, false);
            std::vector<std::string> args{"rest", src + "/*", "-subdir=yes"};
            args.insert(args.end(), road.begin(), road.end());
            args.insert(args.end(), a.options.begin(), a.options.end());
            ZqvcResult r = zqvc(args, a.input, 60);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            // The comparison covers the whole tree, so the objects that were removed are checked
            // in the same step as the edited ones.
            EXPECT_EQ(joined(zqtCompareTrees(a.replaced ? ref : kept, src)), "") << r.out << r.err;
            EXPECT_EQ(temporaries(src), std::vector<std::string>{});
            // A question answered for all is asked once; at the end of the
            // input each is answered once.
            if (a.input.size() == 2) {
                // Two characters are one digit and its newline, which singles out the answers 2
                // and 4; the repeated answers are 400 characters long.
                EXPECT_EQ(zqvcCount(r.out, "exists."), 1) << r.out;
            } else if (a.input.empty()) {
                // This branch also takes the runs with -replace=all and -replace=no, so it sets an
                // upper limit of one question per entry and no lower one.
                EXPECT_LE(zqvcCount(r.out, "exists."), (int)table.size()) << r.out;
            }
        }
    }
};

} // namespace

TEST_F(RestAccept, ToANewPlaceOnBothRoads)
{
    for (const RestoreRoad& road : restoreRoads()) {
        SCOPED_TRACE(road.what);
        // Each road gets its own destination, so the second restore does not run into files left
        // by the first.
        std::string dest = work.file(std::string("to-") + road.what);
        std::vector<std::string> args{"rest", src + "/*", dest + "/", "-subdir=yes"};
        args.insert(args.end(), road.options.begin(), road.options.end());
        ZqvcResult r = zqvc(args, "", 60);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // The last folder of the source operand is kept below the destination, hence the "/src".
        EXPECT_EQ(joined(zqtCompareTrees(ref, dest + "/src")), "") << r.out << r.err;
        EXPECT_EQ(temporaries(dest), std::vector<std::string>{});
    }
}

TEST_F(RestAccept, ClassicSingleFileAndPartialWildcard)
{
    std::string one = work.file("one");
    // Without a trailing slash the destination is the name of the new file itself, not a folder to
    // put it in.
    ZqvcResult r = zqvc({"rest", src + "/d/old", one}, "", 60);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    struct stat a, b;
    ASSERT_EQ(lstat(one.c_str(), &b), 0) << r.out << r.err;
    ASSERT_EQ(lstat((ref + "/d/old").c_str(), &a), 0);
    EXPECT_EQ(zqtReadFile(one), zqtReadFile(ref + "/d/old"));
    // The file is the one from 1960, so this also checks a negative time on the classic road.
    EXPECT_EQ(b.st_mtime, a.st_mtime);
    EXPECT_EQ(b.st_mode, a.st_mode);

    // Every name that begins "h" in the folder: the link group is one file.
    std::string part = work.file("part");
    // Only d/h1 and d/h2 match; e/h3 belongs to the same link group but lies outside the folder.
    r = zqvc({"rest", src + "/d/h*", part + "/"}, "", 60);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string expect = work.file("expect");
    ASSERT_EQ(mkdir(expect.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((expect + "/d").c_str(), 0755), 0);
    // Links to the file in ref instead of copying it, so content, mode and link group of the
    // expected tree are right without further steps.
    ASSERT_EQ(link((ref + "/d/h1").c_str(), (expect + "/d/h1").c_str()), 0);
    ASSERT_EQ(link((ref + "/d/h1").c_str(), (expect + "/d/h2").c_str()), 0);
    ZqtCompare how;
    how.times = false;   // the folder d is not restored here
    std::vector<std::string> diff = zqtCompareTrees(expect, part, how);
    // The folder itself was made by the restore, not restored.
    diff.erase(std::remove_if(diff.begin(), diff.end(),
                              [](const std::string& s) { return s.find(": /d ") != std::string::npos; }),
               diff.end());
    EXPECT_EQ(joined(diff), "") << r.out << r.err;
    struct stat h1, h2;
    ASSERT_EQ(stat((part + "/d/h1").c_str(), &h1), 0);
    ASSERT_EQ(stat((part + "/d/h2").c_str(), &h2), 0);
    // Equal inode numbers in one folder mean that both names were restored as a single file.
    EXPECT_EQ(h1.st_ino, h2.st_ino);
    // Times were left out of the tree comparison, so the file's own time is checked here.
    EXPECT_EQ(h1.st_mtime, 1500000000);
}

// An empty road adds no option to the command line, which leaves the restore on its default road.
TEST_F(RestAccept, InPlaceOnTheNoQueryRoad) { inPlace({}); }

TEST_F(RestAccept, InPlaceOnTheClassicRoad) { inPlace({"-latest"}); }
