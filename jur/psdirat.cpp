// Directory-relative calls of the restore's writing.
#include "jur/psdirat.h"
#include "jur/pssys.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const char* nameOr(const char* name) { return name && *name ? name : "."; }

// Must directly follow the failed call, while errno is still its own. Later failures add their bit
// to the mask but leave the first error in place.
void noteFailure(int* failed, int step, int* firstErr)
{
    if (*failed == 0) *firstErr = errno;
    *failed |= step;
}

}   // namespace

int psMkdirAt(int dirFd, const char* name, mode_t mode) { return psSys.mkdirat(dirFd, name, mode); }

int psMknodAt(int dirFd, const char* name, mode_t mode, unsigned major, unsigned minor)
{
    return psSys.mknodat(dirFd, name, mode, makedev(major, minor));
}

int psSymlinkAt(const char* target, int dirFd, const char* name) { return psSys.symlinkat(target, dirFd, name); }

// Flag 0 means that a symbolic link at from gets the second name itself, not its target.
int psLinkAt(int fromDir, const char* from, int toDir, const char* to) { return psSys.linkat(fromDir, from, toDir, to, 0); }

// Without noReplace an existing target is replaced. In the two-step form a directory fails,
// because it cannot be hard-linked.
int psRenameBetween(int fromDir, const char* from, int toDir, const char* to, int noReplace)
{
    if (!noReplace) return psSys.renameat(fromDir, from, toDir, to);
    if (psSys.renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean that the file system or kernel lacks the flag; other errors, such as
    // EEXIST, are final.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // No one-call form here: a second name, then the first one goes. A
    // link fails with EEXIST where to exists.
    if (psSys.linkat(fromDir, from, toDir, to, 0) != 0) return -1;
    psSys.unlinkat(fromDir, from, 0);
    return 0;
}

int psOpenUnnamedAt(int dirFd, mode_t mode)
{
    int fd;
    // The file has no name and vanishes with its last descriptor unless psLinkUnnamed names it
    // first. O_EXCL must stay out, as it would forbid that link.
    do fd = psSys.openat(dirFd, "./", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

bool procFds()
{
    // Probed once; the answer is kept for the life of the process.
    static const bool there = psSys.access("/proc/self/fd", X_OK) == 0;
    return there;
}

// Cleared when the kernel refuses to link a descriptor itself (older ones
// ask for a privilege): the names then go through /proc/self/fd.
std::atomic<bool> emptyPathLinks{true};

int linkThroughProc(int fd, int toDir, const char* to)
{
    char self[40];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    // AT_SYMLINK_FOLLOW makes the kernel link the open file behind the /proc entry rather than the
    // entry itself.
    return psSys.linkat(AT_FDCWD, self, toDir, to, AT_SYMLINK_FOLLOW);
}

}   // namespace

int psLinkUnnamed(int fd, int toDir, const char* to)
{
    // Relaxed order is enough: the flag only picks a route, and a thread that sees an old value
    // merely tries the direct link once more.
    if (!emptyPathLinks.load(std::memory_order_relaxed)) return linkThroughProc(fd, toDir, to);
    if (psSys.linkat(fd, "", toDir, to, AT_EMPTY_PATH) == 0) return 0;
    // A refusal looks like a missing name: it is one only where the other
    // way fails too.
    if (errno != ENOENT || !procFds() || linkThroughProc(fd, toDir, to) != 0) return -1;
    // Cleared only after the other route worked, so a target folder that is really missing does
    // not switch the route for later calls.
    emptyPathLinks.store(false, std::memory_order_relaxed);
    return 0;
}

bool psUnnamedLinkable() { return procFds() || psFioEuid() == 0; }

int psRmdirAt(int dirFd, const char* name) { return psSys.unlinkat(dirFd, name, AT_REMOVEDIR); }

int psOpenDirNoFollow(int dirFd, const char* name)
{
    // With O_PATH, O_NOFOLLOW opens a symbolic link itself instead of failing, so the type is
    // checked afterwards on the descriptor. The result serves as a base for relative calls, not
    // for reading entries.
    int fd = psSys.openat(dirFd, nameOr(name), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat st;
    int err = 0;
    if (psSys.fstat(fd, &st) != 0) err = errno;
    else if (S_ISLNK(st.st_mode)) err = ELOOP;
    else if (!S_ISDIR(st.st_mode)) err = ENOTDIR;
    if (err) {
        psSys.close(fd);
        // Set after the close, which may change errno.
        errno = err;
        return -1;
    }
    return fd;
}

// Returns the mask of steps that failed, 0 when all went well, and goes on after a failed step. If
// the object cannot be opened or has the wrong type, every requested step counts as failed.
int psApplyAttrAt(int dirFd, const char* name, mode_t wantType, const psFioAttrSet* set, int* err)
{
    int failed = 0, firstErr = 0;
    const int all = PS_FIO_SET_OWNER | PS_FIO_SET_MODE | PS_FIO_SET_TIMES;
    if (!set) {
        if (err) *err = EINVAL;
        return all;
    }
    int pfd = psSys.openat(dirFd, nameOr(name), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    struct stat st;
    // A wantType of 0 accepts any type; S_IFREG with a directory found there gives EINVAL.
    int e = pfd < 0 || psSys.fstat(pfd, &st) != 0 ? errno : wantType && (st.st_mode & S_IFMT) != wantType ? EINVAL : 0;
    if (e) {
        if (pfd >= 0) psSys.close(pfd);
        if (err) *err = e;
        return set->which;
    }
    const bool link = S_ISLNK(st.st_mode);
    // The pinned object by its descriptor's name: the kernel resolves it to
    // the object itself, whatever has been renamed since.
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", pfd);
    struct timespec ts[2];
    ts[0].tv_sec = (time_t)set->atime;
    // With UTIME_NOW the kernel ignores the seconds set above.
    ts[0].tv_nsec = set->nowAtime ? UTIME_NOW : 0;
    ts[1].tv_sec = (time_t)set->mtime;
    ts[1].tv_nsec = 0;
    // Owner before mode: chown clears set-user-id bits.
    if ((set->which & PS_FIO_SET_OWNER) && psSys.fchownat(pfd, "", set->uid, set->gid, AT_EMPTY_PATH) != 0)
        noteFailure(&failed, PS_FIO_SET_OWNER, &firstErr);
    // A link's mode is skipped without being reported as a failure.
    if ((set->which & PS_FIO_SET_MODE) && !link && psSys.chmod(self, set->mode & 07777) != 0)
        noteFailure(&failed, PS_FIO_SET_MODE, &firstErr);
    if (set->which & PS_FIO_SET_TIMES) {
        // A link's own times are set by its name: following the /proc name is right for other
        // objects, but not following it would address the /proc entry.
        int rc = link ? psSys.utimensat(dirFd, nameOr(name), ts, AT_SYMLINK_NOFOLLOW) : psSys.utimensat(AT_FDCWD, self, ts, 0);
        if (rc != 0) noteFailure(&failed, PS_FIO_SET_TIMES, &firstErr);
    }
    psSys.close(pfd);
    if (err) *err = firstErr;
    return failed;
}

// The copy shares file position and status flags with fd, but is closed on exec.
int psDupFd(int fd) { return psSys.fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// Compare both numbers, since inode numbers repeat across file systems. Either pointer may be
// null.
int psIdentityOf(int fd, uint64_t* dev, uint64_t* ino)
{
    struct stat st;
    if (psSys.fstat(fd, &st) != 0) return -1;
    if (dev) *dev = (uint64_t)st.st_dev;
    if (ino) *ino = (uint64_t)st.st_ino;
    return 0;
}

int psEachEntry(int dirFd, void (*visit)(const char* name, void* user), void* user)
{
    // Opening "." anew gives a readable descriptor with its own position, even when dirFd is an
    // O_PATH one. The stream takes it over and closedir closes it; dirFd stays with the caller.
    int fd = psSys.openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    DIR* d = psSys.fdopendir(fd);
    if (!d) {
        psSys.close(fd);
        return -1;
    }
    while (dirent* e = psSys.readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        // The name is valid only during the call, as the next readdir may overwrite it; visit must
        // copy what it keeps.
        visit(e->d_name, user);
    }
    psSys.closedir(d);
    return 0;
}

bool psProcessRuns(long pid)
{
    // To kill, 0 and negative values mean process groups or all processes, not one process.
    if (pid <= 0) return false;
    // Signal 0 only tests: EPERM means the process exists but may not be signalled. An ended child
    // not yet waited for still counts as running.
    return kill((pid_t)pid, 0) == 0 || errno == EPERM;
}
