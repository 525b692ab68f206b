// The mount entries of the walk, their roots' status taken through the stat
// helper together: the same entries in the same order as direct calls give,
// and a root whose status call never returns is given up within NFSTIMEOUT
// and left out while the roots after it are still taken.
#include "fileaccess/fsmount.h"
#include "fileaccess/statcli.h"
#include "jur/psmount.h"
#include "runtime/int64.h"
#include "runtime/mempool.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optlists.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "tests/fileaccess/hangfs.h"
#include "tests/support/fatest.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string HELPER = std::string(ZQ_BINARY_DIR) + "/helpers/zqvstat";

struct Root {
    std::string name;
    uint64_t    dev, ino;
    int         driveType, remote, virt;
    bool operator==(const Root&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Root& r)
{
    return o << r.name << " dev " << r.dev << " ino " << r.ino << " drive " << r.driveType << " remote " << r.remote
             << " virtual " << r.virt;
}

std::vector<Root> mountRoots()
{
    MemPool pool = mpCreate(8);
    MountEntry* head = nullptr;
    EXPECT_EQ(fsGetMountEntries(&head, pool), RC_OK);
    std::vector<Root> out;
    for (MountEntry* e = head; e; e = e->next)
        out.push_back({e->fsName, pkTo64(e->rootDev), pkTo64(e->rootInode), e->driveType, e->remote, e->virtualFlag});
    mpDestroy(pool);
    return out;
}

}   // namespace

TEST(MountHang, RootsThroughTheHelperAsDirectAndAHungOneGivenUp)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting the hanging file system needs root";
    ASSERT_EQ(ownMountNamespace(), 0) << strerror(errno);
    TempDir dir;
    ASSERT_TRUE(copyStatHelper(HELPER, dir.file("zqvstat")));
    setenv("ZQV_DIR", dir.path().c_str(), 1);
    psSetMountTablePath(nullptr);
    optionObject* obj = optNewProcessObject(ctCLBackup);
    ASSERT_TRUE(obj);
    zqvStatResetAttempts();
    {
        HangFs fs(dir.file("m"), {"a.dat", "hang.dat"}, "hang.dat", HangFs::Hang::Lookup);
        ASSERT_TRUE(fs.mounted) << "fuse mount: " << strerror(fs.err);
        // Virtual mount points: one in the hanging file system, answered,
        // and one after the hung one.
        for (const std::string& v : {dir.file("m/a.dat"), dir.path()})
            ASSERT_EQ(optAddDomainEntry(obj, v.c_str(), &obj->options->fileSpaceList), 1);
        obj->options->NFStimeout = 0;
        const std::vector<Root> direct = mountRoots();
        ASSERT_EQ(zqvStatHelperPid(), -1);
        ASSERT_GT(direct.size(), 3u);
        EXPECT_EQ(direct.front().name, "/") << "table order";
        EXPECT_EQ(direct.back().name, dir.path());
        EXPECT_EQ(direct.back().virt, 1);

        // Through the helper, the same; then with a virtual mount point whose
        // status call hangs placed before the last one.
        obj->options->NFStimeout = 1;
        EXPECT_EQ(mountRoots(), direct);
        EXPECT_GT(zqvStatHelperPid(), 0) << "the status calls did not go through the helper";
        optFreeDomainList(&obj->options->fileSpaceList);
        for (const std::string& v : {dir.file("m/a.dat"), dir.file("m/hang.dat"), dir.path()})
            ASSERT_EQ(optAddDomainEntry(obj, v.c_str(), &obj->options->fileSpaceList), 1);
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<Root> got = mountRoots();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_TRUE(fs.hangs());
        EXPECT_GE(took, 0.9);
        EXPECT_LT(took, 10.0);
        EXPECT_EQ(got, direct);
        EXPECT_EQ(fs.lookups("a.dat"), 3) << "asked once each time, not again after the hang";
        // The killed helper stays in the hung call until it is answered.
        fs.release();
        zqvcleanUpShared();
    }
    optDeleteProcessObject();
    unsetenv("ZQV_DIR");
    zqvStatResetAttempts();
}
