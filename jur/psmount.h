// The system's mount table: "/proc/self/mounts" read through getmntent, the
// kernel's pseudo file systems left out.
#pragma once
#include <cstdint>

struct psMountRec {
    char*    mountPoint;
    char*    fsType;
    char*    options;
    char*    special;
    uint64_t rootDev;      // of the mount point, 0 when it cannot be examined
    uint64_t rootInode;
};

// 1 for the pseudo file systems that are never local file spaces.
int  psIsPseudoFs(const char* type);
// The mounted file systems in table order; 0, or 102 when memory runs out.
// An unreadable table gives no entries. Free with psFreeMountTable.
int  psReadMountTable(psMountRec** recs, int* count);
void psFreeMountTable(psMountRec* recs, int count);
