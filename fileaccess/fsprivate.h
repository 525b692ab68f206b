// Inside the file-space modules: the private data of a FileSpaceList and
// the information reader for one entry.
#pragma once
#include "fileaccess/fsmount.h"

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
