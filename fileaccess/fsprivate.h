// Inside the file-space modules: the private data of a FileSpaceList and
// the information reader for one entry.
#pragma once
#include "fileaccess/fsmount.h"

#include <sys/stat.h>

struct fsListPriv {
    uint16_t          mask;
    int               next;
    int               count;
    MemPool           pool;
    MountTableEntry** entries;   // terminated by none
};

// info for path on the file system of entry e (its type decides the names
// and flags); 0 or the translated errno of the failed status call.
int fsInfoOfEntry(const MountTableEntry* e, const char* path, fsInfo_t* info);
// The fields of info that the entry's type and the status of its root
// (path) decide: kind, drive type, type name, name, root inode and device.
void fsKindOfEntry(const MountTableEntry* e, const char* path, const struct stat* root, fsInfo_t* info);
