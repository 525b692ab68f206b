// A file system served from this process through /dev/fuse (root only): a
// root directory of regular files, listed in the order given, each SIZE
// bytes of its name's first letter. One name's call never returns until
// release(): its open, or its lookup (every status call of a name is a
// lookup then: nothing is cached). The mount is detached at the end.
#pragma once
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/fuse.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Serves a small read-only tree to the kernel from a thread of this process, so that a test can
// keep one open or lookup blocked for as long as it likes. The constructor mounts and starts the
// thread; it does not throw when that fails, so callers check mounted and err. serve() reads one
// request at a time and answers it through reply(), except for the chosen one, whose id it stores
// in hung. release() then sends that answer from the caller's thread, which is why both sides take
// mu.
class HangFs {
public:
    static constexpr size_t SIZE = 100;
    enum class Hang { Open, Lookup };

    HangFs(const std::string& at, std::vector<std::string> files, const std::string& hangName, Hang how)
        : mnt(at), names(std::move(files)), how(how)
    {
        // A hangName that is not among the files gives 0, which no served node has, so nothing
        // hangs.
        hangNode = nodeOf(hangName);
        // The result is not checked: an existing directory will do, and a missing one makes
        // mount() fail below.
        mkdir(at.c_str(), 0755);
        fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fd < 0) { err = errno; return; }
        // rootmode is read as octal: 40000 is S_IFDIR, the type of the mount's root.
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
        // The order matters: the blocked caller is answered while fd is still open, and the thread
        // is joined before fd is closed, so it never polls a closed descriptor.
        release();
        // MNT_DETACH works even while files of the mount are open, where a plain unmount would
        // fail with EBUSY.
        if (mounted) umount2(mnt.c_str(), MNT_DETACH);
        stop = true;
        if (server.joinable()) server.join();
        if (fd >= 0) close(fd);
    }
    HangFs(const HangFs&) = delete;
    HangFs& operator=(const HangFs&) = delete;

    // Answers the hung call.
    void release()
    {
        std::lock_guard<std::mutex> g(mu);
        // Zero means no request is waiting, so a second call, such as the destructor's, does
        // nothing. A call made before the request has arrived does nothing either: wait for
        // hangs() first.
        if (!hung) return;
        if (how == Hang::Open) {
            fuse_open_out o{};
            o.fh = hangNode;
            reply(hung, 0, &o, sizeof o);
        } else {
            replyEntry(hung, hangNode);
        }
        hung = 0;
    }
    // Stays true after release(), since nothing resets the flag.
    bool hangs() const { return hangRequested; }
    // True once the kernel has sent FUSE_RELEASE for the node, that is, after the last close of an
    // open file.
    bool hangReleased() const { return hangClosed; }
    // Lookups of name asked so far.
    int lookups(const std::string& name)
    {
        // The server thread counts in the same map. A name never asked for is inserted with 0.
        std::lock_guard<std::mutex> g(mu);
        return asked[name];
    }

    bool mounted = false;
    // The errno of the failed open or mount, 0 if both worked.
    int  err = 0;

private:
    // Node 1 is the root, so a file's node is its index plus 2: of {"a", "b"}, "b" is node 3. 0
    // means not found.
    uint64_t nodeOf(const std::string& name) const
    {
        auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? 0 : uint64_t(it - names.begin()) + 2;
    }
    // Nothing is cached when lookups hang: each status call comes here.
    uint64_t valid() const { return how == Hang::Lookup ? 0 : 60; }
    // Takes a positive errno and negates it for the header. Header and data go out in a single
    // write, because the kernel takes each write as one whole reply.
    void reply(uint64_t unique, int error, const void* data, size_t len)
    {
        std::vector<char> out(sizeof(fuse_out_header) + len);
        fuse_out_header h{uint32_t(out.size()), -error, unique};
        memcpy(out.data(), &h, sizeof h);
        if (len) memcpy(out.data() + sizeof h, data, len);
        if (write(fd, out.data(), out.size()) < 0) {}   // an interrupted request is gone: nothing to do
    }
    void attrOf(uint64_t node, fuse_attr* a) const
    {
        memset(a, 0, sizeof *a);
        a->ino = node;
        a->mode = node == FUSE_ROOT_ID ? (S_IFDIR | 0755) : (S_IFREG | 0644);
        a->nlink = node == FUSE_ROOT_ID ? 2 : 1;
        a->size = node == FUSE_ROOT_ID ? 0 : SIZE;
        a->mtime = a->ctime = a->atime = 1600000000;
        a->blksize = 4096;
    }
    void replyEntry(uint64_t unique, uint64_t node)
    {
        fuse_entry_out o{};
        o.nodeid = node;
        o.entry_valid = o.attr_valid = valid();
        attrOf(node, &o.attr);
        reply(unique, 0, &o, sizeof o);
    }
    // The entries from offset on that fit in size bytes: ".", ".." and the names.
    std::string listFrom(uint64_t offset, size_t size) const
    {
        std::string out;
        // The kernel passes back the off of the last entry it used. With two files the positions
        // are 0 to 3; entry 2 carries off 3, so the next call starts at 3. From 4 on the list is
        // empty, which ends the directory.
        for (uint64_t i = offset; i < names.size() + 2; i++) {
            const std::string name = i == 0 ? "." : i == 1 ? ".." : names[i - 2];
            // Entries are padded with zeros to a multiple of 8: a 3-letter name takes 24 + 3
            // bytes, rounded up to 32.
            std::string ent(FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size()), '\0');
            fuse_dirent d{};
            // For a file the position equals its nodeOf() number, so the listing and the status
            // calls give the same inode.
            d.ino = i < 2 ? FUSE_ROOT_ID : i;
            d.off = i + 1;
            d.namelen = uint32_t(name.size());
            d.type = i < 2 ? DT_DIR : DT_REG;
            memcpy(ent.data(), &d, FUSE_NAME_OFFSET);
            memcpy(ent.data() + FUSE_NAME_OFFSET, name.data(), name.size());
            if (out.size() + ent.size() > size) break;
            out += ent;
        }
        return out;
    }
    void serve()
    {
        std::vector<char> buf(1 << 20);
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            // The timeout lets the loop see stop within about 50 ms when no request comes.
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = read(fd, buf.data(), buf.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
            if (n < ssize_t(sizeof(fuse_in_header))) return;   // unmounted
            fuse_in_header in;
            memcpy(&in, buf.data(), sizeof in);
            const char* arg = buf.data() + sizeof in;
            // Taken only after the read, so release() is not held up while the thread waits for a
            // request.
            std::lock_guard<std::mutex> g(mu);
            switch (in.opcode) {
            case FUSE_INIT: {
                fuse_init_in i;
                memcpy(&i, arg, sizeof i);
                fuse_init_out o{};
                o.major = FUSE_KERNEL_VERSION;
                o.minor = FUSE_KERNEL_MINOR_VERSION;
                o.max_readahead = 65536;
                o.max_write = 65536;
                o.time_gran = 1;
                // A hung lookup must not hold the directory for the others.
                o.flags = i.flags & FUSE_PARALLEL_DIROPS;
                reply(in.unique, 0, &o, sizeof o);
                break;
            }
            case FUSE_LOOKUP: {
                const std::string name(arg);
                const uint64_t node = nodeOf(name);
                if (in.nodeid != FUSE_ROOT_ID || !node) { reply(in.unique, ENOENT, nullptr, 0); break; }
                asked[name]++;
                // Only the first lookup is held; later ones of the name are counted and answered
                // at once.
                if (how == Hang::Lookup && node == hangNode && !hangRequested) {
                    hung = in.unique;
                    hangRequested = true;
                    break;
                }
                replyEntry(in.unique, node);
                break;
            }
            case FUSE_GETATTR: {
                fuse_attr_out o{};
                o.attr_valid = valid();
                attrOf(in.nodeid, &o.attr);
                reply(in.unique, 0, &o, sizeof o);
                break;
            }
            case FUSE_OPEN: {
                if (how == Hang::Open && in.nodeid == hangNode) {
                    // Leaving without a reply keeps the opener blocked while this thread goes on
                    // serving other requests.
                    hung = in.unique;
                    hangRequested = true;
                    break;
                }
                fuse_open_out o{};
                o.fh = in.nodeid;
                reply(in.unique, 0, &o, sizeof o);
                break;
            }
            case FUSE_OPENDIR: {
                fuse_open_out o{};
                o.fh = FUSE_ROOT_ID;
                reply(in.unique, 0, &o, sizeof o);
                break;
            }
            case FUSE_READDIR: {
                fuse_read_in r;
                memcpy(&r, arg, sizeof r);
                const std::string list = listFrom(r.offset, r.size);
                reply(in.unique, 0, list.data(), list.size());
                break;
            }
            case FUSE_READ: {
                fuse_read_in r;
                memcpy(&r, arg, sizeof r);
                const char letter = in.nodeid >= 2 && in.nodeid - 2 < names.size() ? names[in.nodeid - 2][0] : '?';
                // Reads stop at SIZE: offset 96 with size 4096 gives 4 bytes, offset 100 gives
                // none, which is end of file.
                const size_t n = r.offset >= SIZE ? 0 : std::min<size_t>(r.size, SIZE - r.offset);
                std::string data(n, letter);
                reply(in.unique, 0, data.data(), n);
                break;
            }
            case FUSE_RELEASE:
                if (in.nodeid == hangNode) hangClosed = true;
                reply(in.unique, 0, nullptr, 0);
                break;
            case FUSE_RELEASEDIR:
            case FUSE_FLUSH:
            case FUSE_DESTROY: reply(in.unique, 0, nullptr, 0); break;
            // The kernel expects no reply to a forget. An interrupt is only read, so it does not
            // answer the held request.
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
            case FUSE_INTERRUPT: break;
            default: reply(in.unique, ENOSYS, nullptr, 0); break;
            }
        }
    }

    std::string                mnt;
    std::vector<std::string>   names;
    Hang                       how;
    uint64_t                   hangNode = 0;
    int                        fd = -1;
    std::thread                server;
    std::atomic<bool>          stop{false};
    std::mutex                 mu;
    // Kernel id of the request being held, 0 for none; guarded by mu.
    uint64_t                   hung = 0;
    std::map<std::string, int> asked;
    // Atomic because hangs() and hangReleased() read them without mu.
    std::atomic<bool>          hangRequested{false}, hangClosed{false};
};

// A mount namespace of this process's own, its mounts private: a hanging
// mount made in it is never seen by tests that read the mount table beside
// it. 0 or the errno of the call that failed.
inline int ownMountNamespace()
{
    if (unshare(CLONE_NEWNS) != 0) return errno;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
}

// The built stat helper copied to path as a regular file, mode 0755 (the
// client takes no link for its helper).
inline bool copyStatHelper(const std::string& helper, const std::string& path)
{
    {
        std::ifstream in(helper, std::ios::binary);
        std::ofstream out(path, std::ios::binary);
        if (!(out << in.rdbuf())) return false;
    }
    return chmod(path.c_str(), 0755) == 0;
}
