// The local file-space list from a mount-table fixture, the type classes,
// virtual mount points, capacity against df(1), and the facts a run
// holds.
#include "filedesc/filespec.h"
#include "fileaccess/fiostat.h"
#include "fileaccess/fsfacts.h"
#include "fileaccess/fsmount.h"
#include "jur/psmount.h"
#include "runtime/int64.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/options/optlists.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "tests/support/fatest.h"
#include "tests/support/opttest.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <vector>

namespace {

// Each test gets a new process object and a mount table read from a nine-line file in its own
// temporary directory, so the expected lists don't depend on the machine. The table covers local,
// network, removable and other types, and /home and /data are there so that /home2 and /dataset
// can share their letters without lying under them. Tests that need the real machine pass null to
// psSetMountTablePath, and TearDown does the same so that a later test doesn't inherit the
// fixture's table.
class FsMount : public ::testing::Test {
protected:
    void SetUp() override
    {
        obj = optNewProcessObject(ctCLBackup);
        ASSERT_TRUE(obj);
        zqtWriteFile(dir.file("mounts"),
                     "/dev/sda1 / ext4 rw 0 0\n"
                     "/dev/sda2 /usr xfs rw 0 0\n"
                     "proc /proc proc rw 0 0\n"
                     "srv:/export /net nfs rw 0 0\n"
                     "/dev/loop0 /lo lo rw 0 0\n"
                     "/dev/sr0 /cd iso9660 ro 0 0\n"
                     "/dev/sda3 /home btrfs rw 0 0\n"
                     "tmpfs /run tmpfs rw 0 0\n"
                     "/dev/sdb1 /data ext4 rw 0 0\n");
        psSetMountTablePath(dir.file("mounts").c_str());
    }
    void TearDown() override
    {
        psSetMountTablePath(nullptr);
        optDeleteProcessObject();
    }
    // Copies the null-terminated array into strings and frees first each name, then the array,
    // since the caller owns both. A null result comes back as an empty vector, so a test that must
    // tell null from empty has to call GetFSList itself.
    std::vector<std::string> list(int mask)
    {
        std::vector<std::string> out;
        char** names = GetFSList(mask);
        for (char** p = names; p && *p; p++) {
            out.push_back(*p);
            ZQ_FREE(*p);
        }
        if (names) ZQ_FREE(names);
        return out;
    }
    // Adding one entry must return 1. A failed ASSERT in here leaves only this helper, and the
    // calling test goes on.
    void addVmp(const char* path) { ASSERT_EQ(optAddDomainEntry(obj, path, &obj->options->fileSpaceList), 1); }
    optionObject* obj = nullptr;
    TempDir dir;
};

using Names = std::vector<std::string>;

}   // namespace

TEST_F(FsMount, TypesAndClasses)
{
    struct Row { const char* type; int cls; };
    const Row rows[] = {
        {"ext2", FS_CLASS_LOCAL}, {"ext3", FS_CLASS_LOCAL}, {"ext4", FS_CLASS_LOCAL},
        {"xfs", FS_CLASS_LOCAL}, {"btrfs", FS_CLASS_LOCAL}, {"nfs", FS_CLASS_NETWORK},
        {"nfs4", FS_CLASS_NETWORK}, {"cifs", FS_CLASS_NETWORK}, {"iso9660", FS_CLASS_REMOVABLE},
        {"udf", FS_CLASS_REMOVABLE}, {"lo", FS_CLASS_OTHER}, {"proc", FS_CLASS_OTHER},
        {"sysfs", FS_CLASS_OTHER}, {"tmpfs", FS_CLASS_OTHER}, {"whatever", FS_CLASS_OTHER},
    };
    for (const Row& r : rows) EXPECT_EQ(DetermineMntType(r.type), r.cls) << r.type;

    // The count covers every row of the table whatever its class, /proc and the loopback included.
    EXPECT_EQ(GetMountNumber(), 9);
    // Names come back in table order, not sorted: /home stands before /data because its row does.
    EXPECT_EQ(list(FS_CLASS_LOCAL), (Names{"/", "/usr", "/home", "/data"}));
    EXPECT_EQ(list(FS_CLASS_NETWORK), (Names{"/net"}));
    EXPECT_EQ(list(FS_CLASS_REMOVABLE), (Names{"/cd"}));
    // Mask 7 leaves out the loopback, /proc and the unknown tmpfs.
    EXPECT_EQ(list(7), (Names{"/", "/usr", "/net", "/cd", "/home", "/data"}));
    EXPECT_EQ(list(FS_CLASS_OTHER), (Names{"/proc", "/lo", "/run"}));

    // The match on /proc ends at a delimiter: /proc and /proc/1 are denied, while /process only
    // begins with the same letters and is allowed.
    EXPECT_EQ(psGetFileAccess("/proc"), RC_ACCESS_DENIED);
    EXPECT_EQ(psGetFileAccess("/proc/1"), RC_ACCESS_DENIED);
    EXPECT_EQ(psGetFileAccess("/process"), RC_OK);
    EXPECT_EQ(fsIsFSTypeSupported('/', "EXT4"), 1);
    EXPECT_EQ(fsIsFSTypeSupported(0, "NDS"), 0);
    // The type that gives 1 with '/' gives 0 with a backslash, so the delimiter counts as well as
    // the type name.
    EXPECT_EQ(fsIsFSTypeSupported('\\', "EXT4"), 0);
}

TEST_F(FsMount, ExcludedFileSystemsLeaveTheList)
{
    ASSERT_EQ(optAddFsExcludeEntry(obj, "/home"), RC_OK);
    EXPECT_EQ(list(FS_CLASS_LOCAL), (Names{"/", "/usr", "/data"}));
    // Exclusion moves /home from the local class to the other class. It keeps its table position,
    // between /lo and /run.
    EXPECT_EQ(list(FS_CLASS_OTHER), (Names{"/proc", "/lo", "/home", "/run"}));
}

TEST_F(FsMount, VirtualMountPointsTakeTheirFileSystemAtADelimiter)
{
    addVmp("/usr/local/data");
    addVmp("/home2/x");    // /home leads it only as text: it belongs to /
    addVmp("/dataset/y");  // likewise /data
    FileSpaceList* fl = new_FileSpaceList(FS_CLASS_ANY);
    ASSERT_TRUE(fl);
    const char* name;
    fsInfo_t info{};
    std::vector<std::string> virt;
    while (GetNextFSName(fl, &name, &info) == RC_OK)
        if (info.virtualFlag) virt.push_back(name);
    // Virtual mount points come out in the order they were added.
    EXPECT_EQ(virt, (Names{"/usr/local/data", "/home2/x", "/dataset/y"}));
    delete_FileSpaceList(fl);

    // Their types: /usr is xfs, / is ext4 (GetFSList keeps table order, virtual ones last).
    EXPECT_EQ(list(FS_CLASS_LOCAL), (Names{"/", "/usr", "/home", "/data", "/usr/local/data", "/home2/x", "/dataset/y"}));
    psSetMountTablePath(nullptr);
}

TEST_F(FsMount, VirtualMountPointTypeFollowsItsParent)
{
    // A virtual mount point under a network mount is a network file space.
    addVmp("/net/proj");
    // /netother shares only letters with /net, so it falls to / and is local through ext4, while
    // /net/proj takes nfs from /net.
    addVmp("/netother");
    EXPECT_EQ(list(FS_CLASS_NETWORK), (Names{"/net", "/net/proj"}));
    EXPECT_EQ(list(FS_CLASS_LOCAL), (Names{"/", "/usr", "/home", "/data", "/netother"}));
}

TEST_F(FsMount, CapacityAndOccupancyAgreeWithDf)
{
    psSetMountTablePath(nullptr);
    // The second path need not be a mount point: any existing directory is answered with the
    // figures of the file system that holds it.
    for (const std::string& path : {std::string("/"), dir.path()}) {
        SCOPED_TRACE(path);
        std::istringstream df(zqtRun("df -B1 --output=size,used " + zqtQuote(path) + " | tail -1"));
        // If df prints nothing, size stays 0 and the ASSERT below stops the test before a
        // comparison with no meaning.
        uint64_t size = 0, used = 0;
        df >> size >> used;
        ASSERT_GT(size, 0u);
        fsInfo_t info{};
        ASSERT_EQ(GetFSInfo(path.c_str(), &info), RC_OK);
        EXPECT_EQ(pkTo64(info.fsCapacity), size);
        // Other programs write to the same file system meanwhile: allow 64 MB.
        int64_t diff = (int64_t)pkTo64(info.fsOccupancy) - (int64_t)used;
        // The difference is taken on signed values, so an occupancy slightly below df's gives a
        // small negative number instead of wrapping to a huge one.
        EXPECT_LT(diff < 0 ? -diff : diff, 64LL << 20);
        EXPECT_EQ(info.dirDelimiter, '/');
        EXPECT_EQ(info.namingFlag1, 1);
        EXPECT_EQ(info.namingFlag2, 1);
        // The value is in units of 1024 bytes with a half added: 1048576 bytes would give 1024.5.
        EXPECT_NEAR(info.fsGUICapacity, (double)size / 1024 + 0.5, 1e-6);
        EXPECT_STREQ(info.fsName, path.c_str());
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(pkTo64(info.rootInode), (uint64_t)st.st_ino);
        EXPECT_EQ(pkTo64(info.rootDev), (uint64_t)st.st_dev);
    }
    fsInfo_t info{};
    EXPECT_EQ(GetFSInfo(dir.file("missing").c_str(), &info), RC_FILE_NOT_FOUND);

    fileSpec_t* spec = fmNewFileSpec("/", "", "");
    fsInfo_t si{};
    EXPECT_EQ(fioStatFS(spec, &si), RC_OK);
    EXPECT_STREQ(si.fsName, "/");
    fmDeleteFileSpec(spec);
}

TEST_F(FsMount, FileSpacesOfTheMachineAndTheirMountEntries)
{
    psSetMountTablePath(nullptr);
    FileSpaceList* fl = new_FileSpaceList(FS_CLASS_LOCAL);
    ASSERT_TRUE(fl);
    fileSpec_t* spec = fmNewFileSpec("", "", "");
    fsInfo_t info{};
    // Without this flag a loop that met no file space at all would pass.
    bool sawRoot = false;
    while (fl->fsGetNextFileSpace(fl, &info, spec) == RC_OK) {
        EXPECT_STREQ(spec->fs, info.fsName);
        if (std::string(info.fsName) == "/") {
            sawRoot = true;
            EXPECT_EQ(info.Remote, 0);
            EXPECT_EQ(info.driveType, FS_DRIVE_LOCAL);
        }
        // Clearing the structure keeps a field left over from the previous file space from
        // satisfying the checks on the next one.
        memset(&info, 0, sizeof info);
    }
    EXPECT_TRUE(sawRoot);
    fmDeleteFileSpec(spec);
    delete_FileSpaceList(fl);

    // The entries live in the pool, so mpDestroy ends the whole list and no entry is freed singly.
    MemPool pool = mpCreate(4);
    MountEntry* head = nullptr;
    ASSERT_EQ(fsGetMountEntries(&head, pool), RC_OK);
    int n = 0;
    bool root = false;
    for (MountEntry* e = head; e; e = e->next, n++) root = root || std::string(e->fsName) == "/";
    EXPECT_TRUE(root);
    EXPECT_GT(n, 1);
    mpDestroy(pool);

    // An empty or unreadable table gives no list and no entries.
    psSetMountTablePath(dir.file("absent").c_str());
    EXPECT_EQ(new_FileSpaceList(FS_CLASS_ANY), nullptr);
    EXPECT_EQ(GetFSList(7), nullptr);
    pool = mpCreate(4);
    // head still points into the destroyed pool here, so the call must itself set it to null; an
    // absent table counts as success with no entries.
    EXPECT_EQ(fsGetMountEntries(&head, pool), RC_OK);
    EXPECT_EQ(head, nullptr);
    mpDestroy(pool);
}

// While a run holds the facts, the mount table and a root's status and
// capacity are read once: a table changed meanwhile, or another status,
// is not seen until they are dropped. A failed status call is not kept,
// and a table read from another path is read.
TEST_F(FsMount, HeldFactsAnswerTheSameQuestionOnce)
{
    const std::string root = dir.file("root");
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    // A time far in the past makes the later touch, which sets the present time, easy to tell
    // apart.
    struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(root.c_str(), old), 0);
    const std::string missing = dir.file("later");
    const Names before = list(FS_CLASS_LOCAL);

    fsHoldFacts();
    // This first call under the hold is the one that reads the table; the later ones must repeat
    // its answer.
    EXPECT_EQ(list(FS_CLASS_LOCAL), before);
    struct stat st{};
    struct statvfs sv{};
    ASSERT_EQ(fsStatFact(FIO_STAT, root.c_str(), &st), 0);
    ASSERT_EQ(fsStatFact(FIO_STATVFS, root.c_str(), &sv), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_NE(fsStatFact(FIO_STAT, missing.c_str(), &st), 0);

    // The table, the root's time and the missing directory all change while the facts are held;
    // only the directory's change may show, because its failed status was not kept.
    zqtWriteFile(dir.file("mounts"), "/dev/sda1 / ext4 rw 0 0\n/dev/sdc1 /extra ext4 rw 0 0\n");
    ASSERT_EQ(utimes(root.c_str(), nullptr), 0);
    ASSERT_EQ(mkdir(missing.c_str(), 0755), 0);
    EXPECT_EQ(list(FS_CLASS_LOCAL), before);
    ASSERT_EQ(fsStatFact(FIO_STAT, root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(fsStatFact(FIO_STAT, missing.c_str(), &st), 0);
    // The status of the roots taken together answers for them too.
    struct stat kept{};
    // An invented inode number for an invented path can only come from the kept fact, not from a
    // real status call.
    kept.st_ino = 4242;
    fsKeepStatFact("/kept/root", &kept);
    ASSERT_EQ(fsStatFact(FIO_STAT, "/kept/root", &st), 0);
    EXPECT_EQ(st.st_ino, 4242u);
    zqtWriteFile(dir.file("other"), "/dev/sdd1 / xfs rw 0 0\n");
    psSetMountTablePath(dir.file("other").c_str());
    EXPECT_EQ(list(FS_CLASS_LOCAL), (Names{"/"}));
    // Going back to the first path before the drop lets the next list show the rewritten file,
    // with /extra in it.
    psSetMountTablePath(dir.file("mounts").c_str());

    fsDropFacts();
    EXPECT_EQ(list(FS_CLASS_LOCAL), (Names{"/", "/extra"}));
    ASSERT_EQ(fsStatFact(FIO_STAT, root.c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, 1000000000);
    // The drop also discards the status put in by hand, so the path is asked for really and fails.
    EXPECT_NE(fsStatFact(FIO_STAT, "/kept/root", &st), 0);
}
