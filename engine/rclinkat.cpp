// Symbolic and hard links of a restore placed by their last names in
// directories held open, each made under a temporary name first and
// renamed into place, so that what stood there stays until the link is
// whole and nothing is ever made through a link.
#include "engine/rcprivate.h"
#include "fileaccess/fileprim.h"
#include "jur/psdirat.h"
#include "jur/psfile.h"
#include "runtime/errnotrans.h"
#include "runtime/retcodes.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// symlink's errors as the restore reports them.
int symlinkErrno(int err)
{
    switch (err) {
    case ENOENT: case ENOTDIR: return 105;
    case EACCES: case EEXIST: case ETXTBSY: case EROFS: return RC_ACCESS_DENIED;
    case ENFILE: return 107;
    case ENOSPC: return RC_DISK_FULL;
    case ELOOP: return RC_SYMLINK_LOOP;
    case ENOSYS: return RC_NOT_APPLICABLE;
    default: return 115;
    }
}

bool sameObject(int dirFd, const char* name, uint64_t dev, uint64_t ino)
{
    struct stat st;
    return psStatAt(dirFd, name, 0, &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) &&
           (uint64_t)st.st_dev == dev && (uint64_t)st.st_ino == ino;
}

// The temporary name into place; it goes when the rename fails.
int intoPlace(int dirFd, const char* temp, const char* name, bool replace)
{
    if (psRenameBetween(dirFd, temp, dirFd, name, replace ? 0 : 1) == 0) return RC_OK;
    int rc = TransErrno(errno, "rename");
    psUnlinkAt(dirFd, temp);
    return rc;
}

}   // namespace

int rcPlaceSymlink(int dirFd, const char* name, const char* target, bool replace)
{
    if (!*target) return RC_NOT_APPLICABLE;   // this system makes no link without a target
    char temp[RC_TEMP_NAME_LEN];
    int rc = RC_FILE_EXISTS;
    for (int tries = 0; tries < 16 && rc == RC_FILE_EXISTS; ++tries) {
        rcTempName('/', temp);
        rc = psSymlinkAt(target, dirFd, temp + 1) == 0 ? RC_OK : errno == EEXIST ? RC_FILE_EXISTS : symlinkErrno(errno);
    }
    if (rc) return rc;
    return intoPlace(dirFd, temp + 1, name, replace);
}

int rcPlaceHardLink(int fromDir, const char* fromName, uint64_t dev, uint64_t ino, int toDir, const char* toName,
                    bool replace)
{
    if (!sameObject(fromDir, fromName, dev, ino)) return RC_FILE_NOT_FOUND;
    char temp[RC_TEMP_NAME_LEN];
    int rc = RC_FILE_EXISTS;
    for (int tries = 0; tries < 16 && rc == RC_FILE_EXISTS; ++tries) {
        rcTempName('/', temp);
        rc = psLinkAt(fromDir, fromName, toDir, temp + 1) == 0 ? RC_OK : TransErrno(errno, "link");
    }
    if (rc) return rc;
    // The name linked may have been swapped since it was checked: the new
    // name must hold the file this restore wrote.
    if (!sameObject(toDir, temp + 1, dev, ino)) {
        psUnlinkAt(toDir, temp + 1);
        return RC_FILE_NOT_FOUND;
    }
    return intoPlace(toDir, temp + 1, toName, replace);
}
