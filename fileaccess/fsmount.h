// Local file spaces from the mount table: the classes of file-system types,
// the list of file-space names, and the mount entries that file
// specifications point to. (Least version: the list reads the system table
// directly and the entries come from the heap, until the file-space layer
// with its pools lands.)
#pragma once
#include "runtime/zqtypes.h"

// File-system classes.
constexpr int FS_CLASS_LOCAL     = 0x001;
constexpr int FS_CLASS_NETWORK   = 0x002;
constexpr int FS_CLASS_REMOVABLE = 0x004;
constexpr int FS_CLASS_OTHER     = 0x100;   // excluded or unknown

// Drive types of a mount entry.
constexpr int FS_DRIVE_LOCAL = 0, FS_DRIVE_NETWORK = 2, FS_DRIVE_REMOVABLE = 5;

struct MountEntry {
    MountEntry* next;
    zqUint64_t  rootInode;
    zqUint64_t  rootDev;
    int         driveType;
    int         virtualFlag;
    int         remote;
    char*       fsName;
};

// Class of a file-system type of this system.
int DetermineMntType(const char* type);
// Terminated array of heap copies of the file-space names whose class is in
// mask, less those an EXCLUDE.FS of the process's options names; null when
// none. The caller frees each name and the array.
char** GetFSList(int mask);
// The mount entries of every file system, in table order, in the caller's
// pool. 0, or 102 when memory runs out at the start; a later shortage ends
// the list where it is.
int fsGetMountEntries(MountEntry** head, MemPool pool);
