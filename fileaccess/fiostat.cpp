// The file layer's status calls through the stat helper client.
#include "fileaccess/fiostat.h"
#include "fileaccess/statcli.h"
#include "jur/psfile.h"
#include "runtime/trace.h"

#include <cerrno>
#include <sys/stat.h>

// Maps the file layer's operations to the helper's numbers and sends them through zqvNFSsyscalls.
// fioStatAt takes the shorter way through an open directory where it can and otherwise falls back
// on fioStatCall with the full path.
int fioStatCall(int op, const char* path, void* result)
{
    // The helper's operation numbers: 1 statvfs, 2 stat, 3 lstat.
    switch (op) {
    case FIO_STAT:    return zqvNFSsyscalls(path, 0, result, 2);
    case FIO_LSTAT:   return zqvNFSsyscalls(path, 0, result, 3);
    case FIO_STATVFS: return zqvNFSsyscalls(path, 0, result, 1);
    }
    // Callers translate errno after a -1, so an unknown operation must set it too.
    errno = EINVAL;
    return -1;
}

int fioStatAt(int op, int dirFd, const char* name, const char* fullPath, void* result)
{
    // A statvfs has no form relative to a directory here.
    if (op != FIO_STAT && op != FIO_LSTAT) {
        errno = EINVAL;
        return -1;
    }
    if (dirFd < 0 || zqvStatThroughHelper()) return fioStatCall(op, fullPath, result);
    if (Trace[TR_GENERAL] || Trace[TR_FILEOPS] || Trace[TR_FS])
        trTracePoint(__FILE_NAME__, __LINE__, TR_GENERAL, "zqvNFSsyscall %s for path %s\n",
                     op == FIO_STAT ? "stat" : "lstat", fullPath);
    // The third argument says whether to follow a link: 1 for stat, 0 for lstat.
    return psStatAt(dirFd, name, op == FIO_STAT, static_cast<struct stat*>(result));
}
