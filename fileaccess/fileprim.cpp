// The low-level open and close of an object for a data stream: open flags
// by mode and by what the destination holds, locks, special files.
// Restoring never follows a link planted at the destination.
#include "fileaccess/fileprim.h"
#include "fileaccess/fioahead.h"
#include "fileaccess/fiostat.h"
#include "jur/psdirat.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "runtime/errnotrans.h"
#include "runtime/int64.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/sysinfo.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

static long hlSeq = 0;

namespace {

int migratedFd()
{
    clientOptions* o = optGetThreadOptionP();
    return o ? o->mfsDevFd : -1;
}

// Open flags of a restore over an existing object (mode 2).
// O_CREAT throughout: an object that vanished since its size was taken is
// made again.
int replaceFlags(const fileSpec_t* spec, const Attrib* a, const char* path)
{
    uint64_t restored = pkTo64(a->size), captured = pkTo64(spec->capturedSize);
    if (!spec->sizeCaptured || (a->flags & ATTR_FLAG_SPARSE)) return O_WRONLY | O_CREAT | O_TRUNC;
    if (restored < captured) return O_WRONLY | O_CREAT | O_TRUNC;
    if (captured < FIO_INPLACE_LIMIT) {
        TRACE(TR_FILEOPS, "smIsFileResident for %s: %d\n", path, 1);
        return O_WRONLY | O_CREAT;
    }
    return O_WRONLY | O_CREAT | O_TRUNC;
}

// What stands at a restore destination that is no regular file (a link,
// a device, a FIFO) is removed, never written through; 0, 1 when it was
// removed (the file is then created afresh), or a return code.
int clearDestination(const fileSpec_t* spec, const char* path, bool fileObject)
{
    struct stat st;
    const bool held = spec->dirFdSet;   // by its last name in the directory held open
    if ((held ? psStatAt(spec->dirFd, fioLastName(path), 0, &st) : fioStatCall(FIO_LSTAT, path, &st)) != 0)
        return errno == ENOENT ? 0 : TransErrno(errno, "lstat");
    if (!S_ISLNK(st.st_mode) && (!fileObject || S_ISREG(st.st_mode))) return 0;
    if ((held ? psUnlinkAt(spec->dirFd, fioLastName(path)) : psFioUnlink(path)) != 0) return TransErrno(errno, "unlink");
    return 1;
}

// A file opened for backup must be the object the scan saw: a link or
// another file swapped in since is a changed file, not data to send.
bool asScanned(int fd, const Attrib* a)
{
    if (!a || a->localStat == ATTR_LOCAL_NONE) return true;
    // A descriptor read ahead comes with what fstat showed of it there.
    struct stat st;
    if (!fioAheadIdentity(fd, &st) && psFioFstat(fd, &st) != 0) return false;
    return (uint64_t)st.st_dev == a->localDev && (uint64_t)st.st_ino == a->localIno &&
           (st.st_mode & S_IFMT) == (a->mode & S_IFMT);
}

void releaseLock(fioLock* lock, const char* path, bool held)
{
    if (lock && held) lock->release(lock, path);
}

HlFile* newHandle(const char* path, const Attrib* a, uint16_t mode, int flags, const fileSpec_t* spec)
{
    HlFile* h = static_cast<HlFile*>(ZQ_CALLOC(1, sizeof(HlFile)));
    if (!h) return nullptr;
    h->path = ZQ_STRDUP(path);
    if (!h->path) {
        ZQ_FREE(h);
        return nullptr;
    }
    h->magic = FIO_HL_MAGIC;
    h->seqNum = hlSeq++;
    h->mode = mode;
    h->openFlags = flags;
    h->capturedSize = spec->sizeCaptured ? spec->capturedSize : zqUint64_t{0, 0};
    if (a) h->attr = *a;
    else h->noAttr = 1;
    h->fd = -1;
    h->dirFd = spec->dirFdSet ? spec->dirFd : -1;
    return h;
}

// An unnamed file whose name was taken, under a name of its namer:
// RC_FILE_EXISTS once it stands there.
int linkAside(HlFile* h)
{
    constexpr int kTries = 16;
    for (int i = 0; i < kTries; ++i) {
        h->asideNamer(h->asideName);
        if (psLinkUnnamed(h->fd, h->dirFd, h->asideName) == 0) return RC_FILE_EXISTS;
        if (errno != EEXIST) break;
    }
    return TransErrno(errno, "link");
}

}   // namespace

int HlOpen(fileSpec_t* spec, const Attrib* a, uint16_t mode, fioLock* lock, zqUint64_t* size,
           HlFile** file)
{
    if (file) *file = nullptr;
    const char* path = fmGetFullName(spec);
    if (!path || !file) return RC_NO_MEMORY;
    bool reading = fioIsReadMode(mode);
    int flags;
    switch (mode) {
    case FIO_READ: case FIO_READ_LOCKED: case FIO_MIG_READ: case FIO_MIG_NOREAD:
        flags = O_RDONLY | O_NONBLOCK;
        break;
    case FIO_NEW: flags = O_WRONLY | O_CREAT | O_EXCL; break;
    case FIO_MIG_WRITE: case FIO_COUNT_ONLY: flags = O_WRONLY; break;
    case FIO_REPLACE:
        if (!a) return RC_INVALID_KEYWORD;
        flags = replaceFlags(spec, a, path);
        break;
    default: return RC_INVALID_KEYWORD;
    }
    if (reading) {
        if (!a) {
            if (Trace[TR_GENERAL] || Trace[TR_FILEOPS])
                trTracePoint(__FILE_NAME__, __LINE__, Trace[TR_FILEOPS] ? TR_FILEOPS : TR_GENERAL,
                             "HlOpen: Received a NULL attrib pointer\n");
            return RC_INVALID_KEYWORD;
        }
        if (size) *size = a->size;
        if (zqGetSystemInfo()->statHelperFlag && mode == FIO_MIG_NOREAD && (a->flags & ATTR_FLAG_SPARSE))
            return RC_ACCESS_DENIED;
    }
    TRACE(TR_FILEOPS, "HlOpen: Opening %s for %s...\n", path, reading ? "reading" : "writing");
    if (!reading) TRACE(TR_FILEOPS, "HlOpen: File will%s be truncated.\n", (flags & O_TRUNC) ? "" : " not");

    int kind = a ? attrKind(a->objType) : 0;
    bool writing = mode == FIO_REPLACE || mode == FIO_NEW;
    bool special = kind == ATTR_KIND_SPECIAL;
    bool socket = a && (a->mode & S_IFMT) == S_IFSOCK;
    int fd = -1;
    bool held = false;
    uint64_t zeroFrom = 0;
    bool truncates = true;

    if (writing && socket) return RC_SOCKET_FILE;
    if (special && writing) {
        // By its last name in the directory held open, when there is one.
        const bool at = spec->dirFdSet;
        const char* name = at ? fioLastName(path) : path;
        if (mode == FIO_REPLACE && (at ? psUnlinkAt(spec->dirFd, name) : psFioUnlink(path)) != 0 && errno != ENOENT)
            return TransErrno(errno, "unlink");
        mode_t m = (mode_t)((a->mode & S_IFMT) | (a->mode & FIO_CREATE_MASK));
        if ((at ? psMknodAt(spec->dirFd, name, m, (unsigned)a->rdevMajor, (unsigned)a->rdevMinor)
                : psFioMknod(path, m, (unsigned)a->rdevMajor, (unsigned)a->rdevMinor)) != 0)
            return TransErrno(errno, "mknod");
    } else if (kind == ATTR_KIND_DIR && writing) {
        // a directory gets no descriptor
    } else if (mode == FIO_MIG_READ || mode == FIO_MIG_WRITE || mode == FIO_MIG_NOREAD || mode == FIO_COUNT_ONLY) {
        fd = migratedFd();
        if (mode == FIO_MIG_READ && psFioLseek(fd, 0, SEEK_SET) < 0 && (Trace[TR_SM] || Trace[TR_SMVERBOSE]))
            trTracePoint(__FILE_NAME__, __LINE__, Trace[TR_SM] ? TR_SM : TR_SMVERBOSE,
                         "HLOpen cannot seek(1): %s\n", strerror(errno));
    } else {
        if (lock && (mode == FIO_REPLACE || mode == FIO_NEW || mode == FIO_READ_LOCKED)) {
            if (lock->isHeld(lock, path)) {
                TRACE(TR_FILEOPS, "HlOpen: file %s locked by another thread.\n", path);
                return RC_ACCESS_DENIED;
            }
            if (lock->hold(lock, path) != RC_OK) return RC_NO_MEMORY;
            held = true;
        }
        mode_t createMode = 0;
        if (writing) {
            if (mode == FIO_REPLACE) {
                int cleared = clearDestination(spec, path, kind == ATTR_KIND_FILE || kind == 0);
                if (cleared < 0 || cleared > 1) {
                    releaseLock(lock, path, held);
                    return cleared;
                }
                if (cleared == 1) {   // a fresh file where the link or node stood
                    flags = O_WRONLY | O_CREAT | O_EXCL;
                }
            }
            flags |= O_NOFOLLOW;
            createMode = a ? (mode_t)(a->mode & FIO_CREATE_MASK) : FIO_CREATE_MASK;
        }
        // A backup read never goes through a link the scan did not follow.
        if (reading && a && a->localStat == ATTR_LOCAL_LSTAT) flags |= O_NOFOLLOW;
        // A plain read may find its file opened ahead, with these flags.
        if (mode == FIO_READ) fd = fioAheadTake(spec, path);
        if (fd == FIO_AHEAD_HUNG) {   // not opened within NFSTIMEOUT
            releaseLock(lock, path, held);
            return TransErrno(ESTALE, "open");
        }
        const bool unnamed = mode == FIO_NEW && spec->unnamed && spec->dirFdSet;
        if (fd < 0 && unnamed) fd = psOpenUnnamedAt(spec->dirFd, createMode);
        else if (fd < 0)
            fd = spec->dirFdSet ? psOpenAt(spec->dirFd, fioLastName(path), flags, createMode)
                                : psFioOpen(path, flags, createMode);
        if (fd < 0 && unnamed) return TransErrno(errno, "open");
        if (fd < 0) {
            int err = errno;
            uint8_t byte;
            if (err == ELOOP && (flags & O_NOFOLLOW) && reading) {
                TRACE(TR_FILEOPS, "HlOpen: %s is no longer the object scanned.\n", path);
                releaseLock(lock, path, held);
                return RC_FILE_CHANGED;
            }
            if (!psIsSpecialFile(path, &byte)) {
                releaseLock(lock, path, held);
                return TransErrno(err, "open");
            }
        }
        if (fd >= 0 && reading && !asScanned(fd, a)) {
            TRACE(TR_FILEOPS, "HlOpen: %s is no longer the object scanned.\n", path);
            if (!fioAheadRelease(fd)) psFioClose(fd);
            releaseLock(lock, path, held);
            return RC_FILE_CHANGED;
        }
        if (fd >= 0 && writing && !(flags & (O_TRUNC | O_EXCL))) {
            // Rewritten in place: the old bytes stand until overwritten.
            struct stat st;
            truncates = false;
            zeroFrom = psFioFstat(fd, &st) == 0 ? (uint64_t)st.st_size : UINT64_MAX;
        }
        if (fd >= 0 && mode == FIO_READ_LOCKED && a && a->fsType == 0 && psFioReadLock(fd) != 0) {
            int rc = TransErrno(errno, "fcntl");
            psFioClose(fd);
            releaseLock(lock, path, held);
            return rc;
        }
    }
    HlFile* h = newHandle(path, a, mode, flags, spec);
    if (!h) {
        if (fd >= 0 && fd != migratedFd() && !fioAheadRelease(fd)) psFioClose(fd);
        releaseLock(lock, path, held);
        return RC_NO_MEMORY;
    }
    h->fd = fd;
    h->unnamed = mode == FIO_NEW && spec->unnamed && spec->dirFdSet && fd >= 0;
    h->lock = held ? lock : nullptr;
    h->special = psIsSpecialFile(path, &h->specialByte);
    h->zeroFrom = zeroFrom;
    h->truncates = truncates;
    TRACE(TR_FILEOPS, "HlOpen:    file successfully opened: seqNum = %ld\n", h->seqNum);
    *file = h;
    return RC_OK;
}

int HlClose(HlFile* h)
{
    if (!h || h->magic != FIO_HL_MAGIC) return RC_INVALID_HANDLE;
    int rc = RC_OK;
    bool device = h->mode == FIO_MIG_READ || h->mode == FIO_MIG_WRITE || h->mode == FIO_MIG_NOREAD ||
                  h->mode == FIO_COUNT_ONLY;
    if (h->unnamed && h->linkName && h->fd >= 0 && psLinkUnnamed(h->fd, h->dirFd, h->linkName) != 0)
        rc = errno == EEXIST && h->asideNamer ? linkAside(h) : TransErrno(errno, "link");
    if (!device && !h->special && h->fd >= 0) {
        // One read ahead goes back to the worker, which closes it.
        if (!fioAheadRelease(h->fd) && psFioClose(h->fd) != 0 && !rc) rc = TransErrno(errno, "close");
    }
    if (h->lock) h->lock->release(h->lock, h->path);
    h->magic = FIO_DEAD_MAGIC;
    ZQ_FREE(h->path);
    ZQ_FREE(h);
    return rc;
}
