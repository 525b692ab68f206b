// The directories restored objects are written in, reached from the
// restore's root without following a link and made where missing; the
// last one held open, since objects come grouped by directory; what a
// killed restore left in a directory removed before the first write there.
#include "engine/rcdestpriv.h"
#include "jur/psdirat.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "messages/msgnames.h"
#include "runtime/errnotrans.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void letGo(int* fd)
{
    if (*fd >= 0) psFioClose(*fd);
    *fd = -1;
}

// The held directory let go; one lent out is closed when given back.
void letGoHeld(RcDestDirs* d)
{
    if (d->lent) {
        if (d->retired >= 0) psFioClose(d->retired);
        d->retired = d->dirFd;
        d->dirFd = -1;
        d->lent = false;
    }
    letGo(&d->dirFd);
    d->dir.clear();
}

// The root's descriptor: opened on first use and again when the root
// changes; made as named (the user's own text) when missing and wanted.
int rootOf(RcDestDirs* d, const char* full, size_t rootLength, int flags)
{
    std::string name = rootLength ? std::string(full, rootLength) : std::string("/");
    if (d->rootFd >= 0 && d->root == name) return RC_OK;
    letGo(&d->rootFd);
    letGoHeld(d);
    d->root = name;
    d->rootFd = psOpenDirHandle(name.c_str());
    if (d->rootFd < 0 && errno == ENOENT && (flags & RC_DIR_MAKE) && psMakeDirPath(name.c_str(), 0777) == 0)
        d->rootFd = psOpenDirHandle(name.c_str());
    if (d->rootFd >= 0) return RC_OK;
    int err = errno;
    d->root.clear();
    return err == ENOTDIR ? RC_NOT_A_DIRECTORY : err == ENOENT ? RC_FILE_NOT_FOUND : TransErrno(err, "open");
}

// Whether the root held is the one of dir (its first root characters;
// none: the root is "/").
bool sameRoot(const RcDestDirs* d, const std::string& dir, size_t root)
{
    return root ? d->root.size() == root && dir.compare(0, root, d->root) == 0 : d->root == "/";
}

// A name a restore of this program gives the file it writes before the
// file is complete: the delimiter-less ".zqrestore.<process>.<number>".
bool leftByRestore(const char* name, long* pid)
{
    static const char kPrefix[] = ".zqrestore.";
    if (strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return false;
    const char* p = name + sizeof kPrefix - 1;
    char* end = nullptr;
    long n = strtol(p, &end, 10);
    if (end == p || *end != '.' || !end[1]) return false;
    for (const char* q = end + 1; *q; ++q)
        if (*q < '0' || *q > '9') return false;
    *pid = n;
    return true;
}

struct Sweep {
    int dirFd;
    long self;
};

void sweepOne(const char* name, void* user)
{
    Sweep* s = static_cast<Sweep*>(user);
    long pid = 0;
    if (!leftByRestore(name, &pid) || pid == s->self || psProcessRuns(pid)) return;
    struct stat st;
    if (psStatAt(s->dirFd, name, 0, &st) != 0 || S_ISDIR(st.st_mode)) return;
    if (psUnlinkAt(s->dirFd, name) == 0) TRNLSLOG(TR_GENERAL, MSG_STALE_RESTORE_TEMPORARY_REMOVED, name);
}

// The temporary files of restores that no longer run are removed before
// this one writes in the directory.
void sweep(RcDestDirs* d, const std::string& dir, int fd)
{
    if (d->made.count(dir) || !d->swept.insert(dir).second) return;
    Sweep s{fd, (long)getpid()};
    psEachEntry(fd, sweepOne, &s);
}

// Below a name already reported as no directory nothing is reported again.
int notADirectory(RcDestDirs* d, const std::string& at)
{
    if (!d->notDirs.insert(at).second) return RC_SKIPPED;
    TRNLSLOG(TR_GENERAL, MSG_NOT_DIRECTORY_OBJECTS_BELOW, at.c_str());
    return RC_NOT_A_DIRECTORY;
}

int mapErrno(int err, const char* call)
{
    switch (err) {
    case ELOOP: case EXDEV: return RC_SYMLINK_LOOP;
    case ENOTDIR: return RC_NOT_A_DIRECTORY;
    case ENOENT: return RC_FILE_NOT_FOUND;
    case EACCES: case EPERM: return RC_DIR_ACCESS_DENIED;
    default: return TransErrno(err, call);
    }
}

// Level by level from the root: each level opened without following, made
// when missing and wanted. Where it fails tells the name to report.
int walk(RcDestDirs* d, const std::string& full, size_t rootLength, int flags, int* out)
{
    int cur = psDupFd(d->rootFd);
    if (cur < 0) return TransErrno(errno, "dup");
    size_t at = rootLength;
    while (at < full.size()) {
        size_t next = full.find('/', at + 1);
        if (next == std::string::npos) next = full.size();
        std::string level = full.substr(at + 1, next - at - 1);
        std::string upTo = full.substr(0, next);
        if (d->notDirs.count(upTo)) {
            psFioClose(cur);
            return RC_SKIPPED;
        }
        int fd = level.empty() ? -1 : psOpenDirNoFollow(cur, level.c_str());
        if (fd < 0 && !level.empty() && errno == ENOENT && (flags & RC_DIR_MAKE)) {
            if (psMkdirAt(cur, level.c_str(), 0777) == 0) {
                try {
                    d->made.insert(upTo);
                } catch (...) {
                }
            }
            fd = psOpenDirNoFollow(cur, level.c_str());
        }
        int err = level.empty() ? EINVAL : errno;
        psFioClose(cur);
        if (fd < 0) {
            int rc = mapErrno(err, "mkdir");
            return rc == RC_NOT_A_DIRECTORY ? notADirectory(d, upTo) : rc;
        }
        cur = fd;
        at = next;
    }
    *out = cur;
    return RC_OK;
}

}   // namespace

int rcOpenDestDir(RestData* rd, const char* full, size_t length, int flags, int* fd)
{
    *fd = -1;
    RcDestDirs* d = rd->dirs;
    if (!d || !full) return RC_NO_MEMORY;
    const size_t root = rd->rootLength;
    if (length < root || length > strlen(full) || (length > root && full[root] != '/'))
        return RC_SYMLINK_LOOP;   // not below the root: never written
    std::string dir(full, length);
    while (dir.size() > root && dir.back() == '/') dir.pop_back();
    try {
        // The directory held stays while it is there (also when moved: its
        // descriptor names the real one); one removed is reached again. A
        // borrower checks only when a call in it fails.
        const bool lend = (flags & RC_DIR_LEND) && !d->lent;
        struct stat st;
        if (d->dirFd >= 0 && d->dir == dir && sameRoot(d, dir, root) &&
            (lend || (psFioFstat(d->dirFd, &st) == 0 && st.st_nlink > 0))) {
            if (flags & RC_DIR_SWEEP) sweep(d, dir, d->dirFd);
            if (lend) {
                d->lent = true;
                *fd = d->dirFd;
                return RC_OK;
            }
            *fd = psDupFd(d->dirFd);
            return *fd >= 0 ? RC_OK : TransErrno(errno, "dup");
        }
        int rc = rootOf(d, dir.c_str(), root, flags);
        if (rc) return rc == RC_NOT_A_DIRECTORY ? notADirectory(d, d->root) : rc;
        int held = -1;
        if (dir.size() == root) {
            held = psDupFd(d->rootFd);
            if (held < 0) return TransErrno(errno, "dup");
        } else {
            // One kernel-checked lookup where it is all there already.
            held = psOpenDirBeneath(d->rootFd, dir.c_str() + root + 1);
            if (held < 0 && (errno == ELOOP || errno == EXDEV)) return RC_SYMLINK_LOOP;
            if (held < 0 && (rc = walk(d, dir, root, flags, &held)) != RC_OK) return rc;
        }
        if (flags & RC_DIR_SWEEP) sweep(d, dir, held);
        letGoHeld(d);
        d->dir = dir;
        if (lend) {
            d->dirFd = held;
            d->lent = true;
        } else {
            d->dirFd = psDupFd(held);
            if (d->dirFd < 0) d->dir.clear();
        }
        *fd = held;
        return RC_OK;
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
}

int rcOpenParentDir(RestData* rd, const char* full, int flags, int* fd)
{
    *fd = -1;
    const char* last = full ? strrchr(full, '/') : nullptr;
    if (!last) return RC_SYMLINK_LOOP;
    return rcOpenDestDir(rd, full, size_t(last - full), flags, fd);
}

void rcGiveBackDestDir(RestData* rd, int fd)
{
    if (fd < 0) return;
    RcDestDirs* d = rd->dirs;
    if (d && d->lent && fd == d->dirFd) {
        d->lent = false;
    } else {
        psFioClose(fd);
        if (d && fd == d->retired) d->retired = -1;
    }
}

bool rcDestDirGone(RestData* rd, int fd)
{
    struct stat st;
    if (fd < 0 || (psFioFstat(fd, &st) == 0 && st.st_nlink > 0)) return false;
    RcDestDirs* d = rd->dirs;
    if (d && fd == d->dirFd) letGoHeld(d);
    return true;
}

int rcDupHeldDir(RestData* rd, const char* full)
{
    RcDestDirs* d = rd->dirs;
    const char* last = full ? strrchr(full, '/') : nullptr;
    if (!d || !last || d->dirFd < 0 || d->lent) return -1;
    const size_t length = size_t(last - full);
    if (length < rd->rootLength || d->dir.size() != length || d->dir.compare(0, length, full, length) != 0 ||
        !sameRoot(d, d->dir, rd->rootLength))
        return -1;
    return psDupFd(d->dirFd);
}

bool rcInMadeDir(RestData* rd, const char* full)
{
    const char* last = full ? strrchr(full, '/') : nullptr;
    if (!rd->dirs || !last) return false;
    try {
        return rd->dirs->made.count(std::string(full, size_t(last - full))) != 0;
    } catch (...) {
        return false;
    }
}
