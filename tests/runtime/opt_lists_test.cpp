// List options: include-exclude order and duplicates, directory and
// file-space excludes, DOMAIN with the local file systems of the real mount
// table, FSTYPES, and the mount-point options on a real tree.
#include "runtime/options/optentries.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optlists.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"
#include "tests/support/opttest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class OptLists : public ::testing::Test {
protected:
    optionObject* obj = nullptr;
    void SetUp() override
    {
        obj = new_optionObject(ctCLBackup, nullptr);
        ASSERT_NE(obj, nullptr);
        obj->optSetValidMode(obj, VALID_ANY);
    }
    void TearDown() override
    {
        if (optionObjectP == obj) optionObjectP = nullptr;
        delete_optionObject(obj);
    }
    int opt(const std::string& text, uint8_t source = SRC_FILE)
    {
        return obj->optValidateOptionStr(obj, text.c_str(), OPT_STORE, source);
    }
    std::vector<std::string> names(const DomainEntry* e)
    {
        std::vector<std::string> v;
        for (; e; e = e->next) v.push_back(e->name);
        return v;
    }
};

TEST_F(OptLists, IncludeExcludeOrderDuplicatesAndClasses)
{
    ASSERT_EQ(opt("EXCLUDE /home/.../*.o"), 0);
    ASSERT_EQ(opt("INCLUDE /home/.../keep.o"), 0);
    ASSERT_EQ(opt("INCLUDE.FILE /data/* mgmtclass2"), 0);
    ASSERT_EQ(opt("EXCLUDE /home/.../*.o"), 0);                 // the same statement again
    ASSERT_EQ(opt("EXCLUDE.BACKUP /home/.../*.o"), 0);          // another function: a new entry
    std::vector<std::string> order;
    for (OptInclExcl* e = obj->options->fileInExList; e; e = e->next)
        order.push_back(std::to_string(e->mode) + ":" + std::to_string(e->func) + ":" + e->rawForm + ":" +
                        (e->mcName ? e->mcName : "-"));
    std::vector<std::string> want = {
        "2:3:/home/.../*.o:-", "1:1:/data/*:MGMTCLASS2", "1:1:/home/.../keep.o:", "2:1:/home/.../*.o:-"};
    EXPECT_EQ(order, want);   // last read first: matched from the top down
    EXPECT_EQ(obj->priv->hitInclExcl, 1);

    // A statement that fails adds nothing.
    EXPECT_EQ(opt("EXCLUDE /a/[bc"), 412);
    EXPECT_EQ(opt("INCLUDE '/a b"), 402);
    EXPECT_EQ(opt("INCLUDE /x 'class"), 402);
    EXPECT_EQ(opt("EXCLUDE"), 400);
    size_t n = 0;
    for (OptInclExcl* e = obj->options->fileInExList; e; e = e->next) n++;
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(obj->optAddIncludeExcludeEntry(obj, 0, "/ok/*", 2, 1), 0);   // a syntax check only
    EXPECT_EQ(obj->optAddIncludeExcludeEntry(obj, 0, "/a/[b", 2, 1), 412);
}

TEST_F(OptLists, DirectoryAndFileSpaceExcludes)
{
    ASSERT_EQ(opt("EXCLUDE.DIR /proc", SRC_SERVER), 0);
    ASSERT_EQ(opt("EXCLUDE.DIR /proc"), 0);                    // no duplicate check for these
    ASSERT_EQ(opt("EXCLUDE.FS /mnt/*"), 0);
    ASSERT_NE(obj->options->dirExList, nullptr);
    EXPECT_EQ(obj->options->dirExList->source, SRC_FILE);
    ASSERT_NE(obj->options->dirExList->next, nullptr);
    EXPECT_EQ(obj->options->dirExList->next->source, SRC_SERVER);
    EXPECT_EQ(obj->optCheckFsExclude(obj, "/mnt/cd"), 0);
    EXPECT_EQ(obj->optCheckFsExclude(obj, "/mnt/cd/x"), 3);
    EXPECT_EQ(obj->optCheckFsExclude(obj, "/home"), 3);
}

TEST_F(OptLists, DomainValues)
{
    setenv("ZQT_FS", "/export", 1);
    unsetenv("ZQT_NOPE");
    ASSERT_EQ(opt("DOMAIN /home,/usr"), 0);
    ASSERT_EQ(opt("DOMAIN /home ${ZQT_FS}"), 0);
    ASSERT_EQ(opt("DOMAIN ${ZQT_NOPE}/x"), 0);            // an unset variable: the value is empty
    EXPECT_EQ(opt("DOMAIN ${ZQT_FS"), 400);
    EXPECT_EQ(opt("DOMAIN /a '/b"), 402);                 // nothing of the failing line is added
    ASSERT_EQ(opt("DOMAIN all-lofs ALL-LOCAL /Later"), 0);
    EXPECT_EQ(names(obj->options->domainList),
              (std::vector<std::string>{"/home", "/usr", "/export", "/Later"}));
    EXPECT_EQ(obj->options->allLofs, 1);
    EXPECT_EQ(obj->priv->GetAllLocal, 1);
}

TEST_F(OptLists, FileSystemTypes)
{
    ASSERT_EQ(opt("FSTYPES nfs,ufs vxfs cdfs"), 0);
    EXPECT_STREQ(obj->options->FSTypes[0], "NFS");
    EXPECT_STREQ(obj->options->FSTypes[1], "UFS");
    EXPECT_STREQ(obj->options->FSTypes[2], "VXFS");
    EXPECT_EQ(opt("FSTYPES " + std::string(31, 'x')), 400);
    ASSERT_EQ(opt("FSTYPES *"), 0);
    EXPECT_EQ(obj->options->filterFS, 0);
}

// The local file systems of this machine, read here without the library.
std::vector<std::string> localMounts(const std::set<std::string>& skip)
{
    // The disk file-system types that count as local file spaces.
    static const std::set<std::string> local = {"ext2", "ext3", "ext4", "xfs", "btrfs", "overlay"};
    std::ifstream in("/proc/self/mounts");
    std::string line;
    std::vector<std::string> out;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string dev, dir, type;
        ls >> dev >> dir >> type;
        if (!local.count(type) || skip.count(dir)) continue;
        if (dir.find('\\') != std::string::npos) continue;   // octal escapes: not compared here
        bool seen = false;
        for (auto& d : out) seen = seen || d == dir;
        if (!seen) out.push_back(dir);
    }
    return out;
}

std::vector<std::string> withoutEscaped(const std::vector<std::string>& v)
{
    std::vector<std::string> out;
    for (auto& s : v) if (s.find_first_of(" \t\n\\") == std::string::npos) out.push_back(s);
    return out;
}

// No DOMAIN option: after the system options file the domain is the local
// file systems but /tmp and /vrm; an EXCLUDE.FS leaves one out.
TEST_F(OptLists, LocalFileSystemsFormTheDomain)
{
    TempDir dir;
    setenv("ZQV_DIR", dir.path().c_str(), 1);
    unsetenv("ZQV_CONFIG");
    zqtWriteFile(dir.file("zqv.sys"), "SERVERNAME s\n TCPSERVERADDRESS a\n EXCLUDE.FS /dev/shm\n");
    ASSERT_EQ(obj->optEnvVarInit(obj), 0);
    optionObjectP = obj;   // the mount list asks the process's object for EXCLUDE.FS
    optError err;
    optErrorReset(&err);
    char name[OPT_LONGPATH_LEN] = "";
    ASSERT_EQ(obj->optProcessOptions(obj, OPT_FILE_SYSTEM, name, SRC_FILE, &err), 0) << err.rc;
    std::vector<std::string> got = withoutEscaped(names(obj->options->domainList));
    EXPECT_EQ(got, localMounts({"/tmp", "/vrm", "/dev/shm"}));
    EXPECT_EQ(obj->optRefreshLocal(obj), 1);
    EXPECT_EQ(obj->optFSNotAllLocal(obj, "/"), 0);     // nothing was named explicitly

    // Taking them again does not repeat them.
    size_t before = names(obj->options->domainList).size();
    ASSERT_EQ(obj->optGetLocalFS(obj), 0);
    EXPECT_EQ(names(obj->options->domainList).size(), before);
    unsetenv("ZQV_DIR");
}

TEST_F(OptLists, AllLocalAfterExplicitNames)
{
    TempDir dir;
    setenv("ZQV_DIR", dir.path().c_str(), 1);
    zqtWriteFile(dir.file("zqv.sys"), "SERVERNAME s\n TCPSERVERADDRESS a\n DOMAIN /explicit1 ALL-LOCAL\n");
    ASSERT_EQ(obj->optEnvVarInit(obj), 0);
    optError err;
    optErrorReset(&err);
    char name[OPT_LONGPATH_LEN] = "";
    ASSERT_EQ(obj->optProcessOptions(obj, OPT_FILE_SYSTEM, name, SRC_FILE, &err), 0);
    std::vector<std::string> got = names(obj->options->domainList);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "/explicit1");
    EXPECT_GT(got.size(), 1u);
    EXPECT_EQ(obj->optFSNotAllLocal(obj, "/explicit1"), 1);
    EXPECT_EQ(obj->optFSNotAllLocal(obj, got[1].c_str()), 0);
    // Refreshing keeps the explicit entry and takes the local ones afresh.
    ASSERT_EQ(obj->optGetLocalFS(obj), 0);
    EXPECT_EQ(names(obj->options->domainList), got);
    unsetenv("ZQV_DIR");
}

TEST_F(OptLists, MountPointOptionsOnARealTree)
{
    TempDir dir;
    std::string plain = dir.file("plain");
    std::string link = dir.file("link");
    mkdir(plain.c_str(), 0755);
    ASSERT_EQ(symlink(plain.c_str(), link.c_str()), 0);
    zqtWriteFile(dir.file("file"), "x");
    ASSERT_EQ(opt("VIRTUALMOUNTPOINT " + plain + "," + dir.file("missing") + " " + dir.file("file") + " /"), 0);
    EXPECT_EQ(names(obj->options->fileSpaceList), (std::vector<std::string>{plain}));
    // Through a symbolic link the working directory is not the name.
    ASSERT_EQ(opt("FILESPACE " + link), 0);
    EXPECT_EQ(names(obj->options->fileSpaceList).size(), 1u);
    ASSERT_EQ(opt("FOLLOWSYMBOLIC yes"), 0);
    ASSERT_EQ(opt("FILESPACE " + link), 0);
    EXPECT_EQ(names(obj->options->fileSpaceList), (std::vector<std::string>{plain, link}));
    // AUTOMOUNT takes only roots of network file systems.
    ASSERT_EQ(opt("AUTOMOUNT " + plain + " /"), 0);
    EXPECT_EQ(obj->options->automountList, nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_NE(std::string(cwd), plain);   // the working directory came back
}

}  // namespace

namespace {

size_t ieCount(const OptInclExcl* e)
{
    size_t n = 0;
    for (; e; e = e->next) ++n;
    return n;
}

// Long lists keep their duplicate rules: a statement or name given again
// adds nothing, also after part of a list was freed (server values dropped)
// or the whole list was, and after entries were added to another list.
TEST_F(OptLists, LongListsKeepTheirDuplicateRulesAcrossFrees)
{
    const int n = 20000;
    for (int i = 0; i < n; ++i) ASSERT_EQ(opt("EXCLUDE /data/" + std::to_string(i) + "/*"), 0);
    for (int i = 0; i < n; i += 7) ASSERT_EQ(opt("EXCLUDE /data/" + std::to_string(i) + "/*"), 0);
    for (int i = 0; i < n; i += 7) ASSERT_EQ(opt("EXCLUDE.BACKUP /data/" + std::to_string(i) + "/*"), 0);
    EXPECT_EQ(ieCount(obj->options->fileInExList), size_t(n + (n + 6) / 7));

    // Entries of the server's sources go; the same statements may come back.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(opt("EXCLUDE /srv/" + std::to_string(i), SRC_SERVER), 0);
    size_t before = ieCount(obj->options->fileInExList);
    obj->optTypeFreeOptions(obj, 0x06);
    EXPECT_EQ(ieCount(obj->options->fileInExList), before - 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(opt("EXCLUDE /srv/" + std::to_string(i), SRC_SERVER), 0);
    EXPECT_EQ(ieCount(obj->options->fileInExList), before);

    // The whole list freed: everything is new again.
    optFreeInclExclList(&obj->options->fileInExList);
    ASSERT_EQ(opt("EXCLUDE /data/1/*"), 0);
    ASSERT_EQ(opt("EXCLUDE /data/1/*"), 0);
    EXPECT_EQ(ieCount(obj->options->fileInExList), 1u);

    // DOMAIN and VIRTUALMOUNTPOINT lists, each with its own names.
    std::string line = "DOMAIN";
    for (int i = 0; i < 400; ++i) line += " /d" + std::to_string(i);
    ASSERT_EQ(opt(line), 0);
    ASSERT_EQ(opt(line), 0);
    EXPECT_EQ(names(obj->options->domainList).size(), 400u);
    optFreeDomainList(&obj->options->domainList);
    ASSERT_EQ(opt("DOMAIN /d1 /d2 /d1"), 0);
    EXPECT_EQ(names(obj->options->domainList), (std::vector<std::string>{"/d1", "/d2"}));
}

}  // namespace
