// Link system calls of the restore.
#include "jur/pslinks.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

int psSymlinkMasked(const char* target, const char* path, uint32_t mask)
{
    mode_t old = umask(mode_t(mask & 0777));
    int rc = symlink(target, path);
    int err = errno;
    umask(old);
    errno = err;
    return rc;
}

int psHardLink(const char* existing, const char* path) { return link(existing, path); }

int psLchown(const char* path, uint32_t uid, uint32_t gid) { return lchown(path, uid_t(uid), gid_t(gid)); }

long psReadLink(const char* path, char* buffer, unsigned long size)
{
    if (size == 0) return -1;
    ssize_t n = readlink(path, buffer, size - 1);
    if (n < 0) return -1;
    buffer[n] = 0;
    return long(n);
}

bool psIsSuperuser() { return geteuid() == 0; }
