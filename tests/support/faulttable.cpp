// The fault table's slots: each looks up the file its call names, counts the
// call against the rules for that kind and fails it, cuts it short or hands
// it to the system's own call.
#include "tests/support/faulttable.h"
#include "jur/pssys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace {

// One rule with its counters: seen goes up for each call that matches the rule, taken for those it
// decided. judge changes both under Active's lock, and the two are read back under that lock as
// well.
struct Rule {
    ZqtFault f;
    int seen = 0;
    int taken = 0;
};

// What the slots share while a table is installed. The mutex guards the counters in rules; named
// is filled before the slots go in and not changed afterwards, so wantsPath reads it without the
// lock. before is the call table to put back at the end.
struct Active {
    std::mutex        mu;
    std::vector<Rule> rules;
    std::set<ZqtCall> named;   // calls a rule with a file names: the path is looked up
    psSysCalls        before;
};

// The slots are plain functions without an object of their own, so they reach the rules through
// this pointer. It must be set for as long as psSys points to them.
Active* active = nullptr;

// What a rule decided for one call.
struct Verdict {
    // The default verdict passes the call on unchanged: no failure, and a negative most means no
    // bound on the byte count.
    bool fail = false;
    int  err = 0;
    long most = -1;
};

// Takes the path from the descriptor's link under /proc/self/fd, or an empty string when the link
// cannot be read. It goes through psSysReal, so a Readlink rule does not count this lookup.
std::string fdPath(int fd)
{
    char link[64], buf[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = psSysReal.readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// The name as the rules compare it: a relative name is joined to its folder's path, so "a" under a
// descriptor of /tmp/x becomes /tmp/x/a. With AT_FDCWD it stays relative, and a rule's file must
// then be part of that relative text.
std::string atPath(int dirFd, const char* name)
{
    std::string n = name ? name : "";
    if (dirFd == AT_FDCWD || (!n.empty() && n[0] == '/')) return n;
    return fdPath(dirFd) + "/" + n;
}

bool wantsPath(ZqtCall c) { return active->named.count(c) != 0; }

// Matches one call against the rules in table order. A rule with a file needs its text somewhere
// in a or b; calls with one path leave b empty. The first rule whose window holds the call
// decides, while later matching rules still count it as seen.
Verdict judge(ZqtCall call, const std::string& a, const std::string& b = "")
{
    Verdict v;
    std::lock_guard<std::mutex> lock(active->mu);
    bool decided = false;
    for (Rule& r : active->rules) {
        if (r.f.call != call) continue;
        if (!r.f.file.empty() && a.find(r.f.file) == std::string::npos && b.find(r.f.file) == std::string::npos)
            continue;
        // Counted before the window is tested, so n is 1 for the first match. With nth 2 and times
        // 3 the rule takes n = 2, 3 and 4, since 5 < 2 + 3 is false; with times 0 it takes 2 and
        // all that follow.
        int n = ++r.seen;
        bool within = n >= r.f.nth && (r.f.times == 0 || n < r.f.nth + r.f.times);
        if (!within || decided) continue;
        decided = true;
        r.taken++;
        // A bound of zero or more replaces the failure, so err is ignored then. The bound works
        // only in slots that pass their size through cut or read most themselves; elsewhere the
        // call goes through whole but still counts as taken.
        if (r.f.most >= 0) v.most = r.f.most;
        else v.fail = true, v.err = r.f.err;
    }
    return v;
}

// These three look a path up only when some rule for this kind names a file; otherwise judge gets
// an empty string, which is enough for rules that pick every file.
Verdict byPath(ZqtCall c, const char* path) { return judge(c, wantsPath(c) && path ? path : ""); }
Verdict byFd(ZqtCall c, int fd) { return judge(c, wantsPath(c) ? fdPath(fd) : ""); }
Verdict byAt(ZqtCall c, int dirFd, const char* name) { return judge(c, wantsPath(c) ? atPath(dirFd, name) : ""); }

// The bound never raises a size: with most 5 a request for 3 stays 3 and one for 100 becomes 5.
// With most 0 the real call is still made, with length 0.
size_t cut(const Verdict& v, size_t n) { return v.most >= 0 ? std::min(n, size_t(v.most)) : n; }

// Leaves the calling slot with errno set and the system call not made, so a failed call has no
// effect on the file. The return value is a parameter because opendir and readdir report failure
// with nullptr, not -1.
#define FAIL_IF(v, value) \
    if ((v).fail) {       \
        errno = (v).err;  \
        return value;     \
    }

int fOpen(const char* p, int f, mode_t m)
{
    Verdict v = byPath(ZqtCall::Open, p);
    FAIL_IF(v, -1);
    return psSysReal.open(p, f, m);
}
int fOpenat(int d, const char* p, int f, mode_t m)
{
    Verdict v = byAt(ZqtCall::Open, d, p);
    FAIL_IF(v, -1);
    return psSysReal.openat(d, p, f, m);
}
long fOpenat2(int d, const char* p, open_how* h, size_t n)
{
    Verdict v = byAt(ZqtCall::Open, d, p);
    FAIL_IF(v, -1);
    return psSysReal.openat2(d, p, h, n);
}
int fClose(int fd)
{
    // The verdict has to come before the close, because the descriptor's path can no longer be
    // read once it is gone.
    Verdict v = byFd(ZqtCall::Close, fd);
    if (v.fail) {
        psSysReal.close(fd);   // as the system does: the descriptor is gone all the same
        errno = v.err;
        return -1;
    }
    return psSysReal.close(fd);
}
ssize_t fRead(int fd, void* b, size_t n)
{
    Verdict v = byFd(ZqtCall::Read, fd);
    FAIL_IF(v, -1);
    return psSysReal.read(fd, b, cut(v, n));
}
ssize_t fWrite(int fd, const void* b, size_t n)
{
    Verdict v = byFd(ZqtCall::Write, fd);
    FAIL_IF(v, -1);
    return psSysReal.write(fd, b, cut(v, n));
}
ssize_t fPwrite(int fd, const void* b, size_t n, off_t at)
{
    Verdict v = byFd(ZqtCall::Write, fd);
    FAIL_IF(v, -1);
    return psSysReal.pwrite(fd, b, cut(v, n), at);
}
int fFsync(int fd)
{
    Verdict v = byFd(ZqtCall::Fsync, fd);
    FAIL_IF(v, -1);
    return psSysReal.fsync(fd);
}
int fFtruncate(int fd, off_t len)
{
    Verdict v = byFd(ZqtCall::Ftruncate, fd);
    FAIL_IF(v, -1);
    return psSysReal.ftruncate(fd, len);
}
int fFstat(int fd, struct stat* st)
{
    Verdict v = byFd(ZqtCall::Fstat, fd);
    FAIL_IF(v, -1);
    return psSysReal.fstat(fd, st);
}
int fStat(const char* p, struct stat* st)
{
    Verdict v = byPath(ZqtCall::Stat, p);
    FAIL_IF(v, -1);
    return psSysReal.stat(p, st);
}
int fLstat(const char* p, struct stat* st)
{
    Verdict v = byPath(ZqtCall::Stat, p);
    FAIL_IF(v, -1);
    return psSysReal.lstat(p, st);
}
int fFstatat(int d, const char* p, struct stat* st, int fl)
{
    Verdict v = byAt(ZqtCall::Stat, d, p);
    FAIL_IF(v, -1);
    return psSysReal.fstatat(d, p, st, fl);
}
int fStatvfs(const char* p, struct statvfs* st)
{
    Verdict v = byPath(ZqtCall::Stat, p);
    FAIL_IF(v, -1);
    return psSysReal.statvfs(p, st);
}
// Both names go to judge, so a rule can name the old or the new one. A rename counts once for a
// rule even when both names hold its text.
Verdict renameVerdict(int fd1, const char* a, int fd2, const char* b)
{
    bool w = wantsPath(ZqtCall::Rename);
    return judge(ZqtCall::Rename, w ? atPath(fd1, a) : "", w ? atPath(fd2, b) : "");
}
int fRename(const char* a, const char* b)
{
    Verdict v = renameVerdict(AT_FDCWD, a, AT_FDCWD, b);
    FAIL_IF(v, -1);
    return psSysReal.rename(a, b);
}
int fRenameat(int d1, const char* a, int d2, const char* b)
{
    Verdict v = renameVerdict(d1, a, d2, b);
    FAIL_IF(v, -1);
    return psSysReal.renameat(d1, a, d2, b);
}
int fRenameat2(int d1, const char* a, int d2, const char* b, unsigned fl)
{
    Verdict v = renameVerdict(d1, a, d2, b);
    FAIL_IF(v, -1);
    return psSysReal.renameat2(d1, a, d2, b, fl);
}
int fUnlink(const char* p)
{
    Verdict v = byPath(ZqtCall::Unlink, p);
    FAIL_IF(v, -1);
    return psSysReal.unlink(p);
}
int fUnlinkat(int d, const char* p, int fl)
{
    Verdict v = byAt(ZqtCall::Unlink, d, p);
    FAIL_IF(v, -1);
    return psSysReal.unlinkat(d, p, fl);
}
int fMkdir(const char* p, mode_t m)
{
    Verdict v = byPath(ZqtCall::Mkdir, p);
    FAIL_IF(v, -1);
    return psSysReal.mkdir(p, m);
}
int fChmod(const char* p, mode_t m)
{
    Verdict v = byPath(ZqtCall::Chmod, p);
    FAIL_IF(v, -1);
    return psSysReal.chmod(p, m);
}
int fFchmod(int fd, mode_t m)
{
    Verdict v = byFd(ZqtCall::Chmod, fd);
    FAIL_IF(v, -1);
    return psSysReal.fchmod(fd, m);
}
int fFchown(int fd, uid_t u, gid_t g)
{
    Verdict v = byFd(ZqtCall::Chown, fd);
    FAIL_IF(v, -1);
    return psSysReal.fchown(fd, u, g);
}
int fFchownat(int d, const char* p, uid_t u, gid_t g, int fl)
{
    Verdict v = byAt(ZqtCall::Chown, d, p);
    FAIL_IF(v, -1);
    return psSysReal.fchownat(d, p, u, g, fl);
}
int fLchown(const char* p, uid_t u, gid_t g)
{
    Verdict v = byPath(ZqtCall::Chown, p);
    FAIL_IF(v, -1);
    return psSysReal.lchown(p, u, g);
}
int fFutimens(int fd, const struct timespec t[2])
{
    Verdict v = byFd(ZqtCall::Utimens, fd);
    FAIL_IF(v, -1);
    return psSysReal.futimens(fd, t);
}
int fUtimensat(int d, const char* p, const struct timespec t[2], int fl)
{
    Verdict v = byAt(ZqtCall::Utimens, d, p);
    FAIL_IF(v, -1);
    return psSysReal.utimensat(d, p, t, fl);
}
int fSymlink(const char* t, const char* p)
{
    // Only the new link's own name is compared; the target text t plays no part in the match.
    Verdict v = byPath(ZqtCall::Symlink, p);
    FAIL_IF(v, -1);
    return psSysReal.symlink(t, p);
}
int fLink(const char* e, const char* p)
{
    // Either name can match, the new link p or the existing file e, as with a rename.
    Verdict v = judge(ZqtCall::Link, wantsPath(ZqtCall::Link) ? p : "", wantsPath(ZqtCall::Link) ? e : "");
    FAIL_IF(v, -1);
    return psSysReal.link(e, p);
}
int fLinkat(int d1, const char* e, int d2, const char* p, int fl)
{
    const bool w = wantsPath(ZqtCall::Link);
    Verdict v = judge(ZqtCall::Link, w ? atPath(d2, p) : "", w ? atPath(d1, e) : "");
    FAIL_IF(v, -1);
    return psSysReal.linkat(d1, e, d2, p, fl);
}
ssize_t fReadlink(const char* p, char* b, size_t n)
{
    Verdict v = byPath(ZqtCall::Readlink, p);
    FAIL_IF(v, -1);
    return psSysReal.readlink(p, b, n);
}
DIR* fOpendir(const char* p)
{
    Verdict v = byPath(ZqtCall::Open, p);
    FAIL_IF(v, nullptr);
    return psSysReal.opendir(p);
}
dirent* fReaddir(DIR* d)
{
    // A directory stream has no path of its own, so the match goes through its descriptor. A
    // nullptr with errno set is how readdir tells an error from the end of the folder.
    Verdict v = byFd(ZqtCall::Readdir, dirfd(d));
    FAIL_IF(v, nullptr);
    return psSysReal.readdir(d);
}
ssize_t fGetrandom(void* b, size_t n, unsigned fl)
{
    // No file belongs to this call, so judge gets an empty path and a rule that names a file never
    // matches it. The same holds for socket.
    Verdict v = judge(ZqtCall::Getrandom, "");
    FAIL_IF(v, -1);
    return psSysReal.getrandom(b, cut(v, n), fl);
}
int fSocket(int d, int t, int p)
{
    Verdict v = judge(ZqtCall::Socket, "");
    FAIL_IF(v, -1);
    return psSysReal.socket(d, t, p);
}
int fConnect(int fd, const sockaddr* a, socklen_t l)
{
    // For a socket the link under /proc/self/fd reads like socket:[123], not like a file path, so
    // a rule's file has to be part of that text to match. This also holds for send and recv.
    Verdict v = byFd(ZqtCall::Connect, fd);
    FAIL_IF(v, -1);
    return psSysReal.connect(fd, a, l);
}
ssize_t fSend(int fd, const void* b, size_t n, int fl)
{
    Verdict v = byFd(ZqtCall::Send, fd);
    FAIL_IF(v, -1);
    return psSysReal.send(fd, b, cut(v, n), fl);
}
ssize_t fRecv(int fd, void* b, size_t n, int fl)
{
    Verdict v = byFd(ZqtCall::Recv, fd);
    FAIL_IF(v, -1);
    return psSysReal.recv(fd, b, cut(v, n), fl);
}
// A receive into several pieces is a receive too: cut to the same bound.
ssize_t fRecvmsg(int fd, msghdr* m, int fl)
{
    Verdict v = byFd(ZqtCall::Recv, fd);
    FAIL_IF(v, -1);
    iovec iov[8];
    // left is the byte budget still to hand out. It starts at the largest size_t, so without a
    // bound no piece is shortened.
    size_t count = std::min<size_t>(m->msg_iovlen, std::size(iov)), left = size_t(-1);
    if (v.most >= 0) left = size_t(v.most);
    for (size_t i = 0; i < count; ++i) {
        iov[i] = m->msg_iov[i];
        // Pieces are filled in order until the budget is gone: with most 5 and two pieces of 4
        // bytes the lengths become 4 and 1, and later pieces get 0. The work is done on a copy, so
        // the caller's iovec array keeps its lengths.
        iov[i].iov_len = std::min(iov[i].iov_len, left);
        left -= iov[i].iov_len;
    }
    msghdr cutMsg = *m;
    cutMsg.msg_iov = iov;
    cutMsg.msg_iovlen = count;
    return psSysReal.recvmsg(fd, &cutMsg, fl);
}
// A move out of a regular file is a read of it, a move into one a write
// of it; a move out of a socket is a receive, into one a send: the rules of
// those kinds take such moves.
ssize_t fSplice(int in, loff_t* offIn, int out, loff_t* offOut, size_t n, unsigned fl)
{
    // false when the rule of fd's kind fails the move.
    auto take = [&n](int fd, ZqtCall regular, ZqtCall socket) {
        // The kind of descriptor picks the rule. Pipes and other kinds, or a failed fstat, pass
        // without being counted; the fstat goes through psSysReal so that an Fstat rule does not
        // see it.
        struct stat st;
        if (psSysReal.fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode))) return true;
        Verdict v = byFd(S_ISREG(st.st_mode) ? regular : socket, fd);
        if (v.fail) {
            errno = v.err;
            return false;
        }
        // Narrows the n shared by both ends, so the smaller of the two bounds holds: 100 bytes
        // with a read bound of 10 and a send bound of 4 move at most 4.
        n = cut(v, n);
        return true;
    };
    // The source is judged first, and if its rule fails the move the destination's rules do not
    // count the call.
    if (!take(in, ZqtCall::Read, ZqtCall::Recv) || !take(out, ZqtCall::Write, ZqtCall::Send)) return -1;
    return psSysReal.splice(in, offIn, out, offOut, n, fl);
}
int fPoll(pollfd* p, nfds_t n, int ms)
{
    // Only the first descriptor of the set is looked up, so a rule with a file does not match on
    // the others.
    Verdict v = judge(ZqtCall::Poll, n > 0 && wantsPath(ZqtCall::Poll) ? fdPath(p[0].fd) : "");
    FAIL_IF(v, -1);
    return psSysReal.poll(p, n, ms);
}

#undef FAIL_IF

// The slots of one kind of call.
void install(psSysCalls& t, ZqtCall c)
{
    // Only slots of kinds with a rule are replaced. Setting the same slot twice does no harm, as
    // with two rules of one kind, or with fSplice, which Read, Write, Send and Recv share: a kind
    // without rules gets the default verdict from judge.
    switch (c) {
    case ZqtCall::Open:
        t.open = fOpen;
        t.openat = fOpenat;
        t.openat2 = fOpenat2;
        t.opendir = fOpendir;
        break;
    case ZqtCall::Read: t.read = fRead; t.splice = fSplice; break;
    case ZqtCall::Write: t.write = fWrite; t.pwrite = fPwrite; t.splice = fSplice; break;
    case ZqtCall::Close: t.close = fClose; break;
    case ZqtCall::Fsync: t.fsync = fFsync; break;
    case ZqtCall::Ftruncate: t.ftruncate = fFtruncate; break;
    case ZqtCall::Fstat: t.fstat = fFstat; break;
    case ZqtCall::Stat: t.stat = fStat; t.lstat = fLstat; t.fstatat = fFstatat; t.statvfs = fStatvfs; break;
    case ZqtCall::Rename: t.rename = fRename; t.renameat = fRenameat; t.renameat2 = fRenameat2; break;
    case ZqtCall::Unlink: t.unlink = fUnlink; t.unlinkat = fUnlinkat; break;
    case ZqtCall::Mkdir: t.mkdir = fMkdir; break;
    case ZqtCall::Chmod: t.chmod = fChmod; t.fchmod = fFchmod; break;
    case ZqtCall::Chown: t.fchown = fFchown; t.fchownat = fFchownat; t.lchown = fLchown; break;
    case ZqtCall::Utimens: t.futimens = fFutimens; t.utimensat = fUtimensat; break;
    case ZqtCall::Symlink: t.symlink = fSymlink; break;
    case ZqtCall::Link: t.link = fLink; t.linkat = fLinkat; break;
    case ZqtCall::Readlink: t.readlink = fReadlink; break;
    case ZqtCall::Readdir: t.readdir = fReaddir; break;
    case ZqtCall::Getrandom: t.getrandom = fGetrandom; break;
    case ZqtCall::Socket: t.socket = fSocket; break;
    case ZqtCall::Connect: t.connect = fConnect; break;
    case ZqtCall::Send: t.send = fSend; t.splice = fSplice; break;
    case ZqtCall::Recv: t.recv = fRecv; t.recvmsg = fRecvmsg; t.splice = fSplice; break;
    case ZqtCall::Poll: t.poll = fPoll; break;
    }
}

}   // namespace

ZqtFaultTable::ZqtFaultTable(std::vector<ZqtFault> rules)
{
    if (active) {
        fprintf(stderr, "ZqtFaultTable: only one table at a time\n");
        abort();
    }
    // Must be in place before psSys changes, since each slot goes through active from its first
    // call.
    active = new Active;
    for (ZqtFault& f : rules) {
        // Read before the move in the next statement, which may leave f.file empty.
        if (!f.file.empty()) active->named.insert(f.call);
        active->rules.push_back(Rule{std::move(f)});
    }
    active->before = psSys;
    psSysCalls t = psSys;
    for (const Rule& r : active->rules) install(t, r.f.call);
    // The new table is built in a local copy and put in with one assignment, after all rules have
    // been stored.
    psSys = t;
}

ZqtFaultTable::~ZqtFaultTable()
{
    // The old table goes back before the rules are freed, so calls started after this point no
    // longer reach the slots that use active.
    psSys = active->before;
    delete active;
    active = nullptr;
}

// The index is the rule's position in the list given to the constructor; one past the end gives
// -1, which differs from the 0 of a rule not yet matched.
int ZqtFaultTable::seen(size_t rule) const
{
    std::lock_guard<std::mutex> lock(active->mu);
    return rule < active->rules.size() ? active->rules[rule].seen : -1;
}

int ZqtFaultTable::taken(size_t rule) const
{
    std::lock_guard<std::mutex> lock(active->mu);
    return rule < active->rules.size() ? active->rules[rule].taken : -1;
}
