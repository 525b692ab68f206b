// Mount points for the list options, from the system's mount table.
#include "runtime/options/optmounts.h"
#include "runtime/options/optlists.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "jur/psfile.h"
#include "jur/psfsclass.h"
#include "jur/psmount.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// Classifies a path and lists local mount points, both from the table that psReadMountTable
// returns. The first function compares the path's device and inode with those of each mounted
// root, so a root is recognised under whatever name reached it. The second keeps the local mount
// points that are not excluded, without repeats. Neither holds on to the table: names are copied
// before it is freed.
int optMountPointKind(const char* path, int follow, int* kind)
{
    *kind = OPT_MP_OTHER;
    if (!path || strcmp(path, "/proc") == 0 || strncmp(path, "/proc/", 6) == 0) return RC_ACCESS_DENIED;
    struct stat st;
    if (psStatPath(path, follow, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return RC_FILE_NOT_FOUND;
        if (errno == EACCES || errno == EPERM) return RC_ACCESS_DENIED;
        return RC_SYSTEM_ERROR;
    }
    if (!S_ISDIR(st.st_mode)) return RC_OK;
    psMountRec* recs = nullptr;
    int n = 0;
    // An unreadable table counts as empty, so a directory is then reported as OPT_MP_DIR and not
    // as one on an unknown device.
    if (psReadMountTable(&recs, &n) != RC_OK) n = 0;
    bool deviceKnown = false;
    *kind = OPT_MP_DIR;
    for (int i = 0; i < n; i++) {
        struct stat root;
        // The device has to match first, because inode numbers are unique only within one file
        // system.
        if (psStatPath(recs[i].mountPoint, 1, &root) != 0 || root.st_dev != st.st_dev) continue;
        deviceKnown = true;
        if (root.st_ino == st.st_ino) {
            *kind = psFsClass(recs[i].fsType) == PS_FS_NETWORK ? OPT_MP_NET_ROOT : OPT_MP_LOCAL_ROOT;
            break;
        }
    }
    if (n > 0) psFreeMountTable(recs, n);
    // A directory on no device of the table lives on a file system mounted
    // elsewhere: treated as a network root.
    if (!deviceKnown && n > 0) *kind = OPT_MP_NET_ROOT;
    return RC_OK;
}

char** optLocalFileSpaces(optionObject* obj)
{
    psMountRec* recs = nullptr;
    int n = 0;
    if (psReadMountTable(&recs, &n) != RC_OK || n == 0) return nullptr;
    // The extra zeroed slot is the terminator; n is the most names there can be.
    char** names = (char**)ZQ_CALLOC(size_t(n) + 1, sizeof(char*));
    int k = 0;
    for (int i = 0; names && i < n; i++) {
        if (psFsClass(recs[i].fsType) != PS_FS_LOCAL) continue;
        // Only a result of 3 keeps the mount point; without an obj nothing is excluded.
        if (obj && optCheckFsExclude(obj, recs[i].mountPoint) != 3) continue;
        bool dup = false;   // a file system mounted twice is one file space
        for (int j = 0; j < k && !dup; j++) dup = strcmp(names[j], recs[i].mountPoint) == 0;
        if (dup) continue;
        if (!(names[k] = ZQ_STRDUP(recs[i].mountPoint))) break;
        k++;
    }
    psFreeMountTable(recs, n);
    if (names && k == 0) {
        ZQ_FREE(names);
        names = nullptr;
    }
    return names;
}
