// The local tree and its filter on a temporary tree: the groups of the
// machine, the node found for a path, subdirectories and files in the
// order of `LC_ALL=C ls`, and the files a filter leaves visible (as root
// and as a test user) against a Python reference over os.lstat.
#include "gui/controllers/clienttree.h"
#include "gui/controllers/filterengine.h"
#include "jur/psinit.h"
#include "runtime/dates.h"
#include "runtime/int64.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "tests/support/childrun.h"
#include "tests/support/privtest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the local tree and its filter engine over a directory made by makeFixture and compares the
// result with independent answers: ls for the order of names, a Python script for the filter.
// Local sets up the process and then the tree; a test finds a node by path, loads it and reads the
// files from the node's chain of pets. filterLines and referenceLines both give one line per entry
// of kCriteria, so the outputs compare as whole strings. Tests that need an ordinary user copy
// this program and run a LocalTreeChild test in a child process.
ZqtChild command(std::vector<std::string> argv)
{
    ZqtChild c;
    c.argv = std::move(argv);
    return c;
}

// Empty lines are dropped, so a command that prints no names gives an empty vector.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

// The process set up as the program does it before any tree exists: its
// privilege (whether the owner rule applies) is read when a tree is made.
struct ProcessSetup {
    ProcessSetup()
    {
        char prog[] = "localtree_test";
        char* argv[] = {prog, nullptr};
        psInitialization(argv);
        nlsInit();
    }
};

// The process setup is a base class so that its constructor runs before the member t is built.
// machine is initialised through t, so it has to stay declared after it.
struct Local : ProcessSetup {
    DcgClientFileSystemTree t{FUNC_BACKUP};
    cgLink_t machine = t.cgInsChild(nullptr, t.cgCreateMachineNode("machine", SEL_NONE));
    // Follows the sibling chain from the given link; a null link gives an empty vector.
    std::vector<std::string> names(cgLink_t first)
    {
        std::vector<std::string> out;
        for (cgLink_t l = first; l; l = t.cgGetSibling(l)) out.push_back(t.cgGetNodeName(l));
        return out;
    }
};

// A fixture of names that sort differently by byte and by locale, sizes
// around the kilobyte steps, three modification days and a pipe.
void makeFixture(const std::string& top)
{
    // In byte order these come out as Sub2, _x, a b, sub: capitals sort before the underscore, and
    // the underscore before small letters.
    for (const char* d : {"sub", "Sub2", "_x", "a b"}) ASSERT_EQ(mkdir((top + "/" + d).c_str(), 0755), 0);
    // This makes sub the one directory with a subdirectory, which the expander check relies on.
    ASSERT_EQ(mkdir((top + "/sub/inner").c_str(), 0755), 0);
    struct { const char* name; size_t size; int daysAgo; } files[] = {
        {"abc", 0, 0}, {"Abc.txt", 1023, 1}, {"b.txt", 1024, 2}, {"zz", 2047, 0}, {"ab", 2048, 1},
        {"c.tar.gz", 5000, 2}, {"txt", 10, 0}, {"a?c", 3, 1}, {"sub/in.txt", 1, 0},
    };
    time_t now = time(nullptr);
    for (const auto& f : files) {
        std::string p = top + "/" + f.name;
        zqtWriteFile(p, std::string(f.size, 'x'));
        // The extra hour puts the files 1, 25 and 49 hours back, so a limit of exactly one day
        // falls clearly between two groups and not on the edge of one.
        struct timeval tv[2] = {{now, 0}, {now - f.daysAgo * 86400 - 3600, 0}};
        ASSERT_EQ(utimes(p.c_str(), tv), 0);
    }
    ASSERT_EQ(mkfifo((top + "/pipe").c_str(), 0644), 0);
}

// The reference: for each criterion line "mode mask sizemode kb type", the
// names of the files of dir whose lstat matches.
const char* kFilterReference = R"(
import fnmatch, os, stat, sys, time
d = sys.argv[1]
day = lambda t: time.localtime(t)[:6]
names = sorted(n for n in os.listdir(d) if not stat.S_ISDIR(os.lstat(os.path.join(d, n)).st_mode))
for line in sys.stdin:
    mode, mask, sizemode, kb, typ, dmode, dfrom, dto = line.split('\t')
    mode, sizemode, kb, typ, dmode = int(mode), int(sizemode), int(kb), int(typ), int(dmode)
    lo, hi = sorted((day(int(dfrom)), day(int(dto))))
    mask = '' if mask == '-' else mask
    out = []
    for n in names:
        st = os.lstat(os.path.join(d, n))
        special = not (stat.S_ISREG(st.st_mode) or stat.S_ISLNK(st.st_mode))
        if typ == 2 and special or typ == 3 and not special: continue
        size = st.st_size // 1024
        if not (size >= kb if sizemode == 1 else size == kb if sizemode == 2 else size <= kb): continue
        m = day(st.st_mtime)
        if dmode == 2 and not m < day(int(dfrom)): continue
        if dmode == 3 and not m > day(int(dfrom)): continue
        if dmode == 4 and m[:3] != day(int(dfrom))[:3]: continue
        if dmode == 5 and not lo <= m <= hi: continue
        if mode != 1 and mask:
            if mode == 2 and not fnmatch.fnmatchcase(n, mask): continue
            if mode == 3 and not n.startswith(mask): continue
            if mode == 4 and not n.endswith(mask): continue
            if mode == 5 and mask not in n: continue
            if mode == 6 and n != mask: continue
        out.append(n)
    print(' '.join(out) if out else '-')
)";

// Dates are given as seconds before now (0: now).
struct Criterion { int mode; const char* mask; int sizeMode; int kb; int type; int dateMode = 1, from = 0, to = 0; };
// Sizes compare in whole kilobytes: 1023 bytes count as 0, 1024 and 2047 as 1, 2048 as 2 and 5000
// as 4. So size mode 2 with 1 KB finds b.txt and zz. The date offsets fit the ages of the fixture
// files: 2 * 86400 + 3600 seconds is the 49 hours of the oldest group, and the range from 7200 to
// 2 * 86400 seconds encloses the group at 25 hours but neither of the others.
const Criterion kCriteria[] = {
    {1, "", 1, 0, 1},        {2, "*", 1, 0, 1},      {2, "a?c", 1, 0, 1},    {2, "*.txt", 1, 0, 1},
    {2, "[ab]*", 1, 0, 1},   {3, "ab", 1, 0, 1},     {4, "c", 1, 0, 1},      {4, "txt", 1, 0, 1},
    {5, "b", 1, 0, 1},       {6, "zz", 1, 0, 1},     {6, "", 1, 0, 1},       {1, "", 2, 0, 1},
    {1, "", 3, 1, 1},        {1, "", 1, 2, 1},       {1, "", 2, 1, 1},       {1, "", 1, 0, 2},
    {1, "", 1, 0, 3},        {2, "*b*", 3, 1, 2},
    {1, "", 1, 0, 1, 2, 86400},           {1, "", 1, 0, 1, 3, 86400},
    {1, "", 1, 0, 1, 4, 2 * 86400 + 3600}, {1, "", 1, 0, 1, 5, 7200, 2 * 86400},   // range given late to early
    {1, "", 1, 0, 1, 5, 2 * 86400, 7200}, {2, "*c*", 1, 0, 1, 3, 3 * 86400},
};
// Read once at program start, so the tree's criteria and the script's input are derived from the
// same second however long the test runs.
time_t kNow = time(nullptr);

// Visible files of dir under each criterion, one line each, as the reference prints them.
std::string filterLines(Local& l, const std::string& dir)
{
    cgLink_t node = l.t.cgGetNodeFromDir(dir.c_str(), nullptr);
    EXPECT_NE(node, nullptr) << dir;
    if (!node) return "";
    EXPECT_EQ(l.t.cgLoadNode(node, 1, 0), RC_OK);
    // This engine belongs to the tree and hides files; the finder made in each round is a separate
    // engine that marks matches in the same tree.
    DcgFilterEngine* f = l.t.cgGetFilterEngine();
    f->cgSetStartNode(node);
    std::string out;
    for (const auto& c : kCriteria) {
        // A reset leaves the date criteria as they are.
        nfDate today;
        dateLocal(&today);
        f->cgSetModDates(&today, &today, FLT_DATE_ANY);
        EXPECT_EQ(f->cgReset(), RC_OK);
        // Selected afresh in each round, because the previous filter took the selection from the
        // files it hid and a reset does not give it back. Without this the check for SEL_FULL on
        // visible files would fail from the second round on.
        l.t.cgSetSelectionState(node, SEL_FULL, 1);
        f->cgSetFileMask(c.mask, (uint8_t)c.mode);
        f->cgSetSpecSize(pkFrom64((uint64_t)c.kb), (uint8_t)c.sizeMode);
        f->cgSetSpecType((uint16_t)c.type);
        nfDate from, to;
        struct tm tm;
        time_t t = kNow - c.from;
        // The limits are broken down in local time, as the script does with time.localtime, so
        // both sides agree on where a day begins.
        localtime_r(&t, &tm);
        dateConvert(&tm, &from);
        t = kNow - c.to;
        localtime_r(&t, &tm);
        dateConvert(&tm, &to);
        f->cgSetModDates(&from, &to, (uint8_t)c.dateMode);
        // A find with the same criteria marks the same files.
        DcgFilterEngine finder(&l.t);
        finder.cgSetFileMask(c.mask, (uint8_t)c.mode);
        finder.cgSetSpecSize(pkFrom64((uint64_t)c.kb), (uint8_t)c.sizeMode);
        finder.cgSetSpecType((uint16_t)c.type);
        finder.cgSetModDates(&from, &to, (uint8_t)c.dateMode);
        finder.cgSetStartNode(node);
        // The find runs before the filter hides files in this round. Its outcome is read from the
        // match marks, the filter's from visibility, so one pass over the pets can collect both.
        int found = finder.cgDoSearch();
        EXPECT_EQ(f->cgDoFilter(node), RC_OK);
        std::string line, marked;
        for (cgLink_t p = l.t.cgGetPet(node); p; p = l.t.cgGetSibling(p)) {
            // Node names start with a slash; the + 1 below skips it so that the names equal those
            // of os.listdir.
            bool shown = l.t.cgIsNodeVisible(p);
            if (l.t.cgIsMatch(p)) marked += (marked.empty() ? "" : " ") + std::string(l.t.cgGetNodeName(p) + 1);
            // A file the filter hides is no longer selected.
            EXPECT_EQ(l.t.cgGetSelectionState(p), shown ? SEL_FULL : SEL_NONE) << l.t.cgGetNodeName(p);
            if (shown) line += (line.empty() ? "" : " ") + std::string(l.t.cgGetNodeName(p) + 1);
        }
        EXPECT_EQ(marked, line) << "find and filter differ for the mask " << c.mask;
        // A find without a match is expected to report RC_FILE_NOT_FOUND and not RC_OK, while the
        // filter returns RC_OK even when it hides all files.
        EXPECT_EQ(found, line.empty() ? RC_FILE_NOT_FOUND : RC_OK);
        // The start directory is expected to carry a match mark itself when one of its files
        // matched, and none otherwise.
        EXPECT_EQ(l.t.cgIsMatch(node), !line.empty());
        // The dash keeps an empty result as a line of its own, so line n of both outputs belongs
        // to criterion n.
        out += (line.empty() ? "-" : line) + "\n";
    }
    return out;
}

// Writes one tab-separated line per criterion for the script's standard input, with the dates
// turned into absolute seconds. The criterion {3, "ab", 1, 0, 1} becomes 3, ab, 1, 0, 1, 1 and
// then kNow twice. An empty mask travels as "-", which the script turns back, so a mask that
// really is "-" cannot be expressed here.
std::string referenceLines(const std::string& dir, const std::string& scratch)
{
    std::string input;
    for (const auto& c : kCriteria)
        input += std::to_string(c.mode) + "\t" + (c.mask[0] ? c.mask : "-") + "\t" + std::to_string(c.sizeMode) +
                 "\t" + std::to_string(c.kb) + "\t" + std::to_string(c.type) + "\t" + std::to_string(c.dateMode) + "\t" +
                 std::to_string(kNow - c.from) + "\t" + std::to_string(kNow - c.to) + "\n";
    // The callers pass a subdirectory of dir as scratch. In dir itself ref.py would appear among
    // the names being compared.
    zqtWriteFile(scratch + "/ref.py", kFilterReference);
    ZqtChild c = command({"python3", scratch + "/ref.py", dir});
    c.input = input;
    ZqtChildResult r = zqtRunChild(c);
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

} // namespace

TEST(LocalTree, GroupsPathsAndTheOrderOfLs)
{
    TempDir tmp;
    makeFixture(tmp.path());
    Local l;
    ASSERT_NE(l.machine, nullptr);
    ASSERT_EQ(l.t.cgLoadNode(l.machine, 0, 0), RC_OK);
    std::vector<int> types;
    // The groups are expected in this fixed order directly below the machine once it is loaded.
    for (cgLink_t g = l.t.cgGetChild(l.machine); g; g = l.t.cgGetSibling(g)) types.push_back(l.t.cgGetNodeType(g));
    EXPECT_EQ(types, (std::vector<int>{NODE_NETWORK_GROUP, NODE_REMOVABLE_GROUP, NODE_LOCAL_GROUP}));

    // The test has loaded nothing below the groups, yet expects the lookup by path to find the
    // node.
    cgLink_t sub = l.t.cgGetNodeFromDir((tmp.path() + "/sub").c_str(), nullptr);
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(l.t.cgGetNodeName(sub), "/sub");
    char fs[FST_FS_MAX + 1], path[FST_PATH_MAX + 1];
    ASSERT_EQ(l.t.cgGetFilespacePath(sub, 0, fs, path, nullptr, nullptr), RC_OK);
    // In the file space "/" the path is already complete, and joining the two would double the
    // slash: "/" and "/tmp/x/sub" would give "//tmp/x/sub".
    EXPECT_EQ(std::string(fs) == "/" ? std::string(path) : std::string(fs) + path, tmp.path() + "/sub");
    // A longer name must not match sub by its prefix, and a path whose last part does not exist
    // must give null and not the deepest directory that does.
    EXPECT_EQ(l.t.cgGetNodeFromDir((tmp.path() + "/subx").c_str(), nullptr), nullptr);
    EXPECT_EQ(l.t.cgGetNodeFromDir((tmp.path() + "/sub/inner/none").c_str(), nullptr), nullptr);

    cgLink_t top = l.t.cgGetParent(sub);
    // ls -p ends directory names with a slash, by which grep tells them from files, and tr then
    // removes it. The directory is passed as $0, so its path needs no quoting inside the script.
    ZqtChildResult dirs = zqtRunChild(command({"sh", "-c", "cd \"$0\" && LC_ALL=C ls -1A -p | grep /$ | tr -d /", tmp.path()}));
    ZqtChildResult files = zqtRunChild(command({"sh", "-c", "cd \"$0\" && LC_ALL=C ls -1A -p | grep -v /$", tmp.path()}));
    std::vector<std::string> gotDirs, gotFiles;
    for (const auto& n : l.names(l.t.cgGetChild(top))) gotDirs.push_back(n.substr(1));
    for (const auto& n : l.names(l.t.cgGetPet(top))) gotFiles.push_back(n.substr(1));
    EXPECT_EQ(gotDirs, lines(dirs.output));
    EXPECT_EQ(gotFiles, lines(files.output));
    // Only the directory with a subdirectory shows an expander.
    for (cgLink_t d = l.t.cgGetChild(top); d; d = l.t.cgGetSibling(d))
        EXPECT_EQ(l.t.cgIsCollapsable(d), std::string(l.t.cgGetNodeName(d)) == "/sub") << l.t.cgGetNodeName(d);
}

TEST(LocalTree, FilteredFilesEqualTheReference)
{
    TempDir tmp;
    makeFixture(tmp.path());
    Local l;
    EXPECT_EQ(filterLines(l, tmp.path()), referenceLines(tmp.path(), tmp.path() + "/sub"));
}

TEST(LocalTree, FilteredFilesEqualTheReferenceAsATestUser)
{
    ZQT_REQUIRE_TEST_USERS("the filter run by an ordinary user");
    ZqtUserDir dir;
    // The child runs from a copy of this program in the user's directory, so the test user needs
    // no access to the place it was built in.
    std::string prog = dir.copyIn(zqtSelfPath(), "localtree_test", 0755);
    ASSERT_FALSE(prog.empty());
    ZqtChild c;
    c.user = ZQT_RUN_USER;
    c.dir = dir.path();
    zqtRunChildTest(prog, "LocalTreeChild.FilteredFiles", c);
}

TEST(LocalTreeChild, FilteredFiles)
{
    // Root would run the case the parent process already covers, so the child insists on an
    // ordinary user.
    ASSERT_NE(getuid(), 0u);
    TempDir tmp;
    makeFixture(tmp.path());
    Local l;
    EXPECT_EQ(filterLines(l, tmp.path()), referenceLines(tmp.path(), tmp.path() + "/sub"));
}

TEST(LocalTree, ResetShowsTheFilesAgainAndRepairsTheSelection)
{
    TempDir tmp;
    makeFixture(tmp.path());
    Local l;
    cgLink_t top = l.t.cgGetNodeFromDir(tmp.path().c_str(), nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(l.t.cgLoadNode(top, 1, 0), RC_OK);
    DcgFilterEngine* f = l.t.cgGetFilterEngine();
    f->cgSetStartNode(top);
    l.t.cgSetSelectionState(top, SEL_FULL, 1);
    // The pattern needs the dot: Abc.txt and b.txt match, while the file named txt does not.
    f->cgSetFileMask("*.txt", FLT_NAME_PATTERN);
    ASSERT_EQ(f->cgDoFilter(top), RC_OK);
    EXPECT_EQ(l.t.cgNodeIsFiltered(top), 1);
    // Under a filter the walk hands out the selected files, reading the
    // selected directories it descends; a directory's files come first.
    std::vector<std::string> units;
    // A null link starts the walk; each call then moves u on to the next selected node until the
    // function returns false.
    cgLink_t u = nullptr;
    while (l.t.cgGetNextSelection(&u, 0)) units.push_back(l.t.cgGetNodeName(u));
    // /in.txt comes from the directory sub, which is selected along with top, so the name filter
    // applies below the start directory too.
    EXPECT_EQ(units, (std::vector<std::string>{"/Abc.txt", "/b.txt", "/in.txt"}));
    ASSERT_EQ(f->cgReset(), RC_OK);
    EXPECT_EQ(l.t.cgNodeIsFiltered(top), 0);
    int shown = 0, selected = 0, all = 0;
    // all counts the pets whether shown or not. The fixture puts eight files and the pipe directly
    // into top, which makes nine.
    for (cgLink_t p = l.t.cgGetPet(top); p; p = l.t.cgGetSibling(p), all++) {
        shown += l.t.cgIsNodeVisible(p);
        selected += l.t.cgGetSelectionState(p) == SEL_FULL;
    }
    EXPECT_EQ(shown, all);
    EXPECT_EQ(selected, 2);   // Abc.txt and b.txt kept their selection
    // The reset makes the files visible again but leaves those that were hidden unselected. With
    // two of nine selected, the directory can no longer count as fully selected.
    EXPECT_EQ(l.t.cgGetSelectionState(top), SEL_PARTIAL);
}

// As an ordinary user the backup tree shows only the user's own files,
// without that counting as a filter.
TEST(LocalTree, AnOrdinaryUserSeesOnlyOwnFiles)
{
    ZQT_REQUIRE_TEST_USERS("files of two users and a run as one of them");
    ZqtUserDir dir;
    uid_t run, own;
    gid_t rg, og;
    ASSERT_TRUE(zqtUserIds(ZQT_RUN_USER, &run, &rg));
    ASSERT_TRUE(zqtUserIds(ZQT_OWN_USER, &own, &og));
    // The first letter decides the owner: names with m go to the user the child runs as, the rest
    // to the other user.
    for (const char* n : {"mine1", "mine2", "theirs1", "theirs2"}) {
        std::string p = dir.file(n);
        zqtWriteFile(p, n);
        ASSERT_EQ(chown(p.c_str(), n[0] == 'm' ? run : own, n[0] == 'm' ? rg : og), 0);
        // All four files are readable by everybody, so what the child leaves out is left out for
        // its owner and not for lack of access.
        ASSERT_EQ(chmod(p.c_str(), 0644), 0);
    }
    std::string prog = dir.copyIn(zqtSelfPath(), "localtree_test", 0755);
    ASSERT_FALSE(prog.empty());
    ZqtChild c;
    c.user = ZQT_RUN_USER;
    // The child is a new process and learns the directory from its environment.
    c.env = {"ZQT_OWNER_DIR=" + dir.path()};
    std::string out = zqtRunChildTest(prog, "LocalTreeChild.OwnFiles", c);
    auto reports = zqtChildReports(out);
    EXPECT_EQ(reports["visible"], "mine1,mine2,");
    EXPECT_EQ(reports["filtered"], "0");
}

// Runs in the child started by the test above and reports what it sees on standard output; the
// parent does the comparing.
TEST(LocalTreeChild, OwnFiles)
{
    const char* dir = getenv("ZQT_OWNER_DIR");
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(getuid(), 0u);
    Local l;
    cgLink_t node = l.t.cgGetNodeFromDir(dir, nullptr);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(l.t.cgLoadNode(node, 1, 0), RC_OK);
    std::string visible;
    // Each name is followed by a comma, the last one included, which is why the parent expects
    // "mine1,mine2,".
    for (cgLink_t p = l.t.cgGetPet(node); p; p = l.t.cgGetSibling(p))
        if (l.t.cgIsNodeVisible(p)) visible += std::string(l.t.cgGetNodeName(p) + 1) + ",";
    // The parent looks the values up by the word after ZQT, so "visible" and "filtered" have to
    // agree with the keys it uses.
    printf("ZQT visible %s\nZQT filtered %d\n", visible.c_str(), l.t.cgNodeIsFiltered(node));
}
