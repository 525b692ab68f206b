// The mount table as option processing sees it: what kind of object a
// mount-point option names, and the local file spaces for DOMAIN ALL-LOCAL.
// Read through the platform layer, so that options need no file layer.
#pragma once
#include "runtime/options/opttypes.h"

// What path is, for FILESPACE, AUTOMOUNT and VIRTUALMOUNTPOINT.
enum : int {
    OPT_MP_OTHER      = 0,   // not a directory
    OPT_MP_DIR        = 1,   // a directory inside a file system
    OPT_MP_LOCAL_ROOT = 2,   // the root of a local file system
    OPT_MP_NET_ROOT   = 3,   // the root of a network file system, or on an unknown device
};
// Kind of path (a symbolic link at its end followed when follow is set)
// into *kind. 0; 104 when it does not exist, 106 when it may not be looked
// at (also anything under /proc), 131 for other failures.
int optMountPointKind(const char* path, int follow, int* kind);

// Terminated array of heap copies of the local file systems' mount points,
// each once, less those an EXCLUDE.FS of obj names; null when none. The
// caller frees each name and the array.
char** optLocalFileSpaces(optionObject* obj);
