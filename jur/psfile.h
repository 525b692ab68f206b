// The safe file primitives every reader and writer of the library's own
// files uses: an open that only ever yields a regular file, a stream on
// it, the write-all loop and the status of a path.
#pragma once
#include <cstddef>
#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

// Opens name (flags as open(2): the access mode, O_APPEND, O_TRUNC,
// O_NOFOLLOW, O_CREAT) close-on-exec and without blocking, so that a FIFO
// or device planted at the path cannot hang the open; then refuses anything
// but a regular file, checked on the open descriptor (errno EINVAL), and
// puts the descriptor back into blocking mode. With O_CREAT an exclusive
// create is tried first, so *created (may be null) tells whether this call
// made the file; the new file gets mode exactly. fd, or -1 with errno.
int psOpenRegular(const char* name, int flags, mode_t mode, int* created);

// A stream ("r", "r+", "a" or "w" as fopen) on a regular file opened by
// psOpenRegular; "a" and "w" create with mode. Null with errno.
FILE* psOpenRegularStream(const char* name, const char* how, int noFollow, mode_t mode);

// Writes all n bytes, again after interruptions and short writes; n, or -1
// with errno.
ssize_t psWriteAll(int fd, const void* buf, size_t n);

// A stream (how as fdopen) on the open fd; null with errno, fd then closed.
FILE* psStreamOnFd(int fd, const char* how);

// Creates a new file named tmpl, whose trailing "X" characters (at least
// six) are replaced by random ones in place: exclusively, never through a
// link, close-on-exec, with mode exactly. fd, or -1 with errno.
int psOpenTemp(char* tmpl, mode_t mode);

// stat (follow set) or lstat of path; 0, or -1 with errno.
int psStatPath(const char* path, int follow, struct stat* st);

// Makes the directory path and, when that fails, first its parents (each
// with mode, less the umask); 0 (also when it exists) or -1 (also for an
// empty path or one without "/").
int psMakeDirPath(const char* path, mode_t mode);

// Renames from to to unless to exists (errno EEXIST then); 0 or -1.
int psRenameNoReplace(const char* from, const char* to);

// An exclusive advisory lock on the whole open file, waiting for it (again
// after interruptions); released when the descriptor is closed. 0 or -1.
int psLockFile(int fd);
// 1 when the open fd is still the file that name names (not replaced or
// removed since it was opened), else 0.
int psIsCurrentFile(int fd, const char* name);

// Descriptor-relative calls: a directory opened once pins the real
// directory, so later names below it cannot be steered elsewhere by a
// symbolic link planted on the way.
//
// A path handle (O_PATH) on the directory path, following links; -1 with errno.
int psOpenDirHandle(const char* path);
// A path handle on the directory rel below the directory dirFd, reached
// without passing through a symbolic link at any level and never above
// dirFd; rel is relative ("" is dirFd itself). One kernel-checked lookup
// where the system has it, else each level opened on its own without
// following. -1 with errno: ELOOP where a link stands on the way, ENOENT
// or ENOTDIR where no directory does.
int psOpenDirBeneath(int dirFd, const char* rel);
// The same, always level by level (the fall-back where the kernel lacks
// the one-call lookup).
int psOpenDirBeneathByLevel(int dirFd, const char* rel);
// open(2) of name in the directory dirFd, close-on-exec and never
// following a link at name; fd, or -1 with errno.
int psOpenAt(int dirFd, const char* name, int flags, mode_t mode);
// stat (follow set) or lstat of name in the directory dirFd; 0 or -1.
int psStatAt(int dirFd, const char* name, int follow, struct stat* st);
// Removes name (no directory) from the directory dirFd; 0 or -1.
int psUnlinkAt(int dirFd, const char* name);
// Renames from to to, both in the directory dirFd, replacing to; 0 or -1.
int psRenameAt(int dirFd, const char* from, const char* to);
