// The directory scan through the stat helper on a mounted file system whose
// status call of one name inside the directory never returns: the names the
// helper answered before it keep their results and are not asked again, the
// hung one is marked timed out within NFSTIMEOUT, and the names after it are
// asked again of a new helper. The hung name lies in the first batch, or in
// one handed to the helper while the scan still returns the one before;
// the names answered before the hung one are taken while the batch is out.
#include "fileaccess/dirscan.h"
#include "fileaccess/statcli.h"
#include "runtime/int64.h"
#include "runtime/mempool.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "tests/fileaccess/hangfs.h"
#include "tests/support/fatest.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string HELPER = std::string(ZQ_BINARY_DIR) + "/helpers/zqvstat";

struct Seen {
    std::string name;
    int         failed;
    uint64_t    size;
};

std::vector<Seen> listOf(const fioDirEntry* e)
{
    std::vector<Seen> out;
    for (; e; e = e->next)
        out.push_back({e->name + 1, e->flags & (DE_STAT_FAILED | DE_STAT_TIMED_OUT),
                       e->flags & DE_STAT_FAILED ? 0 : pkTo64(e->attr.size)});
    return out;
}

}   // namespace

// Each test in a mount namespace of its own, with a copy of the helper and
// an option record whose NFSTIMEOUT the test sets.
class BatchHang : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "mounting the test file systems needs root";
        ASSERT_EQ(ownMountNamespace(), 0) << strerror(errno);
        ASSERT_TRUE(copyStatHelper(HELPER, dir.file("zqvstat")));
        setenv("ZQV_DIR", dir.path().c_str(), 1);
        rec = static_cast<clientOptions*>(calloc(1, sizeof(clientOptions)));
        optStubSetRecord(rec);
        zqvStatResetAttempts();
    }
    void TearDown() override
    {
        optStubSetRecord(nullptr);
        free(rec);
        unsetenv("ZQV_DIR");
        zqvStatResetAttempts();
    }
    // The mounted directory listed by the scan, its files sorted: the scan's code.
    int scanMount(MemPool dirPool, MemPool filePool, fioDirEntry** files)
    {
        fileSpec_t* s = fmNewFileSpec("/", dir.file("m").c_str(), "");
        fioDirEntry* dirs = nullptr;
        *files = nullptr;
        const int rc = fioGetDirEntries2(nullptr, dirPool, filePool, s, &dirs, files, 0,
                                         DS_LIST_DIR | DS_SORT_FILES | DS_SORT_DIRS, nullptr);
        fmDeleteFileSpec(s);
        return rc;
    }
    TempDir dir;
    clientOptions* rec = nullptr;
};

TEST_F(BatchHang, AHungNameTimesOutAndTheRestOfTheBatchIsAskedAgain)
{
    rec->NFStimeout = 1;
    // Listed in this order: names answered, the hung one, names after it.
    struct Case { int before, after; };
    const Case cases[] = {
        {2, 2},                                   // all in the first batch
        {ZQV_STAT_NAMES_MAX + 10, 70},            // in the batch handed over ahead, the rest past it
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.before);
        zqvStatResetAttempts();
        std::vector<std::string> listed;
        for (int i = 0; i < k.before + k.after; i++) {
            if (i == k.before) listed.push_back("hang.dat");
            listed.push_back("f" + std::to_string(1000 + i) + ".dat");
        }
        MemPool dirPool = mpCreate(32), filePool = mpCreate(32);
        {
            HangFs fs(dir.file("m"), listed, "hang.dat", HangFs::Hang::Lookup);
            ASSERT_TRUE(fs.mounted) << "fuse mount: " << strerror(fs.err);
            fioDirEntry* files;
            const auto t0 = std::chrono::steady_clock::now();
            const int rc = scanMount(dirPool, filePool, &files);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            EXPECT_EQ(rc, RC_OK);
            EXPECT_TRUE(fs.hangs());
            EXPECT_GT(zqvStatHelperPid(), 0) << "the status calls did not go through the helper";
            EXPECT_GE(took, 0.9);
            EXPECT_LT(took, 10.0);
            std::vector<std::string> sorted = listed;
            std::sort(sorted.begin(), sorted.end());
            const std::vector<Seen> got = listOf(files);
            ASSERT_EQ(got.size(), sorted.size());
            for (size_t i = 0; i < sorted.size(); i++) {
                SCOPED_TRACE(sorted[i]);
                const bool hung = sorted[i] == "hang.dat";
                EXPECT_EQ(got[i].name, sorted[i]);
                EXPECT_EQ(got[i].failed, hung ? DE_STAT_FAILED | DE_STAT_TIMED_OUT : 0);
                EXPECT_EQ(got[i].size, hung ? 0 : HangFs::SIZE);
            }
            // Each name was asked once: the answered ones are not asked again,
            // those after the hung one are asked in the new request.
            for (const std::string& n : listed) EXPECT_EQ(fs.lookups(n), 1) << n;
            // The killed helper stays in the hung call until it is answered.
            fs.release();
            zqvcleanUpShared();
        }
        mpDestroy(dirPool);
        mpDestroy(filePool);
    }
}

TEST_F(BatchHang, NamesAnsweredBeforeAHungOneAreTakenWhileTheBatchIsOut)
{
    rec->NFStimeout = 5;
    constexpr int BEFORE = 200, AFTER = 20;
    std::vector<std::string> listed;
    for (int i = 0; i < BEFORE; i++) listed.push_back("f" + std::to_string(1000 + i) + ".dat");
    listed.push_back("hang.dat");
    for (int i = 0; i < AFTER; i++) listed.push_back("g" + std::to_string(1000 + i) + ".dat");
    {
        HangFs fs(dir.file("m"), listed, "hang.dat", HangFs::Hang::Lookup);
        ASSERT_TRUE(fs.mounted) << "fuse mount: " << strerror(fs.err);
        struct stat top;
        ASSERT_EQ(stat(dir.file("m").c_str(), &top), 0);
        // The helper runs before the batch goes out.
        struct stat st;
        ASSERT_EQ(zqvNFSsyscalls(dir.path().c_str(), 0, &st, 2), 0);
        ASSERT_GT(zqvStatHelperPid(), 0);
        std::vector<const char*> names;
        for (const std::string& n : listed) names.push_back(n.c_str());
        std::vector<zqvStatResult> out(names.size());
        ASSERT_EQ(zqvStatNamesHand(dir.file("m").c_str(), uint64_t(top.st_dev), uint64_t(top.st_ino), names.data(),
                                   int(names.size()), 0, out.data()),
                  1);
        // Those before the hung name come well within the time-out.
        const auto t0 = std::chrono::steady_clock::now();
        int in = 0;
        while (in < BEFORE) {
            const int got = zqvStatNamesUpTo(out.data(), in + 1);
            if (got <= in) break;
            in = got;
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(in, BEFORE);
        EXPECT_LT(took, 4.0);
        for (int i = 0; i < in; i++) {
            EXPECT_EQ(out[i].rc, 0) << listed[i];
            EXPECT_EQ(uint64_t(out[i].st.st_size), HangFs::SIZE) << listed[i];
        }
        // The hung one times out; what came before stays as it was.
        const int made = zqvStatNamesCollect(out.data());
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 4.0);
        ASSERT_EQ(made, BEFORE + 1);
        EXPECT_EQ(out[BEFORE].rc, -1);
        EXPECT_EQ(out[BEFORE].err, ESTALE);
        EXPECT_EQ(uint64_t(out[BEFORE - 1].st.st_size), HangFs::SIZE);
        for (int i = 0; i < BEFORE; i++) EXPECT_EQ(fs.lookups(listed[i]), 1) << listed[i];
        fs.release();
        zqvcleanUpShared();
    }
}

TEST_F(BatchHang, WithoutAHangEachNameIsAskedOnce)
{
    rec->NFStimeout = 10;
    // Past the growing batches' first ones, into a full one.
    std::vector<std::string> listed;
    for (int i = 0; i < 1200; i++) listed.push_back("f" + std::to_string(1000 + i) + ".dat");
    MemPool dirPool = mpCreate(32), filePool = mpCreate(32);
    {
        HangFs fs(dir.file("m"), listed, "none.dat", HangFs::Hang::Lookup);
        ASSERT_TRUE(fs.mounted) << "fuse mount: " << strerror(fs.err);
        fioDirEntry* files;
        const int rc = scanMount(dirPool, filePool, &files);
        EXPECT_EQ(rc, RC_OK);
        EXPECT_GT(zqvStatHelperPid(), 0) << "the status calls did not go through the helper";
        const std::vector<Seen> got = listOf(files);
        ASSERT_EQ(got.size(), listed.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].name, listed[i]);
            EXPECT_EQ(got[i].failed, 0) << listed[i];
            EXPECT_EQ(got[i].size, HangFs::SIZE) << listed[i];
        }
        for (const std::string& n : listed) EXPECT_EQ(fs.lookups(n), 1) << n;
        zqvcleanUpShared();
    }
    mpDestroy(dirPool);
    mpDestroy(filePool);
}
