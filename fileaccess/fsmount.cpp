// Mount table classes, file-space names and mount entries (least version).
#include "fileaccess/fsmount.h"
#include "jur/psmount.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"

#include <cstring>

int DetermineMntType(const char* type)
{
    static const char* const network[]   = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph"};
    static const char* const removable[] = {"iso9660", "udf"};
    if (!type || psIsPseudoFs(type)) return FS_CLASS_OTHER;
    for (const char* t : network)   if (strcmp(t, type) == 0) return FS_CLASS_NETWORK;
    for (const char* t : removable) if (strcmp(t, type) == 0) return FS_CLASS_REMOVABLE;
    return FS_CLASS_LOCAL;
}

static bool excludedByOptions(const char* mountPoint)
{
    optionObject* o = optGetThreadOptionObjectP();
    return o && o->optCheckFsExclude && o->optCheckFsExclude(o, mountPoint) != 3;
}

char** GetFSList(int mask)
{
    psMountRec* recs;
    int n;
    if (psReadMountTable(&recs, &n) != RC_OK || n == 0) return nullptr;
    char** names = (char**)ZQ_CALLOC(n + 1, sizeof(char*));
    int k = 0;
    for (int i = 0; names && i < n; i++) {
        if ((DetermineMntType(recs[i].fsType) & mask) == 0) continue;
        if (excludedByOptions(recs[i].mountPoint)) continue;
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

static zqUint64_t split64(uint64_t v)
{
    return zqUint64_t{(uint32_t)(v >> 32), (uint32_t)v};
}

int fsGetMountEntries(MountEntry** head, MemPool pool)
{
    *head = nullptr;
    psMountRec* recs;
    int n;
    int rc = psReadMountTable(&recs, &n);
    if (rc != RC_OK) return rc;
    MountEntry** tail = head;
    for (int i = 0; i < n; i++) {
        MountEntry* e = (MountEntry*)mpAlloc(pool, sizeof(MountEntry));
        if (!e) {
            if (i == 0) rc = RC_NO_MEMORY;
            break;
        }
        memset(e, 0, sizeof *e);
        if (!(e->fsName = mpStrDup(pool, recs[i].mountPoint))) break;
        int cls = DetermineMntType(recs[i].fsType);
        e->rootInode = split64(recs[i].rootInode);
        e->rootDev = split64(recs[i].rootDev);
        e->remote = cls == FS_CLASS_NETWORK || cls == FS_CLASS_OTHER;
        e->driveType = cls == FS_CLASS_NETWORK ? FS_DRIVE_NETWORK
                     : cls == FS_CLASS_REMOVABLE ? FS_DRIVE_REMOVABLE : FS_DRIVE_LOCAL;
        *tail = e;
        tail = &e->next;
    }
    psFreeMountTable(recs, n);
    return rc;
}
