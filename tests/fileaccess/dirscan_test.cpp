// The directory scan on real trees: the lists against `ls -A` in the C
// locale, exclusion and mount points, entries whose status fails, the
// name comparison setting, and the existence check of subdirectories.
#include "fileaccess/dirscan.h"
#include "fileaccess/fsmount.h"
#include "fileaccess/statcli.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "tests/support/fatest.h"
#include "tests/support/faulttable.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> names(const fioDirEntry* e, std::vector<int>* failed = nullptr)
{
    std::vector<std::string> out;
    for (; e; e = e->next) {
        out.push_back(e->name + 1);
        if (failed) failed->push_back(e->flags & DE_STAT_FAILED);
    }
    return out;
}

// The causes the entries of a list carry beside DE_STAT_FAILED.
std::vector<int> causes(const fioDirEntry* e)
{
    std::vector<int> out;
    for (; e; e = e->next) out.push_back(e->flags & (DE_STAT_GONE | DE_STAT_TIMED_OUT));
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

struct Scan : ::testing::Test {
    TempDir tmp;
    MemPool dirPool = mpCreate(32), filePool = mpCreate(32);
    fioDirEntry* dirs = nullptr;
    fioDirEntry* files = nullptr;
    void TearDown() override
    {
        mpDestroy(dirPool);
        mpDestroy(filePool);
        fioSetCompare(1);
    }
    void mk(const std::string& rel, bool dir = false)
    {
        if (dir) ASSERT_EQ(mkdir(tmp.file(rel).c_str(), 0755), 0);
        else zqtWriteFile(tmp.file(rel), rel);
    }
    int scan(const std::string& dir, const fioBinder* binder = nullptr, int function = 0,
             MountEntry* mounts = nullptr, const struct stat* expected = nullptr)
    {
        fileSpec_t* s = fmNewFileSpec("/", dir.c_str(), "");
        fmSetMountEntry(s, mounts);
        if (expected) {
            s->dirDev = expected->st_dev;
            s->dirIno = expected->st_ino;
            s->dirIdSet = 1;
        }
        int rc = fioGetDirEntries2(binder, dirPool, filePool, s, &dirs, &files, function,
                                   DS_LIST_DIR | DS_SORT_FILES | DS_SORT_DIRS, nullptr);
        fmDeleteFileSpec(s);
        return rc;
    }
    // The scan of dir with NFSTIMEOUT seconds and the stat helper
    // helperDir/zqvstat; served tells whether a helper ran.
    int scanWithHelper(const std::string& dir, const TempDir& helperDir, int seconds, bool* served = nullptr)
    {
        chmod(helperDir.file("zqvstat").c_str(), 0755);
        clientOptions* rec = static_cast<clientOptions*>(calloc(1, sizeof(clientOptions)));
        rec->NFStimeout = seconds;
        optStubSetRecord(rec);
        setenv("ZQV_DIR", helperDir.path().c_str(), 1);
        zqvStatResetAttempts();
        int rc = scan(dir);
        if (served) *served = zqvStatHelperPid() > 0;
        zqvcleanUpShared();
        unsetenv("ZQV_DIR");
        optStubSetRecord(nullptr);
        free(rec);
        zqvStatResetAttempts();
        return rc;
    }
};

// Only a helper of root or of the program's owner is started.
bool helperStarts()
{
    struct stat exe;
    return !(stat("/proc/self/exe", &exe) == 0 && exe.st_uid != geteuid() && geteuid() != 0);
}

} // namespace

TEST_F(Scan, ListsEqualLsInTheCLocale)
{
    for (const char* f : {"b", "A", "a", ".hidden", "Z z", "\xc3\xa9t\xc3\xa9", "10", "9"}) mk(f);
    for (const char* d : {"sub", "Dir2", ".git"}) mk(d, true);
    ASSERT_EQ(symlink("b", tmp.file("lnk").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", tmp.file("dangling").c_str()), 0);
    ASSERT_EQ(symlink("sub", tmp.file("dirlink").c_str()), 0);
    ASSERT_EQ(mkfifo(tmp.file("fifo").c_str(), 0600), 0);

    ASSERT_EQ(scan(tmp.path()), 0);
    std::string q = zqtQuote(tmp.path());
    std::vector<std::string> wantDirs =
        lines(zqtRun("cd " + q + " && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\\n' | LC_ALL=C sort"));
    std::vector<std::string> wantFiles =
        lines(zqtRun("cd " + q + " && find . -mindepth 1 -maxdepth 1 ! -type d -printf '%f\\n' | LC_ALL=C sort"));
    EXPECT_EQ(names(dirs), wantDirs);
    EXPECT_EQ(names(files), wantFiles);
    std::vector<std::string> all = names(dirs), f = names(files);
    all.insert(all.end(), f.begin(), f.end());
    std::set<std::string> got(all.begin(), all.end());
    std::vector<std::string> ls = lines(zqtRun("LC_ALL=C ls -A " + q));
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), ls);

    // The attributes are the entry's own (links not followed).
    for (const fioDirEntry* e = files; e; e = e->next) {
        struct stat st;
        ASSERT_EQ(lstat(tmp.file(e->name + 1).c_str(), &st), 0);
        EXPECT_EQ(e->attr.inode, (uint32_t)st.st_ino) << e->name;
        EXPECT_EQ(e->attr.size.lo, S_ISFIFO(st.st_mode) ? 0u : (uint32_t)st.st_size) << e->name;
        EXPECT_EQ(e->flags & DE_STAT_FAILED, 0) << e->name;
        if (S_ISLNK(st.st_mode)) {
            EXPECT_EQ(attrSubtype(e->attr.objType), ATTR_SUB_SYMLINK) << e->name;
        }
    }
}

TEST_F(Scan, ComparisonSettingOrdersTheLists)
{
    for (const char* f : {"b", "A", "a", "B"}) mk(f);
    ASSERT_EQ(scan(tmp.path()), 0);
    EXPECT_EQ(names(files), (std::vector<std::string>{"A", "B", "a", "b"}));
    EXPECT_EQ(fioSetCompare(2), 1);
    ASSERT_EQ(scan(tmp.path()), 0);
    std::vector<std::string> n = names(files);
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(std::set<std::string>(n.begin(), n.begin() + 2), (std::set<std::string>{"A", "a"}));
    EXPECT_EQ(std::set<std::string>(n.begin() + 2, n.end()), (std::set<std::string>{"B", "b"}));
    EXPECT_EQ(fioSetCompare(7), 2);   // unknown: the setting stays
    EXPECT_EQ(fioSetCompare(1), 2);
}

// Names alike in their first bytes, ending around the eighth, or with bytes
// above 0x7F there: the lists keep the C locale's byte order, in directories
// small and large.
TEST_F(Scan, NamesAlikeInTheirFirstBytesKeepTheByteOrder)
{
    std::vector<std::string> made = {"abcdefg", "abcdefgh", "abcdefghi", "abcdefgh\xff", "abcdefgh\x80z",
                                     "abcdefgH", "abcdefg\xc3\xa9", "abcdefga", "abcdef", "a", "aa", "\xff",
                                     "\x80\x80\x80\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80\x80\x80\x7f", "~", "0"};
    for (int i = 0; i < 600; ++i) {
        char n[40];
        // Runs that share eight bytes and differ only further on, and short ones.
        snprintf(n, sizeof n, i % 3 ? "sameprefix%04d" : "%d", (i * 7919) % 1000);
        made.push_back(n);
    }
    std::sort(made.begin(), made.end());
    made.erase(std::unique(made.begin(), made.end()), made.end());
    for (const std::string& f : made) mk(f);
    mk("abcdefgh.d", true);
    mk("abcdefgz.d", true);
    mk("abcdefga.d", true);

    ASSERT_EQ(scan(tmp.path()), 0);
    std::string q = zqtQuote(tmp.path());
    EXPECT_EQ(names(files), lines(zqtRun("cd " + q + " && find . -mindepth 1 -maxdepth 1 ! -type d -printf '%f\\n'"
                                         " | LC_ALL=C sort")));
    EXPECT_EQ(names(dirs), (std::vector<std::string>{"abcdefga.d", "abcdefgh.d", "abcdefgz.d"}));
    EXPECT_EQ(names(files), made);
}

namespace {
int excludeSkip(void*, const char* path, uint8_t)
{
    std::string p = path;
    return p.size() >= 5 && p.compare(p.size() - 5, 5, "/skip") == 0 ? 0 : 3;
}
int countBinds(void* n, const char*, Attrib*, int)
{
    ++*static_cast<int*>(n);
    return 0;
}
} // namespace

TEST_F(Scan, ExcludedDirectoryAndMountPointAreInNeitherList)
{
    mk("keep", true);
    mk("skip", true);
    mk("mnt", true);
    mk("file");
    struct stat st;
    ASSERT_EQ(stat(tmp.file("mnt").c_str(), &st), 0);
    MountEntry m{};
    m.rootDev = zqUint64_t{(uint32_t)((uint64_t)st.st_dev >> 32), (uint32_t)st.st_dev};
    m.rootInode = zqUint64_t{0, (uint32_t)st.st_ino};
    m.driveType = FS_DRIVE_LOCAL;
    int binds = 0;
    fioBinder b{&binds, excludeSkip, countBinds, countBinds};
    ASSERT_EQ(scan(tmp.path(), &b, 0, &m), 0);
    EXPECT_EQ(names(dirs), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(names(files), (std::vector<std::string>{"file"}));
    EXPECT_EQ(binds, 2);
    // Archiving lists the excluded directory; the mount point stays out.
    ASSERT_EQ(scan(tmp.path(), &b, DS_FUNC_ARCHIVE, &m), 0);
    EXPECT_EQ(names(dirs), (std::vector<std::string>{"keep", "skip"}));
    // Without binding of files (function 10) only directories are bound.
    binds = 0;
    ASSERT_EQ(scan(tmp.path(), &b, DS_FUNC_NO_BIND, &m), 0);
    EXPECT_EQ(binds, 1);
}

namespace {
struct Vanish {
    std::string dir;
    bool done = false;
};
// On the first bound file every other file of the directory goes: the scan
// has read their names already and finds them gone at their status call.
int removeOthers(void* v, const char* path, Attrib*, int)
{
    Vanish* x = static_cast<Vanish*>(v);
    if (!x->done) {
        x->done = true;
        for (const char* f : {"f1", "f2", "f3", "f4"})
            if (x->dir + "/" + f != path) unlink((x->dir + "/" + f).c_str());
    }
    return 0;
}
} // namespace

TEST_F(Scan, EntryGoneBetweenReadAndStatusIsMarkedAndTheScanGoesOn)
{
    for (const char* f : {"f1", "f2", "f3", "f4"}) mk(f);
    mk("d1", true);
    Vanish v{tmp.path()};
    fioBinder b{&v, nullptr, nullptr, removeOthers};
    ASSERT_EQ(scan(tmp.path(), &b), 0);
    std::vector<int> failed;
    EXPECT_EQ(names(files, &failed), (std::vector<std::string>{"f1", "f2", "f3", "f4"}));
    int marked = 0;
    for (int f : failed) marked += f;
    // Which file the scan met first depends on the directory order; the other
    // three are present without attributes, and are in the directory list too.
    EXPECT_EQ(marked, 3);
    // Marked as gone: nobody counts them as failed.
    for (const fioDirEntry* e = files; e; e = e->next)
        EXPECT_EQ((e->flags & DE_STAT_GONE) != 0, (e->flags & DE_STAT_FAILED) != 0) << e->name;
    std::vector<std::string> d = names(dirs);
    EXPECT_EQ(d.size(), 4u);
    EXPECT_NE(std::find(d.begin(), d.end(), "d1"), d.end());
}

TEST_F(Scan, RefusedStatusMarksEveryEntryOfProc)
{
    // The status of objects below /proc is refused (106) to everybody.
    std::string dir = "/proc/" + std::to_string(getpid());
    ASSERT_EQ(scan(dir), 0);
    std::vector<int> failed;
    std::vector<std::string> f = names(files, &failed);
    std::vector<std::string> ls = lines(zqtRun("LC_ALL=C ls -A " + dir));
    EXPECT_EQ(f, ls);
    EXPECT_EQ(failed, std::vector<int>(f.size(), 1));
    EXPECT_EQ(causes(files), std::vector<int>(f.size(), 0));   // refused: neither gone nor timed out
    EXPECT_EQ(names(dirs), ls);
    fioBinder none{};
    ASSERT_EQ(scan(dir, &none, DS_FUNC_ARCHIVE), 0);
    EXPECT_EQ(files, nullptr);
    EXPECT_EQ(names(dirs), ls);
}

TEST_F(Scan, RefusedStatusMarksEveryEntryWithoutEndingTheLevel)
{
    mk("locked", true);
    mk("locked/x");
    mk("locked/y", true);
    // Readable, not searchable: the status of every entry is refused (also
    // to the superuser, through the fault table).
    ZqtFaultTable refused({{ZqtCall::Stat, "/locked/", 1, EACCES, 0}});
    int rc = scan(tmp.file("locked"));
    ASSERT_EQ(rc, 0);
    std::vector<int> failed;
    EXPECT_EQ(names(files, &failed), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(failed, (std::vector<int>{1, 1}));
    EXPECT_EQ(names(dirs), (std::vector<std::string>{"x", "y"}));
    // Archiving leaves them out of the file list.
    fioBinder none{};
    rc = scan(tmp.file("locked"), &none, DS_FUNC_ARCHIVE);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(names(files).empty());
    EXPECT_EQ(names(dirs).size(), 2u);
}

TEST_F(Scan, EmptyMissingAndUnreadableDirectories)
{
    mk("empty", true);
    ASSERT_EQ(scan(tmp.file("empty")), 0);
    EXPECT_EQ(dirs, nullptr);
    EXPECT_EQ(files, nullptr);
    EXPECT_EQ(scan(tmp.file("missing")), RC_PATH_NOT_FOUND);
    mk("closed", true);
    mk("closed/x");
    ZqtFaultTable closed({{ZqtCall::Open, "/closed", 1, EACCES, 0}});   // as for mode 0, also to the superuser
    EXPECT_EQ(scan(tmp.file("closed")), RC_ACCESS_DENIED);
}

TEST_F(Scan, OneListForBothAndTheObjectByItself)
{
    for (const char* f : {"c", "a"}) mk(f);
    mk("b", true);
    fileSpec_t* s = fmNewFileSpec("/", tmp.path().c_str(), "");
    fioDirEntry* both = nullptr;
    ASSERT_EQ(fioGetDirEntries2(nullptr, filePool, filePool, s, &both, &both, DS_FUNC_BACKUP,
                                DS_LIST_DIR | DS_SORT_FILES | DS_SORT_DIRS, nullptr), 0);
    EXPECT_EQ(names(both), (std::vector<std::string>{"a", "b", "c"}));
    fmDeleteFileSpec(s);

    PathSpec one(tmp.file("c"));
    ASSERT_EQ(fioGetDirEntries2(nullptr, dirPool, filePool, one, &dirs, &files, DS_FUNC_BACKUP,
                                DS_SORT_FILES | DS_SORT_DIRS, nullptr), 0);
    EXPECT_EQ(names(files), (std::vector<std::string>{"c"}));
    EXPECT_EQ(dirs, nullptr);
}

TEST_F(Scan, SubdirectoriesExist)
{
    struct Case {
        std::vector<std::string> files, dirs;
        bool anyObject, directory;
    } cases[] = {
        {{}, {}, false, false},
        {{"f"}, {}, true, false},
        {{}, {"d"}, true, true},
        {{"f", "g"}, {"d"}, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string dir = "case" + std::to_string(n++);
        mk(dir, true);
        for (const auto& f : c.files) mk(dir + "/" + f);
        for (const auto& d : c.dirs) mk(dir + "/" + d, true);
        fileSpec_t* s = fmNewFileSpec("/", tmp.file(dir).c_str(), "/ignored");
        EXPECT_EQ(fioDoSubdirsExist(s, 1) != 0, c.anyObject) << dir;
        EXPECT_EQ(fioDoSubdirsExist(s, 0) != 0, c.directory) << dir;
        fmDeleteFileSpec(s);
    }
}

// A status call that times out (a stale handle) keeps its entry, marked,
// so that nothing is sent and nothing expired for it.
TEST_F(Scan, TimedOutStatusKeepsTheEntryMarked)
{
    if (!helperStarts()) GTEST_SKIP() << "only a helper of root or of the program's owner is started";
    mk("f1");
    mk("d1", true);
    TempDir helperDir;
    zqtWriteFile(helperDir.file("zqvstat"), "#!/bin/sh\nexec sleep 60\n");
    ASSERT_EQ(scanWithHelper(tmp.path(), helperDir, 1), 0);
    std::vector<int> failed;
    EXPECT_EQ(names(files, &failed), (std::vector<std::string>{"d1", "f1"}));
    EXPECT_EQ(failed, (std::vector<int>{1, 1}));
    EXPECT_EQ(causes(files), (std::vector<int>{DE_STAT_TIMED_OUT, DE_STAT_TIMED_OUT}));
    EXPECT_EQ(names(dirs), (std::vector<std::string>{"d1", "f1"}));
}

// A link standing at the scanned directory's own name (an operand that is
// a link) is read through; one to a file leaves it a plain file.
TEST_F(Scan, LinkAtTheDirectorysNameIsFollowed)
{
    mk("real", true);
    mk("real/x");
    mk("real/sub", true);
    ASSERT_EQ(symlink(tmp.file("real").c_str(), tmp.file("own").c_str()), 0);
    ASSERT_EQ(symlink("real", tmp.file("ownrel").c_str()), 0);
    ASSERT_EQ(symlink("real/x", tmp.file("tofile").c_str()), 0);
    struct Case {
        const char* dir;
        int rc;
        std::vector<std::string> dirs, files;
    } cases[] = {
        {"real", 0, {"sub"}, {"x"}},
        {"own", 0, {"sub"}, {"x"}},
        {"ownrel", 0, {"sub"}, {"x"}},
        {"tofile", RC_ACCESS_DENIED, {}, {}},   // as a plain file in the directory's place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(scan(tmp.file(c.dir)), c.rc);
        EXPECT_EQ(names(dirs), c.dirs);
        EXPECT_EQ(names(files), c.files);
        dirs = files = nullptr;
    }
}

// A directory expected to be a given one is listed only when it is that
// directory itself, never through a link or when another stands there.
TEST_F(Scan, DirectoryOfAnotherIdentityIsNotListed)
{
    mk("real", true);
    mk("real/x");
    mk("other", true);
    mk("other/secret");
    ASSERT_EQ(symlink(tmp.file("real").c_str(), tmp.file("own").c_str()), 0);
    ASSERT_EQ(symlink(tmp.file("real/x").c_str(), tmp.file("tofile").c_str()), 0);
    struct stat real;
    ASSERT_EQ(stat(tmp.file("real").c_str(), &real), 0);
    struct Case {
        const char* dir;
        int rc;
        std::vector<std::string> files;
    } cases[] = {
        {"real", 0, {"x"}},
        {"own", RC_FILE_CHANGED, {}},      // a link to the very directory
        {"other", RC_FILE_CHANGED, {}},
        {"tofile", RC_FILE_CHANGED, {}},
        {"real/x", RC_FILE_CHANGED, {}},   // a file in its place
        {"missing", RC_PATH_NOT_FOUND, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(scan(tmp.file(c.dir), nullptr, 0, nullptr, &real), c.rc);
        EXPECT_EQ(names(files), c.files);
        EXPECT_EQ(dirs, nullptr);
        dirs = files = nullptr;
    }
}

// With NFSTIMEOUT the status calls go to the helper by the full name; the
// lists and attributes are those of the direct calls relative to the
// directory.
TEST_F(Scan, HelperGivesTheListsOfTheDirectCalls)
{
    if (!helperStarts()) GTEST_SKIP() << "only a helper of root or of the program's owner is started";
    for (const char* f : {"b", "a", "Z z"}) mk(f);
    mk("d", true);
    ASSERT_EQ(symlink("nowhere", tmp.file("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(tmp.file("fifo").c_str(), 0600), 0);
    auto flat = [](const fioDirEntry* e) {
        std::vector<std::string> out;
        for (; e; e = e->next)
            out.push_back(std::string(e->name) + " " + std::to_string(e->attr.objType) + " " +
                          std::to_string(e->attr.inode) + " " + std::to_string(e->attr.mode) + " " +
                          std::to_string(e->attr.size.lo) + " " + std::to_string(e->attr.mtime) + " " +
                          std::to_string(e->flags));
        return out;
    };
    ASSERT_EQ(scan(tmp.path()), 0);
    const std::vector<std::string> directDirs = flat(dirs), directFiles = flat(files);
    EXPECT_EQ(directFiles.size(), 5u);

    TempDir helperDir;
    const std::string helper = std::string(ZQ_BINARY_DIR) + "/helpers/zqvstat";
    zqtRun("cp " + zqtQuote(helper) + " " + zqtQuote(helperDir.file("zqvstat")));
    bool served = false;
    ASSERT_EQ(scanWithHelper(tmp.path(), helperDir, 5, &served), 0);
    EXPECT_TRUE(served);
    EXPECT_EQ(flat(dirs), directDirs);
    EXPECT_EQ(flat(files), directFiles);
}

// Archiving with ARCHSYMLINKASFILE takes a link's status through it; a
// link that leads nowhere is taken by itself.
TEST_F(Scan, ArchiveThroughLinksTakesTheirTargets)
{
    mk("file");
    mk("dir", true);
    ASSERT_EQ(symlink("file", tmp.file("tofile").c_str()), 0);
    ASSERT_EQ(symlink("dir", tmp.file("todir").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", tmp.file("dangling").c_str()), 0);
    clientOptions* rec = static_cast<clientOptions*>(calloc(1, sizeof(clientOptions)));
    rec->archSymLinkAsFile = 1;
    optStubSetRecord(rec);
    fioBinder none{};
    int rc = scan(tmp.path(), &none, DS_FUNC_ARCHIVE);
    optStubSetRecord(nullptr);
    free(rec);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(names(dirs), (std::vector<std::string>{"dir", "todir"}));
    EXPECT_EQ(names(files), (std::vector<std::string>{"dangling", "file", "tofile"}));
    for (const fioDirEntry* e = files; e; e = e->next) {
        SCOPED_TRACE(e->name);
        struct stat st;
        bool dangling = std::string(e->name) == "/dangling";
        ASSERT_EQ((dangling ? lstat : stat)(tmp.file(e->name + 1).c_str(), &st), 0);
        EXPECT_EQ(e->attr.inode, (uint32_t)st.st_ino);
        EXPECT_EQ(attrSubtype(e->attr.objType), dangling ? ATTR_SUB_SYMLINK : ATTR_SUB_PLAIN);
    }
}
