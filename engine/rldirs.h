// Whether a restore writes a directory object: PRESERVEPATH, a single
// target and the part of the destination that exists decide, on every road.
#pragma once
#include "engine/restobj.h"

#include <cstddef>

// destLength: the length of the directory's local full name; atBase: that
// name is the destination itself (nothing to make).
bool rlDirNeeded(const RestoreSpec* spec, size_t destLength, bool atBase, const char* hl, const char* ll);
