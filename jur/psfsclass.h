// Classes of this system's file-system types: which mounted file systems
// are local, network or removable file spaces.
#pragma once

enum : int {
    PS_FS_LOCAL     = 0x001,
    PS_FS_NETWORK   = 0x002,
    PS_FS_REMOVABLE = 0x004,
    PS_FS_OTHER     = 0x100,   // any other type: the kernel's pseudo file systems among them
};

// The class of a file-system type as the mount table names it.
int psFsClass(const char* type);
