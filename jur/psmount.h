// The system's mount table: "/proc/self/mounts" (or a table that tests
// name instead) read through getmntent, every line in table order.
#pragma once
#include <cstdint>

struct psMountRec {
    char* mountPoint;
    char* fsType;
    char* options;
    char* special;
};

// 1 for the kernel's pseudo file systems, which are never local file spaces.
int  psIsPseudoFs(const char* type);
// The mounted file systems in table order; 0, or 102 when memory runs out.
// An unreadable table gives no entries. Free with psFreeMountTable. The
// table is read once into a growing array, so lines that appear while it
// is read can never overrun it.
int  psReadMountTable(psMountRec** recs, int* count);
void psFreeMountTable(psMountRec* recs, int count);
// The table to read instead of the system's (null: the system's again).
void psSetMountTablePath(const char* path);
const char* psGetMountTablePath();
