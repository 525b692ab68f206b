// What both forms of the heap share: the system allocator with the
// no-memory protocol, and the check level.
#pragma once
#include <cstddef>

// malloc and realloc; on failure the no-memory handler decides: 1 gives
// up (null), 2 runs the abort handler and tries again, else tries again.
void* memSysAlloc(size_t size);
void* memSysRealloc(void* ptr, size_t size);

// A caller's file name fit for "%s".
inline const char* memFileName(const char* file) { return file ? file : ""; }
