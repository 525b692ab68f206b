// A BSA path name split into the interface's high-level and low-level names.
#pragma once
#include "openbsa/include/zqvbsatypes.h"

#include <cstddef>

// /a/b/c gives /a/b and /c; /c gives "" and /c; abc gives "" and /abc;
// /a/b/ gives /a/b and /; an empty path two empty names. highLevel has
// hlRoom bytes, lowLevel llRoom; 0, or 24 when a name does not fit (both
// are then empty).
int xparsePath(BSAHandle handle, const char* path, char* highLevel, size_t hlRoom, char* lowLevel, size_t llRoom);
