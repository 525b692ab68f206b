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
#include "tests/support/fatest.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fuse.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file system of three files served from this process: "a.dat",
// "hang.dat" and "c.dat", each of `size` bytes of its first letter. The
// open of hang.dat is answered only when release() is called.
class HangFs {
public:
    static constexpr uint64_t HANG = 3;
    static constexpr size_t   SIZE = 100;

    explicit HangFs(const std::string& at) : mnt(at)
    {
        mkdir(at.c_str(), 0755);
        fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fd < 0) { err = errno; return; }
        std::string opts = "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=0,group_id=0";
        if (mount("zqhang", at.c_str(), "fuse", MS_NOSUID | MS_NODEV, opts.c_str()) != 0) {
            err = errno;
            return;
        }
        mounted = true;
        server = std::thread([this] { serve(); });
    }
    ~HangFs()
    {
        release();
        if (mounted) umount2(mnt.c_str(), MNT_DETACH);
        stop = true;
        if (server.joinable()) server.join();
        if (fd >= 0) close(fd);
    }
    // Answers the open of hang.dat (a descriptor for it).
    void release()
    {
        std::lock_guard<std::mutex> g(mu);
        if (hungOpen) {
            fuse_open_out o{};
            o.fh = HANG;
            reply(hungOpen, 0, &o, sizeof o);
            hungOpen = 0;
        }
    }
    bool openHangs() const { return hangRequested; }
    bool hangReleased() const { return hangClosed; }

    bool mounted = false;
    int  err = 0;

private:
    void reply(uint64_t unique, int error, const void* data, size_t len)
    {
        std::vector<char> out(sizeof(fuse_out_header) + len);
        fuse_out_header h{uint32_t(out.size()), -error, unique};
        memcpy(out.data(), &h, sizeof h);
        if (len) memcpy(out.data() + sizeof h, data, len);
        if (write(fd, out.data(), out.size()) < 0) {}   // an interrupted request is gone: nothing to do
    }
    static void attrOf(uint64_t node, fuse_attr* a)
    {
        memset(a, 0, sizeof *a);
        a->ino = node;
        a->mode = node == FUSE_ROOT_ID ? (S_IFDIR | 0755) : (S_IFREG | 0644);
        a->nlink = node == FUSE_ROOT_ID ? 2 : 1;
        a->size = node == FUSE_ROOT_ID ? 0 : SIZE;
        a->mtime = a->ctime = a->atime = 1600000000;
        a->blksize = 4096;
    }
    void serve()
    {
        std::vector<char> buf(1 << 20);
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = read(fd, buf.data(), buf.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
            if (n < ssize_t(sizeof(fuse_in_header))) return;   // unmounted
            fuse_in_header in;
            memcpy(&in, buf.data(), sizeof in);
            const char* arg = buf.data() + sizeof in;
            std::lock_guard<std::mutex> g(mu);
            switch (in.opcode) {
            case FUSE_INIT: {
                fuse_init_out o{};
                o.major = FUSE_KERNEL_VERSION;
                o.minor = FUSE_KERNEL_MINOR_VERSION;
                o.max_readahead = 65536;
                o.max_write = 65536;
                o.time_gran = 1;
                reply(in.unique, 0, &o, sizeof o);
                break;
            }
            case FUSE_LOOKUP: {
                const std::string name(arg);
                const uint64_t node = name == "a.dat" ? 2 : name == "hang.dat" ? HANG : name == "c.dat" ? 4 : 0;
                if (in.nodeid != FUSE_ROOT_ID || !node) { reply(in.unique, ENOENT, nullptr, 0); break; }
                fuse_entry_out o{};
                o.nodeid = node;
                o.entry_valid = o.attr_valid = 60;
                attrOf(node, &o.attr);
                reply(in.unique, 0, &o, sizeof o);
                break;
            }
            case FUSE_GETATTR: {
                fuse_attr_out o{};
                o.attr_valid = 60;
                attrOf(in.nodeid, &o.attr);
                reply(in.unique, 0, &o, sizeof o);
                break;
            }
            case FUSE_OPEN: {
                if (in.nodeid == HANG) {
                    hungOpen = in.unique;
                    hangRequested = true;
                    break;
                }
                fuse_open_out o{};
                o.fh = in.nodeid;
                reply(in.unique, 0, &o, sizeof o);
                break;
            }
            case FUSE_READ: {
                fuse_read_in r;
                memcpy(&r, arg, sizeof r);
                const char letter = in.nodeid == 2 ? 'a' : in.nodeid == HANG ? 'h' : 'c';
                const size_t n = r.offset >= SIZE ? 0 : std::min<size_t>(r.size, SIZE - r.offset);
                std::string data(n, letter);
                reply(in.unique, 0, data.data(), n);
                break;
            }
            case FUSE_RELEASE:
                if (in.nodeid == HANG) hangClosed = true;
                reply(in.unique, 0, nullptr, 0);
                break;
            case FUSE_FLUSH:
            case FUSE_DESTROY: reply(in.unique, 0, nullptr, 0); break;
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
            case FUSE_INTERRUPT: break;
            default: reply(in.unique, ENOSYS, nullptr, 0); break;
            }
        }
    }

    std::string       mnt;
    int               fd = -1;
    std::thread       server;
    std::atomic<bool> stop{false};
    std::mutex        mu;
    uint64_t          hungOpen = 0;
    std::atomic<bool> hangRequested{false}, hangClosed{false};
};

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
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);
    TempDir dir;
    ASSERT_TRUE(optNewProcessObject(ctCLBackup));
    optGetThreadOptionP()->NFStimeout = 1;
    ASSERT_EQ(zqvStatCallSeconds(), 1) << "status calls would not go through the helper";
    const int fdsBefore = zqtOpenDescriptors();
    {
        HangFs fs(dir.file("m"));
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
        EXPECT_TRUE(fs.openHangs());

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
