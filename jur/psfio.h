// File calls of this system: descriptors, directories, nodes and the
// attribute setters that restore uses (the file-access layer's status
// calls by name go through the stat helper client instead). Every call
// returns what the system returns (-1 with errno set on failure) unless
// noted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

int  psFioFstat(int fd, struct stat* st);

// Descriptors.
int     psFioOpen(const char* path, int flags, mode_t mode);
int     psFioClose(int fd);
ssize_t psFioRead(int fd, void* buf, size_t n);               // retried on EINTR
// Writes all n bytes at offset (or at the file position when offset < 0);
// n, or -1 with errno.
ssize_t psFioWriteAll(int fd, const void* buf, size_t n, int64_t offset);
int64_t psFioLseek(int fd, int64_t offset, int whence);
int     psFioFtruncate(int fd, int64_t length);
int     psFioFsync(int fd);                              // retried on EINTR
int     psFioFchmod(int fd, mode_t mode);
int     psFioFchown(int fd, uid_t uid, gid_t gid);
// A shared lock over the whole file, not waiting.
int     psFioReadLock(int fd);

// Names.
int psFioUnlink(const char* path);
int psFioMkdir(const char* path, mode_t mode);
int psFioMknod(const char* path, mode_t mode, unsigned major, unsigned minor);
int psFioAccess(const char* path, int how);   // how as access(2): R_OK, W_OK, F_OK
int psFioChmod(const char* path, mode_t mode);
// The working directory into buf; 0, or -1.
int psFioGetCwd(char* buf, size_t size);

// Owner, mode and times of a restored object. Through the descriptor when
// fd >= 0, else by path without following a symbolic link at its end (the
// mode of a link is left alone). Every step runs even when an earlier one
// failed; the result is the bit mask of failed steps (PS_FIO_SET_*), and
// *err the errno of the first failure.
enum : int { PS_FIO_SET_OWNER = 1, PS_FIO_SET_MODE = 2, PS_FIO_SET_TIMES = 4 };
struct psFioAttrSet {
    int      which;      // PS_FIO_SET_* to apply
    uid_t    uid;
    gid_t    gid;
    mode_t   mode;
    int64_t  atime;      // seconds; a negative value with nowAtime means now
    int64_t  mtime;
    int      nowAtime;   // the access time becomes the current time
};
int psFioApplyAttr(int fd, const char* path, const psFioAttrSet* set, int* err);
// The effective user id (owner checks before chown).
uid_t psFioEuid();

// Directories.
void* psFioOpenDir(const char* path);              // null on failure
// The directory open on fd (owned by it from here on); null on failure.
void* psFioFdOpenDir(int fd);
int   psFioCloseDir(void* dir);
// The next entry's name (at most size - 1 characters) into name; 0, or -1 at the end.
int   psFioReadDir(void* dir, char* name, size_t size);
// The descriptor of the open directory, for status calls relative to it; -1 without one.
int   psFioDirFd(void* dir);

// Renames from to to, replacing what to names (a replaced object takes its
// place whole).
int psFioRename(const char* from, const char* to);
