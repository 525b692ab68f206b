// The system calls of the platform layer as one table of slots: every file,
// directory, socket and random-byte call of jur/ goes through psSys, whose
// slots a test may replace one by one and put back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

struct open_how;

struct psSysCalls {
    // Descriptors.
    int     (*open)(const char* path, int flags, mode_t mode);
    int     (*openat)(int dirFd, const char* path, int flags, mode_t mode);
    long    (*openat2)(int dirFd, const char* path, open_how* how, size_t size);
    int     (*close)(int fd);
    ssize_t (*read)(int fd, void* buf, size_t n);
    ssize_t (*write)(int fd, const void* buf, size_t n);
    ssize_t (*pwrite)(int fd, const void* buf, size_t n, off_t at);
    off_t   (*lseek)(int fd, off_t offset, int whence);
    int     (*fsync)(int fd);
    int     (*ftruncate)(int fd, off_t length);
    int     (*fcntl)(int fd, int cmd, uintptr_t arg);   // arg: an int or a pointer, as cmd wants
    int     (*flock)(int fd, int how);
    int     (*fchmod)(int fd, mode_t mode);
    int     (*fchown)(int fd, uid_t uid, gid_t gid);
    int     (*fchownat)(int dirFd, const char* name, uid_t uid, gid_t gid, int flags);
    int     (*futimens)(int fd, const struct timespec times[2]);

    // Status.
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*fstatat)(int dirFd, const char* name, struct stat* st, int flags);
    int (*statvfs)(const char* path, struct statvfs* st);
    int (*access)(const char* path, int how);

    // Names.
    int     (*rename)(const char* from, const char* to);
    int     (*renameat)(int fromDir, const char* from, int toDir, const char* to);
    int     (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
    int     (*unlink)(const char* path);
    int     (*unlinkat)(int dirFd, const char* name, int flags);
    int     (*mkdir)(const char* path, mode_t mode);
    int     (*mknod)(const char* path, mode_t mode, dev_t dev);
    int     (*chmod)(const char* path, mode_t mode);
    int     (*lchown)(const char* path, uid_t uid, gid_t gid);
    int     (*utimensat)(int dirFd, const char* path, const struct timespec times[2], int flags);
    int     (*symlink)(const char* target, const char* path);
    int     (*link)(const char* existing, const char* path);
    ssize_t (*readlink)(const char* path, char* buf, size_t size);
    char*   (*getcwd)(char* buf, size_t size);
    int     (*mkdirat)(int dirFd, const char* name, mode_t mode);
    int     (*mknodat)(int dirFd, const char* name, mode_t mode, dev_t dev);
    int     (*symlinkat)(const char* target, int dirFd, const char* name);
    int     (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);

    // Directories.
    DIR*    (*opendir)(const char* path);
    DIR*    (*fdopendir)(int fd);
    dirent* (*readdir)(DIR* dir);
    int     (*closedir)(DIR* dir);

    // Sockets (closed with close).
    int     (*socket)(int domain, int type, int protocol);
    int     (*connect)(int fd, const sockaddr* addr, socklen_t len);
    int     (*bind)(int fd, const sockaddr* addr, socklen_t len);
    int     (*listen)(int fd, int backlog);
    int     (*accept)(int fd, sockaddr* addr, socklen_t* len);
    ssize_t (*recv)(int fd, void* buf, size_t n, int flags);
    ssize_t (*recvmsg)(int fd, msghdr* message, int flags);
    ssize_t (*send)(int fd, const void* buf, size_t n, int flags);
    int     (*poll)(pollfd* fds, nfds_t count, int milliseconds);
    int     (*setsockopt)(int fd, int level, int name, const void* value, socklen_t len);
    int     (*getsockopt)(int fd, int level, int name, void* value, socklen_t* len);
    int     (*getpeername)(int fd, sockaddr* addr, socklen_t* len);
    int     (*getsockname)(int fd, sockaddr* addr, socklen_t* len);
    int     (*shutdown)(int fd, int how);
    int     (*ioctl)(int fd, unsigned long request, int* arg);

    // Pipes and moves between descriptors without a copy through memory.
    int     (*pipe2)(int fds[2], int flags);
    ssize_t (*splice)(int fdIn, loff_t* offIn, int fdOut, loff_t* offOut, size_t n, unsigned flags);

    // Random bytes.
    ssize_t (*getrandom)(void* buf, size_t n, unsigned flags);
};

// The slots in use; a test sets one (psSys.read = myRead) and puts it back
// from psSysReal, or puts every slot back with psSysRestore. Slots are
// changed only while no other thread makes the calls they hold.
extern psSysCalls psSys;
// The system's own calls.
extern const psSysCalls psSysReal;
void psSysRestore();
