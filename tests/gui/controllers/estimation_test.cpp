// Transfer estimates of a selection in the local tree from stored rates,
// and the rates stored after runs: the vectors worked out by hand.
#include "gui/controllers/appstate.h"
#include "gui/controllers/clienttree.h"
#include "gui/controllers/estimation.h"
#include "gui/controllers/settings.h"
#include "gui/controllers/soup.h"
#include "fileaccess/dirscan.h"
#include "jur/psinit.h"
#include "jur/psmount.h"
#include "runtime/int64.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "tests/support/sessiontest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test a session that is filled in without a sign-on and an empty settings store. The
// estimation code is handed neither of them: it finds both through the global gSoup.
class Estimation : public ::testing::Test {
protected:
    TempDir dir;
    // The session works on this same record, so a test can switch compression after the session
    // exists and the next estimate follows.
    std::unique_ptr<clientOptions> opts = sessionOptions();
    Sess_o* session = nullptr;
    DcgAppState state;
    std::unique_ptr<DcgBaseDataServer> store;
    std::string server;

    void SetUp() override
    {
        char prog[] = "estimation_test";
        char* argv[] = {prog, nullptr};
        psInitialization(argv);
        nlsInit();
        session = new_SessionObject(opts.get());
        ASSERT_NE(session, nullptr);
        session->sessFillSCBstartUp(session, "10.1.2.3", 1500, "ALPHA", 1, bFalse, "AMENG");
        // The server's address is the prefix of the rate keys, so rates are kept per server; an
        // empty one would leave the keys without an owner.
        server = session->sessGetString(session, SI_SERVER_ADDR);
        ASSERT_FALSE(server.empty());
        state.cgSetCurrentSession(session);
        gSoup.appState = &state;
        store = std::make_unique<DcgBaseDataServer>(dir.file("settings").c_str());
        gSoup.settings = store.get();
    }
    void TearDown() override
    {
        // gSoup outlives the fixture, so its pointers are cleared before the session and the store
        // they refer to are gone.
        gSoup.settings = nullptr;
        gSoup.appState = nullptr;
        delete_SessionObject(session);
        // Selection points the mount table at a file in the temporary directory, which disappears
        // with the fixture.
        psSetMountTablePath(nullptr);
    }
    std::string k(const char* what) const { return server + what; }
    // Transfer and read rates are in KB per second, the data base time in seconds per object and
    // the ratio in percent.
    void rates(int transfer, int read, double db, int ratio)
    {
        store->setInt(k(".transferRate").c_str(), transfer);
        store->setInt(k(".readWriteRate").c_str(), read);
        store->setDouble(k(".dataBaseTime").c_str(), db);
        store->setInt(k(".compressionRatio").c_str(), ratio);
    }
};

// Binds every object to a class, as the session's policy does: none is excluded.
int bindAll(void*, const char*, Attrib* attr, int)
{
    attr->flags |= 1;
    return 0;
}
int includeAll(void*, const char*, uint8_t) { return 1; }
const fioBinder kBindAll{nullptr, includeAll, bindAll, bindAll};

// A file system of 100 sparse files of 102,400 bytes, in the local tree.
struct Selection {
    std::string fs, sel;
    DcgClientFileSystemTree tree{FUNC_BACKUP};
    cgLink_t dirNode = nullptr;
    explicit Selection(const TempDir& dir)
    {
        fs = dir.file("fs");
        sel = fs + "/sel";
        mkdir(fs.c_str(), 0755);
        mkdir(sel.c_str(), 0755);
        mkdir((sel + "/deep").c_str(), 0755);
        for (int i = 0; i < 100; i++) {
            int fd = open((sel + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
            EXPECT_EQ(ftruncate(fd, 102400), 0);
            close(fd);
        }
        zqtWriteFile(dir.file("mounts"), "/dev/zqt " + fs + " ext4 rw 0 0\n");
        // The mount table must be in place before the tree is loaded, because it is what makes the
        // plain directory fs appear as a file system.
        psSetMountTablePath(dir.file("mounts").c_str());
        tree.cgSetBinder(&kBindAll);
        cgLink_t root = tree.cgInsChild(nullptr, tree.cgCreateMachineNode("ALPHA", SEL_NONE));
        tree.cgLoadNode(root, 1, 0);
        dirNode = tree.cgGetNodeFromDir(sel.c_str(), nullptr);
        EXPECT_NE(dirNode, nullptr);
        if (dirNode) {
            // Loads the directory's own entries, which selectFiles() then walks.
            EXPECT_EQ(tree.cgLoadNode(dirNode, 1, 0), RC_OK);
        }
    }
    void selectFiles()
    {
        // This walk reaches the 100 files but not the subdirectory deep; otherwise the first test
        // would count 101 objects.
        for (cgLink_t p = tree.cgGetPet(dirNode); p; p = tree.cgGetSibling(p)) tree.cgSetSelectionState(p, SEL_FULL, 1);
    }
};

TEST_F(Estimation, TheVectorsOfHundredObjects)
{
    Selection s(dir);
    s.selectFiles();
    DcgEstimation e(&s.tree);
    char text[16] = "";
    // No rate stored: no estimate.
    EXPECT_EQ(e.cgCalcEstimatedTime(text, nullptr, nullptr), -1);

    struct Case { const char* what; int ratio; int compression; const char* want; };
    // 10,240,000 bytes are 10,000 KB: 10 s at 1000 KB/s, 9.77 s of reading at 1024 KB/s and 25 s
    // for 100 objects at 0.25 s, together 44.77 s, cut to 44. With compression on, a ratio of 50
    // halves the whole sum to 22.38 s; with it off the stored ratio has no effect.
    const Case cases[] = {
        {"no compression", 0, 0, "00:00:44"},
        {"ratio 50 with COMPRESSION on", 50, 1, "00:00:22"},
        {"ratio 50 with COMPRESSION off", 50, 0, "00:00:44"},
    };
    for (const Case& c : cases) {
        rates(1000, 1024, 0.25, c.ratio);
        opts->compression = c.compression;
        ASSERT_EQ(e.cgCalcEstimatedTime(text, nullptr, nullptr), 0) << c.what;
        EXPECT_STREQ(text, c.want) << c.what;
        // The same object is used for every case, so each calculation has to start its count and
        // bytes from zero. The bytes are those before compression.
        EXPECT_EQ(e.cgGetCount(), 100u);
        EXPECT_EQ(pkTo64(e.cgGetBytes()), 10240000u);
    }
    // 100 objects of an hour each on the server: more than 99 hours.
    rates(1000, 1024, 3600, 0);
    opts->compression = 0;
    ASSERT_EQ(e.cgCalcEstimatedTime(text, nullptr, nullptr), 0);
    // 360,000 s on the server plus 19.77 s for transfer and reading; the hours simply grow to
    // three digits.
    EXPECT_STREQ(text, "100:00:19");
}

TEST_F(Estimation, ADirectoryCountsWithItsContentsAndAStopEndsTheWalk)
{
    Selection s(dir);
    s.tree.cgSetSelectionState(s.dirNode, SEL_FULL, 1);
    rates(1000, 1024, 0.25, 0);
    DcgEstimation e(&s.tree);
    char text[16] = "";
    ASSERT_EQ(e.cgCalcEstimatedTime(text, nullptr, nullptr), 0);
    struct stat st;
    ASSERT_EQ(stat(s.sel.c_str(), &st), 0);
    EXPECT_EQ(e.cgGetCount(), 102u) << "the directory, its subdirectory and its 100 files";

    // The callback gets the running count after each object. A value other than 0 ends the walk
    // and becomes the result of the calculation, with the count left at 5.
    auto stopAtFive = [](uint32_t count, zqUint64_t, void*) { return count == 5 ? RC_USER_ABORT : 0; };
    EXPECT_EQ(e.cgCalcEstimatedTime(text, stopAtFive, nullptr), RC_USER_ABORT);
    EXPECT_EQ(e.cgGetCount(), 5u);

    // A tree for deleting archives has nothing to transfer, so the answer is -1 although rates are
    // stored.
    DcgClientFileSystemTree deleting{FUNC_ARCHIVE_DELETE};
    DcgEstimation none(&deleting);
    EXPECT_EQ(none.cgCalcEstimatedTime(text, nullptr, nullptr), -1);
}

TEST_F(Estimation, StoredRatesAreAveragedWithTheEarlierOnes)
{
    // 2000 KB in 2 s of 12 s, 10 of 20 objects sent, 30 % compressed.
    DcgEstimation::StoreTransferRate(10, 20, pkFrom64(2048000), 12e6, 2e6, 30);
    int v = 0;
    double d = 0;
    ASSERT_TRUE(store->getInt(k(".transferRate").c_str(), &v));
    EXPECT_EQ(v, 1000);
    ASSERT_TRUE(store->getInt(k(".readWriteRate").c_str(), &v));
    EXPECT_EQ(v, 1000);   // read share 200/1024 of 10 s: 2 s for 2000 KB
    ASSERT_TRUE(store->getDouble(k(".dataBaseTime").c_str(), &d));
    // Of the 10 s outside the transfer, the unrounded read share of 1.953125 s is taken off; the
    // remaining 8.046875 s over 20 processed objects give 0.40234375.
    EXPECT_NEAR(d, 0.40234375, 1e-5);
    ASSERT_TRUE(store->getInt(k(".compressionRatio").c_str(), &v));
    EXPECT_EQ(v, 30);

    // 4000 KB in 1 s of 3 s, 40 of 40 sent: the halved sums.
    DcgEstimation::StoreTransferRate(40, 40, pkFrom64(4096000), 3e6, 1e6, 10);
    store->getInt(k(".transferRate").c_str(), &v);
    // 4000 KB in 1 s, averaged with the stored 1000.
    EXPECT_EQ(v, 2500);
    store->getInt(k(".readWriteRate").c_str(), &v);
    EXPECT_EQ(v, 500);   // a read time below half a second: read rate 0
    store->getDouble(k(".dataBaseTime").c_str(), &d);
    // The read share is now 100/1024 of 2 s, in line with 100 KB for each sent object. That leaves
    // 1.8046875 s over 40 objects, 0.0451171875 each, and the mean with 0.40234375 is
    // 0.22373046875.
    EXPECT_NEAR(d, 0.22373046875, 1e-5);
    store->getInt(k(".compressionRatio").c_str(), &v);
    EXPECT_EQ(v, 20);

    // A rate that rounds to 0 leaves the transfer rate; a restore stores no compression.
    DcgRestoreStatus r{};
    r.restored = 1;
    r.processed = 1;
    // 1 KB in 1000 s is 0.001 KB/s, which rounds to 0. Averaging that in would have halved the
    // stored 2500.
    r.bytesTransferred = pkFrom64(1024);
    r.elapsedMicro = 2e9;
    r.transferMicro = 1e9;
    DcgEstimation::cgStoreTransferRate(r);
    store->getInt(k(".transferRate").c_str(), &v);
    EXPECT_EQ(v, 2500);
    store->getInt(k(".compressionRatio").c_str(), &v);
    EXPECT_EQ(v, 20);

    // A run with an error text stores nothing; a reset forgets the server's values.
    DcgBackupStatus b{};
    b.sent = b.processed = 1;
    // 1,048,576 KB in one second would push the average far above 2500, so an unchanged value
    // proves that the run was skipped.
    b.bytesTransferred = pkFrom64(1 << 30);
    b.transferMicro = 1e6;
    b.elapsedMicro = 2e6;
    snprintf(b.lastError, sizeof b.lastError, "excluded");
    DcgEstimation::cgStoreTransferRate(b);
    store->getInt(k(".transferRate").c_str(), &v);
    EXPECT_EQ(v, 2500);
    DcgEstimation::cgReset();
    // After the reset the keys are absent, not zero, so the next run would again be the first.
    EXPECT_FALSE(store->getInt(k(".transferRate").c_str(), &v));
    EXPECT_FALSE(store->getDouble(k(".dataBaseTime").c_str(), &d));
}

}   // namespace
