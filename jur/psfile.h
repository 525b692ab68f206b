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
