// The status calls of the file layer, in one place: they go through the
// stat helper client, so that a hanging network file system cannot block
// a scan or a restore for ever.
#pragma once

struct zqvStatResult;

enum : int { FIO_STAT = 0, FIO_LSTAT = 1, FIO_STATVFS = 2 };
// stat, lstat or statvfs of path into result (a struct stat, or a struct
// statvfs for FIO_STATVFS). 0, or -1 with errno.
int fioStatCall(int op, const char* path, void* result);
// stat or lstat (op FIO_STAT or FIO_LSTAT) of name in the open directory
// dirFd, whose full path is fullPath: by the full path when the call goes
// to the stat helper (it cannot take the descriptor), else relative to the
// directory, which saves the kernel the lookup of every level above it.
// 0, or -1 with errno.
int fioStatAt(int op, int dirFd, const char* name, const char* fullPath, void* result);
// The status (links followed) of count full names below "/", each a
// directory below the one before (the directories of a path), in one
// request of the running stat helper, under its time-out. The number of
// leading names whose result is in out, the first failed one the last of
// them (the names below it are not asked); 0 when none is (calls made
// directly, no helper running, or it did not take them): the caller asks
// one by one.
int fioStatChain(const char* const* paths, int count, zqvStatResult* out);
