// The system's own calls behind the slots of the platform layer's table.
#include "jur/pssys.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Wrappers where the system's form is variadic, overloaded or a macro.
int sysOpen(const char* p, int f, mode_t m) { return ::open(p, f, m); }
int sysOpenat(int d, const char* p, int f, mode_t m) { return ::openat(d, p, f, m); }
// Goes through syscall(), which still gives -1 with errno on failure; n tells the kernel which
// size of open_how the caller was built with.
long sysOpenat2(int d, const char* p, open_how* h, size_t n) { return ::syscall(SYS_openat2, d, p, h, n); }
// uintptr_t is wide enough for either kind of argument, an int or a pointer, so one slot serves
// every cmd.
int sysFcntl(int fd, int cmd, uintptr_t arg) { return ::fcntl(fd, cmd, arg); }
int sysMknod(const char* p, mode_t m, dev_t d) { return ::mknod(p, m, d); }
int sysMknodat(int dir, const char* p, mode_t m, dev_t d) { return ::mknodat(dir, p, m, d); }
int sysIoctl(int fd, unsigned long req, int* arg) { return ::ioctl(fd, req, arg); }
int sysStat(const char* p, struct stat* st) { return ::stat(p, st); }
int sysStatvfs(const char* p, struct statvfs* st) { return ::statvfs(p, st); }

// Filled by position, so the order must be that of psSysCalls. Neighbours with the same signature,
// such as unlink and access elsewhere in the table, would swap without a compile error, and a slot
// left out at the end would be null.
constexpr psSysCalls kReal = {
    sysOpen,
    sysOpenat,
    sysOpenat2,
    ::close,
    ::read,
    ::write,
    ::pwrite,
    ::lseek,
    ::fsync,
    ::ftruncate,
    sysFcntl,
    ::flock,
    ::fchmod,
    ::fchown,
    ::fchownat,
    ::futimens,

    ::fstat,
    sysStat,
    ::lstat,
    ::fstatat,
    sysStatvfs,
    ::access,

    ::rename,
    ::renameat,
    ::renameat2,
    ::unlink,
    ::unlinkat,
    ::mkdir,
    sysMknod,
    ::chmod,
    ::lchown,
    ::utimensat,
    ::symlink,
    ::link,
    ::readlink,
    ::getcwd,
    ::mkdirat,
    sysMknodat,
    ::symlinkat,
    ::linkat,

    ::opendir,
    ::fdopendir,
    ::readdir,
    ::closedir,

    ::socket,
    ::connect,
    ::bind,
    ::listen,
    ::accept,
    ::recv,
    ::recvmsg,
    ::send,
    ::poll,
    ::setsockopt,
    ::getsockopt,
    ::getpeername,
    ::getsockname,
    ::shutdown,
    sysIoctl,

    ::pipe2,
    ::splice,

    ::getrandom,
};

}   // namespace

// The extern declaration in the header gives this const table external linkage.
const psSysCalls psSysReal = kReal;
// Initialised from a constant, so the slots are filled before any static constructor runs and
// could call through them.
psSysCalls psSys = kReal;

void psSysRestore() { psSys = psSysReal; }
