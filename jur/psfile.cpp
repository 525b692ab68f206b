// Safe open, stream, write-all, path status and descriptor-relative calls.
#include "jur/psfile.h"
#include "jur/psrandom.h"
#include "jur/pssys.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

// Opens, writes, locks and renames files through psSys, and reaches directories by descriptor, so
// that later calls work on the object that was checked. psOpenRegular does the guarded open;
// psOpenRegularStream turns a stdio mode into its flags and hands the descriptor to psStreamOnFd.
// The calls ending in At work below a directory descriptor such as psOpenDirBeneath returns, which
// tries one kernel lookup and falls back to psOpenDirBeneathByLevel. The one state kept here
// between calls is the flag that the kernel lacks that lookup.
int psOpenRegular(const char* name, int flags, mode_t mode, int* created)
{
    if (created) *created = 0;
    if (!name || !*name) {
        errno = ENOENT;
        return -1;
    }
    const bool create = (flags & O_CREAT) != 0;
    // O_CREAT and O_EXCL come off here and return only for the exclusive attempt, so a caller's
    // own O_EXCL does not keep an existing file from being opened.
    const int base = (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC | O_NONBLOCK;
    int fd = -1;
    bool made = false;
    // Create exclusively, else open what exists; twice for a file that
    // goes away in between.
    for (int tries = 0; tries < 2 && fd < 0; ++tries) {
        if (create) {
            fd = psSys.open(name, base | O_CREAT | O_EXCL, mode);
            if (fd >= 0) { made = true; break; }
            if (errno != EEXIST) return -1;
        }
        fd = psSys.open(name, base, 0);
        // With O_CREAT, ENOENT means the file vanished after the exclusive create had met it, so
        // the loop may go round once more; without O_CREAT the first failure is final.
        if (fd < 0 && (!create || errno != ENOENT)) return -1;
    }
    if (fd < 0) return -1;
    struct stat st;
    if (psSys.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        psSys.close(fd);
        errno = EINVAL;
        return -1;
    }
    int fl = psSys.fcntl(fd, F_GETFL, 0);
    if (fl >= 0) psSys.fcntl(fd, F_SETFL, uintptr_t(fl & ~O_NONBLOCK));
    if (made) psSys.fchmod(fd, mode);   // exactly mode, whatever the umask
    if (created) *created = made ? 1 : 0;
    return fd;
}

FILE* psOpenRegularStream(const char* name, const char* how, int noFollow, mode_t mode)
{
    if (!how) {
        errno = EINVAL;
        return nullptr;
    }
    int flags;
    switch (how[0]) {
    case 'r': flags = strchr(how, '+') ? O_RDWR : O_RDONLY; break;
    case 'a': flags = O_WRONLY | O_APPEND | O_CREAT; break;
    case 'w': flags = O_WRONLY | O_TRUNC | O_CREAT; break;
    default: errno = EINVAL; return nullptr;
    }
    if (noFollow) flags |= O_NOFOLLOW;
    int fd = psOpenRegular(name, flags, mode, nullptr);
    if (fd < 0) return nullptr;
    // The stream mode must fit the access mode just opened, so "r+" goes with O_RDWR; a "+" after
    // "a" or "w" is ignored. O_TRUNC has done the truncating, which fdopen with "w" does not do.
    const char* fm = how[0] == 'r' ? ((flags & O_ACCMODE) == O_RDWR ? "r+" : "r") : how[0] == 'a' ? "a" : "w";
    return psStreamOnFd(fd, fm);
}

FILE* psStreamOnFd(int fd, const char* how)
{
    FILE* f = fdopen(fd, how);
    if (!f) {
        int e = errno;
        psSys.close(fd);
        errno = e;
    }
    return f;
}

// Fills the trailing run of X with random letters and digits and tries an exclusive create, with a
// fresh fill for each name already taken, up to 100 times. For "ab.XXXXXX" the length is 9 and the
// run 6, so tail starts at index 3 and "ab." stays. tmpl may be left altered when the call fails.
int psOpenTemp(char* tmpl, mode_t mode)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    size_t len = tmpl ? strlen(tmpl) : 0, xs = 0;
    while (xs < len && tmpl[len - 1 - xs] == 'X') ++xs;
    if (xs < 6) {
        errno = EINVAL;
        return -1;
    }
    char* tail = tmpl + len - xs;
    for (int tries = 0; tries < 100; ++tries) {
        unsigned char r[64];
        size_t n = xs < sizeof r ? xs : sizeof r;
        if (psRandomBytes(r, n) != 0) return -1;
        for (size_t i = 0; i < xs; ++i) tail[i] = kLetters[r[i % n] % (sizeof kLetters - 1)];
        int fd;
        do fd = psSys.open(tmpl, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            psSys.fchmod(fd, mode);   // exactly mode, whatever the umask
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

ssize_t psWriteAll(int fd, const void* buf, size_t n)
{
    const char* p = static_cast<const char*>(buf);
    size_t left = n;
    while (left > 0) {
        ssize_t k = psSys.write(fd, p, left);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return -1;
        // A write that takes nothing could repeat forever, so it counts as an I/O error.
        if (k == 0) {
            errno = EIO;
            return -1;
        }
        p += k;
        left -= size_t(k);
    }
    return ssize_t(n);
}

int psStatPath(const char* path, int follow, struct stat* st)
{
    return follow ? psSys.stat(path, st) : psSys.lstat(path, st);
}

// Tries the full path first and climbs only on failure: with just "/x" present, "/x/y/z" fails,
// the recursion makes "/x/y", and the second mkdir makes the last level. The climb ends with -1
// when only the root, or a parent without "/", is left.
int psMakeDirPath(const char* path, mode_t mode)
{
    if (!path || !*path || !strchr(path, '/')) return -1;
    if (psSys.mkdir(path, mode) == 0 || errno == EEXIST) return 0;
    char parent[4096];
    size_t n = strnlen(path, sizeof parent - 1);
    memcpy(parent, path, n);
    parent[n] = '\0';
    char* slash = strrchr(parent, '/');
    if (!slash || slash == parent) return -1;
    *slash = '\0';
    if (psMakeDirPath(parent, mode) != 0) return -1;
    return (psSys.mkdir(path, mode) == 0 || errno == EEXIST) ? 0 : -1;
}

int psRenameNoReplace(const char* from, const char* to)
{
    return psSys.renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int psLockFile(int fd)
{
    int rc;
    do {
        rc = psSys.flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Compares device and inode, which identify a file whatever its name. stat follows links, so a
// link to the open file counts too; a failed status call, as for a removed name, gives 0.
int psIsCurrentFile(int fd, const char* name)
{
    struct stat open, named;
    if (psSys.fstat(fd, &open) != 0 || psSys.stat(name, &named) != 0) return 0;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino ? 1 : 0;
}

int psOpenDirHandle(const char* path)
{
    return psSys.open(path, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
}

int psOpenDirBeneathByLevel(int dirFd, const char* rel)
{
    // Starts from a duplicate, so the loop can close each level once the next is open while dirFd
    // stays with the caller.
    int cur = psSys.fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    const char* p = rel ? rel : "";
    while (cur >= 0 && *p) {
        const char* end = strchr(p, '/');
        std::string level = end ? std::string(p, size_t(end - p)) : std::string(p);
        p = end ? end + 1 : p + level.size();
        if (level.empty()) continue;
        // O_NOFOLLOW on a path handle yields the link itself: looked at below.
        int next = level == ".." ? -1 : psSys.openat(cur, level.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        // ".." is refused outright, even where it would stay below dirFd, as in "a/../b".
        int err = level == ".." ? EXDEV : errno;
        struct stat st;
        if (next >= 0 && psSys.fstat(next, &st) != 0) err = errno;
        else if (next >= 0 && !S_ISDIR(st.st_mode)) err = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        else if (next >= 0) err = 0;
        psSys.close(cur);
        cur = next;
        if (err) {
            if (cur >= 0) psSys.close(cur);
            errno = err;
            return -1;
        }
    }
    return cur;
}

int psOpenDirBeneath(int dirFd, const char* rel)
{
    static std::atomic<bool> lacking{false};   // the kernel has no one-call lookup
    if (!lacking) {
        struct open_how how {};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        // openat2 takes no empty path, so "." stands for dirFd itself.
        const char* name = rel && *rel ? rel : ".";
        long fd = -1;
        // EAGAIN: a rename raced the lookup.
        for (int tries = 0; tries < 8; ++tries) {
            fd = psSys.openat2(dirFd, name, &how, sizeof how);
            if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
        }
        // Only ENOSYS leads to the walk by level; any other failure, such as a link on the way, is
        // the answer itself.
        if (fd >= 0 || errno != ENOSYS) return int(fd);
        lacking = true;
    }
    return psOpenDirBeneathByLevel(dirFd, rel);
}

int psOpenAt(int dirFd, const char* name, int flags, mode_t mode)
{
    int fd;
    do fd = psSys.openat(dirFd, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int psStatAt(int dirFd, const char* name, int follow, struct stat* st)
{
    return psSys.fstatat(dirFd, name, st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

int psUnlinkAt(int dirFd, const char* name)
{
    return psSys.unlinkat(dirFd, name, 0);
}

int psRenameAt(int dirFd, const char* from, const char* to)
{
    return psSys.renameat(dirFd, from, dirFd, to);
}
