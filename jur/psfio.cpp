// Descriptors, names and directories of this system.
#include "jur/psfio.h"
#include "jur/psself.h"
#include "jur/pssys.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Passes file, name and directory calls on to psSys, adding little beyond restarts after EINTR, a
// full-length write and opaque directory handles. A handle from psFioOpenDir or psFioFdOpenDir is
// a DIR in void* form, serves psFioReadDir and psFioDirFd, and ends at psFioCloseDir. No state is
// kept here between calls.
int psFioFstat(int fd, struct stat* st) { return psSys.fstat(fd, st); }

int psFioOpen(const char* path, int flags, mode_t mode)
{
    int fd;
    do fd = psSys.open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
// hit one that another thread just got.
int psFioClose(int fd) { return psSys.close(fd); }

ssize_t psFioRead(int fd, void* buf, size_t n)
{
    ssize_t got;
    do got = psSys.read(fd, buf, n);
    while (got < 0 && errno == EINTR);
    return got;
}

ssize_t psFioWriteAll(int fd, const void* buf, size_t n, int64_t offset)
{
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        // pwrite leaves the file position alone, so the offset advances with done: after 30 of 80
        // bytes at offset 100, the next write goes to 130.
        ssize_t w = offset < 0 ? psSys.write(fd, p + done, n - done)
                               : psSys.pwrite(fd, p + done, n - done, (off_t)(offset + (int64_t)done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (w == 0) {   // no progress: the device is full
            errno = ENOSPC;
            return -1;
        }
        done += (size_t)w;
    }
    return (ssize_t)done;
}

int64_t psFioLseek(int fd, int64_t offset, int whence) { return psSys.lseek(fd, (off_t)offset, whence); }
int psFioFtruncate(int fd, int64_t length) { return psSys.ftruncate(fd, (off_t)length); }
int psFioFchmod(int fd, mode_t mode) { return psSys.fchmod(fd, mode); }
int psFioFchown(int fd, uid_t uid, gid_t gid) { return psSys.fchown(fd, uid, gid); }

int psFioFsync(int fd)
{
    int rc;
    do rc = psSys.fsync(fd);
    while (rc != 0 && errno == EINTR);
    return rc;
}

int psFioReadLock(int fd)
{
    // Zero l_start and l_len cover the file from its start to whatever end it grows to. The lock
    // belongs to the process and goes when the process closes any descriptor of the file.
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    return psSys.fcntl(fd, F_SETLK, reinterpret_cast<uintptr_t>(&fl));
}

int psFioUnlink(const char* path) { return psSys.unlink(path); }
int psFioRename(const char* from, const char* to) { return psSys.rename(from, to); }
int psFioMkdir(const char* path, mode_t mode) { return psSys.mkdir(path, mode); }
int psFioMknod(const char* path, mode_t mode, unsigned major, unsigned minor)
{
    return psSys.mknod(path, mode, makedev(major, minor));
}
int psFioAccess(const char* path, int how) { return psSys.access(path, how); }
int psFioChmod(const char* path, mode_t mode) { return psSys.chmod(path, mode); }

int psFioGetCwd(char* buf, size_t size) { return psSys.getcwd(buf, size) ? 0 : -1; }

uid_t psFioEuid() { return psSelfEuid(); }

void* psFioOpenDir(const char* path) { return psSys.opendir(path); }
void* psFioFdOpenDir(int fd) { return psSys.fdopendir(fd); }
int psFioCloseDir(void* dir) { return dir ? psSys.closedir(static_cast<DIR*>(dir)) : -1; }
int psFioDirFd(void* dir) { return dir ? dirfd(static_cast<DIR*>(dir)) : -1; }
int psFioReadDir(void* dir, char* name, size_t size)
{
    if (!dir || !name || size == 0) return -1;
    struct dirent* e = psSys.readdir(static_cast<DIR*>(dir));
    // The end of the directory and a read error both give -1.
    if (!e) return -1;
    strncpy(name, e->d_name, size - 1);
    name[size - 1] = '\0';
    return 0;
}
