// Descriptors, names and directories of this system.
#include "jur/psfio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

int psFioFstat(int fd, struct stat* st) { return fstat(fd, st); }

int psFioOpen(const char* path, int flags, mode_t mode)
{
    int fd;
    do fd = open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int psFioClose(int fd) { return close(fd); }

ssize_t psFioRead(int fd, void* buf, size_t n)
{
    ssize_t got;
    do got = read(fd, buf, n);
    while (got < 0 && errno == EINTR);
    return got;
}

ssize_t psFioWriteAll(int fd, const void* buf, size_t n, int64_t offset)
{
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t w = offset < 0 ? write(fd, p + done, n - done)
                               : pwrite(fd, p + done, n - done, (off_t)(offset + (int64_t)done));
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

int64_t psFioLseek(int fd, int64_t offset, int whence) { return lseek(fd, (off_t)offset, whence); }
int psFioFtruncate(int fd, int64_t length) { return ftruncate(fd, (off_t)length); }

int psFioReadLock(int fd)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &fl);
}

int psFioUnlink(const char* path) { return unlink(path); }
int psFioRename(const char* from, const char* to) { return rename(from, to); }
int psFioMkdir(const char* path, mode_t mode) { return mkdir(path, mode); }
int psFioMknod(const char* path, mode_t mode, unsigned major, unsigned minor)
{
    return mknod(path, mode, makedev(major, minor));
}
int psFioAccess(const char* path, int how) { return access(path, how); }
int psFioChmod(const char* path, mode_t mode) { return chmod(path, mode); }

int psFioGetCwd(char* buf, size_t size) { return getcwd(buf, size) ? 0 : -1; }

uid_t psFioEuid() { return geteuid(); }

void* psFioOpenDir(const char* path) { return opendir(path); }
int psFioCloseDir(void* dir) { return dir ? closedir(static_cast<DIR*>(dir)) : -1; }
int psFioDirFd(void* dir) { return dir ? dirfd(static_cast<DIR*>(dir)) : -1; }
int psFioReadDir(void* dir, char* name, size_t size)
{
    if (!dir || !name || size == 0) return -1;
    struct dirent* e = readdir(static_cast<DIR*>(dir));
    if (!e) return -1;
    strncpy(name, e->d_name, size - 1);
    name[size - 1] = '\0';
    return 0;
}
