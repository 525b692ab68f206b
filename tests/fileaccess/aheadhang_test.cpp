// Reading ahead with status calls through the helper, on a mounted file
// system whose open of one file never returns: the send gives that file up
// after NFSTIMEOUT, goes on with the others, and ends the plan and the
// worker without waiting for the hung call; the descriptor the call gives
// when it returns at last is closed.
#include "fileaccess/fileprim.h"
#include "fileaccess/fioahead.h"
#include "fileaccess/statcli.h"
#include "runtime/int64.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "tests/fileaccess/hangfs.h"
#include "tests/support/fatest.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

Attrib fileAttr()
{
    Attrib a{};
    a.objType = attrMakeType(ATTR_KIND_FILE, ATTR_SUB_PLAIN) | ATTR_MARKS_STD;
    a.size = pkFrom64(HangFs::SIZE);
    a.mode = S_IFREG | 0644;
    a.mtime = a.atime = a.ctime = 1600000000;
    return a;
}

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Opens path as the plain backup read does and reads it whole: the open's
// code, the bytes in *data.
int readAll(const std::string& path, const Attrib& a, std::string* data)
{
    PathSpec spec(path);
    HlFile* f = nullptr;
    zqUint64_t size;
    int rc = HlOpen(spec, &a, FIO_READ, nullptr, &size, &f);
    if (rc) return rc;
    data->clear();
    void* h = nullptr;
    rc = FileOpen(spec, &a, FIO_READ, &size, &h, f);
    unsigned char buf[4096];
    uint32_t got = 0;
    while (rc == RC_OK && (rc = FileRead(h, buf, sizeof buf, &got)) == RC_OK && got > 0)
        data->append(reinterpret_cast<char*>(buf), got);
    if (h) FileClose(h);
    HlClose(f);
    return rc;
}

}   // namespace

TEST(AheadHang, AnOpenThatHangsIsGivenUpAfterTheTimeOutAndTheSendGoesOn)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting the hanging file system needs root";
    // The mount stays in a namespace of this process's own: tests that read
    // the mount table beside this one never see it.
    ASSERT_EQ(ownMountNamespace(), 0) << strerror(errno);
    TempDir dir;
    ASSERT_TRUE(optNewProcessObject(ctCLBackup));
    optGetThreadOptionP()->NFStimeout = 1;
    ASSERT_EQ(zqvStatCallSeconds(), 1) << "status calls would not go through the helper";
    const int fdsBefore = zqtOpenDescriptors();
    {
        HangFs fs(dir.file("m"), {"a.dat", "hang.dat", "c.dat"}, "hang.dat", HangFs::Hang::Open);
        ASSERT_TRUE(fs.mounted) << "fuse mount: " << strerror(fs.err);
        const std::string a = dir.file("m/a.dat"), hang = dir.file("m/hang.dat"), c = dir.file("m/c.dat");
        const Attrib attr = fileAttr();
        PathSpec sa(a), sh(hang), sc(c);

        fioAhead* ah = new_fioAhead();
        ASSERT_NE(ah, nullptr);
        ASSERT_EQ(ah->plan(ah, 3), RC_OK);
        for (fileSpec_t* s : {sa.s, sh.s, sc.s}) ah->add(ah, s, &attr);
        ah->start(ah);
        fioAheadBind(ah);

        // The first file comes from the worker.
        fioAheadCounts n{};
        for (int i = 0; i < 500 && (fioAheadGetCounts(ah, &n), n.held < 1); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        HlFile* f = nullptr;
        zqUint64_t size;
        ASSERT_EQ(HlOpen(sa, &attr, FIO_READ, nullptr, &size, &f), RC_OK);
        fioAheadGetCounts(ah, &n);
        EXPECT_EQ(n.taken, 1) << "nothing was read ahead with status calls through the helper";
        HlClose(f);

        // The hung one fails as a timed-out status call does, within the time-out.
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(HlOpen(sh, &attr, FIO_READ, nullptr, &size, &f), RC_STALE_HANDLE);
        EXPECT_GE(since(t0), 0.9);
        EXPECT_LT(since(t0), 5.0);
        EXPECT_TRUE(fs.hangs());

        // The send goes on with its own opens; the plan and a new one end at once.
        std::string data;
        EXPECT_EQ(readAll(c, attr, &data), RC_OK);
        EXPECT_EQ(data, std::string(HangFs::SIZE, 'c'));
        t0 = std::chrono::steady_clock::now();
        fioAheadBind(nullptr);
        ah->finish(ah);
        ASSERT_EQ(ah->plan(ah, 2), RC_OK);
        for (fileSpec_t* s : {sa.s, sc.s}) ah->add(ah, s, &attr);
        ah->start(ah);
        fioAheadBind(ah);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));   // time a worker would have to open it
        EXPECT_EQ(readAll(a, attr, &data), RC_OK);
        EXPECT_EQ(data, std::string(HangFs::SIZE, 'a'));
        fioAheadGetCounts(ah, &n);
        EXPECT_EQ(n.taken, 1) << "a worker still in a hung call was given a new plan";
        fioAheadBind(nullptr);
        delete_fioAhead(ah);
        EXPECT_LT(since(t0), 0.6);

        // When the call returns at last, its descriptor is closed.
        fs.release();
        for (int i = 0; i < 500 && !fs.hangReleased(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(fs.hangReleased()) << "the descriptor of the late open was not closed";
    }
    EXPECT_EQ(zqtOpenDescriptors(), fdsBefore);
    optDeleteProcessObject();
}
