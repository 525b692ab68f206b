// The file layer's status calls through the stat helper client.
#include "fileaccess/fiostat.h"
#include "fileaccess/statcli.h"

#include <cerrno>

int fioStatCall(int op, const char* path, void* result)
{
    // The helper's operation numbers: 1 statvfs, 2 stat, 3 lstat.
    switch (op) {
    case FIO_STAT:    return zqvNFSsyscalls(path, 0, result, 2);
    case FIO_LSTAT:   return zqvNFSsyscalls(path, 0, result, 3);
    case FIO_STATVFS: return zqvNFSsyscalls(path, 0, result, 1);
    }
    errno = EINVAL;
    return -1;
}
