// Calls relative to an open directory that the restore writes through:
// directories, nodes, links and renames made by their last name in a
// directory already pinned by a descriptor, the owner, mode and times of
// what such a name holds, and the entries of a held directory. Each returns
// 0 (or a descriptor) or -1 with errno unless noted.
#pragma once
#include "jur/psfio.h"

#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

int psMkdirAt(int dirFd, const char* name, mode_t mode);
int psMknodAt(int dirFd, const char* name, mode_t mode, unsigned major, unsigned minor);
int psSymlinkAt(const char* target, int dirFd, const char* name);
// A further name to of the object from names, never following a link at
// from.
int psLinkAt(int fromDir, const char* from, int toDir, const char* to);
// Renames from to to; with noReplace set an existing to is left alone
// (EEXIST), also where the file system lacks the one-call form.
int psRenameBetween(int fromDir, const char* from, int toDir, const char* to, int noReplace);
// A regular file without a name in the directory dirFd, open for writing;
// it is gone when closed before psLinkUnnamed names it. -1 with errno
// (EOPNOTSUPP, EISDIR or EINVAL where the file system cannot make one).
int psOpenUnnamedAt(int dirFd, mode_t mode);
// Gives the unnamed file fd the name to in toDir, never replacing
// (EEXIST where to exists): by the descriptor itself where the kernel
// lets this process, else through /proc/self/fd from the first refusal on.
int psLinkUnnamed(int fd, int toDir, const char* to);
// Whether psLinkUnnamed can name a file in this process: through
// /proc/self/fd, or with the privilege of linking a descriptor itself.
bool psUnnamedLinkable();
// Removes the empty directory name of dirFd.
int psRmdirAt(int dirFd, const char* name);
// A path handle on the directory name of dirFd ("" is dirFd itself), never
// following a link: ELOOP where name is a link, ENOTDIR where it is no
// directory.
int psOpenDirNoFollow(int dirFd, const char* name);
// Owner, mode and times (as psFioApplyAttr) of what name in dirFd holds
// ("" is dirFd itself), pinned first without following a link at name; the
// mode of a link is left alone. With wantType non-zero (S_IFDIR, S_IFREG
// ...) an object of another type is left alone (errno EINVAL). The bit mask
// of failed steps; *err the errno of the first failure.
int psApplyAttrAt(int dirFd, const char* name, mode_t wantType, const psFioAttrSet* set, int* err);
// A second descriptor of fd, closed on exec.
int psDupFd(int fd);
// Device and inode of the open descriptor.
int psIdentityOf(int fd, uint64_t* dev, uint64_t* ino);
// Calls visit(name, user) for every entry of the directory dirFd but "."
// and ".."; 0, or -1 when the directory cannot be read.
int psEachEntry(int dirFd, void (*visit)(const char* name, void* user), void* user);
// Whether a process with this id runs (also one this process may not signal).
bool psProcessRuns(long pid);
