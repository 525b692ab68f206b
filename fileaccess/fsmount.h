// Local file spaces: the mount table less what the options exclude, plus
// the virtual mount points; the classes of file-system types, capacity and
// occupancy, the list of file spaces, and the mount entries that file
// specifications point to.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>

struct fileSpec_t;

// File-system classes.
constexpr int FS_CLASS_LOCAL     = 0x001;
constexpr int FS_CLASS_NETWORK   = 0x002;
constexpr int FS_CLASS_REMOVABLE = 0x004;
constexpr int FS_CLASS_OTHER     = 0x100;   // excluded or unknown
constexpr int FS_CLASS_ANY       = 0xFFFF;

// Drive types.
constexpr int FS_DRIVE_LOCAL = 0, FS_DRIVE_NETWORK = 2, FS_DRIVE_REMOVABLE = 5;

constexpr int FS_TEXT_MAX      = 1022;   // a text of a mount-table entry
constexpr int FS_NAME_MAX      = 1023;   // a file-space name
constexpr int FS_TYPE_NAME_LEN = 32;

struct MountTableEntry {
    char* mountPoint;
    char* fsType;
    char* options;
    char* special;
    char* fsName;        // the mount point, or a virtual mount point's path
    int   virtualFlag;
    int   excluded;
};

struct MountEntry {
    MountEntry* next;
    zqUint64_t  rootInode;
    zqUint64_t  rootDev;
    int         driveType;
    int         virtualFlag;
    int         remote;
    char*       fsName;
};

// File-space information; callers clear it before GetFSInfo fills it.
struct fsInfo_t {
    char       dirDelimiter;
    uint16_t   value16;
    zqUint64_t fsCapacity;      // blocks times fragment size
    zqUint64_t fsOccupancy;     // blocks in use times fragment size
    double     fsGUICapacity;   // kilobytes
    uint32_t   blockSize;
    uint32_t   fsPercntUsed;
    char       driveLetter;     // not set on this platform
    int32_t    namingFlag1;
    int32_t    namingFlag2;
    int32_t    namingFlag3;
    int        Remote;
    int        Removable;
    char*      extraText;       // not set on this platform
    char       fsName[FS_NAME_MAX + 1];
    char       typeName[FS_TYPE_NAME_LEN];
    zqUint64_t rootInode;
    zqUint64_t rootDev;
    int        driveType;
    int        virtualFlag;
    int32_t    extraWord1;
    int32_t    extraWord2;
};

struct FileSpaceList;
struct fsListPriv;
struct FileSpaceList {
    int (*fsGetNextFileSpace)(FileSpaceList* list, fsInfo_t* info, fileSpec_t* spec);
    fsListPriv* priv;
};

// Class of a file-system type of this system (the type alone).
int DetermineMntType(const char* type);
// Class of an entry: an excluded one is FS_CLASS_OTHER.
int fsEntryClass(const MountTableEntry* e);

int  GetMountNumber();
int  GetMountList(FileSpaceList* list);
FileSpaceList* new_FileSpaceList(int mask);
void delete_FileSpaceList(FileSpaceList* list);
int  GetNextFSName(FileSpaceList* list, const char** name, fsInfo_t* info);

int GetFSInfo(const char* path, fsInfo_t* info);
int fioStatFS(fileSpec_t* spec, fsInfo_t* info);

// Terminated array of heap copies of the file-space names whose class is in
// mask; null when none. The caller frees each name and the array.
char** GetFSList(int mask);
// The mount entries of every file space, in table order, in the caller's
// pool; an entry whose root's status cannot be taken is left out (the
// roots go to the stat helper together). 0; a shortage of memory ends the
// list where it is.
int fsGetMountEntries(MountEntry** head, MemPool pool);

// 106 for /proc and the paths below it, else 0.
int psGetFileAccess(const char* path);
int fsIsFSTypeSupported(char delimiter, const char* typeName);
