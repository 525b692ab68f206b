// Link system calls of the restore.
#include "jur/pslinks.h"
#include "jur/pssys.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Passes link and ownership calls on to psSys, swapping the process-wide file mask only around the
// making of a symbolic link.
int psSymlinkMasked(const char* target, const char* path, uint32_t mask)
{
    // Only the nine permission bits count: a mask of 01022 sets 022.
    mode_t old = umask(mode_t(mask & 0777));
    int rc = psSys.symlink(target, path);
    int err = errno;
    umask(old);
    errno = err;
    return rc;
}

int psHardLink(const char* existing, const char* path) { return psSys.link(existing, path); }

int psLchown(const char* path, uint32_t uid, uint32_t gid) { return psSys.lchown(path, uid_t(uid), gid_t(gid)); }

bool psIsSuperuser() { return geteuid() == 0; }
