// What each form of the heap (the segment heap, memheap.cpp, and its malloc
// form, memheap_malloc.cpp) provides to the public calls in memfront.cpp,
// which make the argument checks, the misuse reports and the MEMORY trace.
// Sizes here are payload sizes already checked: 1 to HEAP_MAX_REQUEST.
// Not for use outside the heap.
#pragma once

// The outermost call begins, for the caller file (not null) and line; and
// ends. Inline, as every call passes here.
#ifdef ZQ_HEAP_MALLOC
inline void memFormEnter(const char*, int) {}
inline void memFormLeave() {}
#else
#include "runtime/memheap.h"
#include "runtime/memseg.h"
// The caller of the outermost call, for blockFree to name in its report.
inline void memFormEnter(const char* file, int line)
{
    if (!ZqvHeap.ready) zqvInitMemStatics();
    ZqvHeap.srcFile = file;
    ZqvHeap.srcLine = line;
}
inline void memFormLeave()
{
    ZqvHeap.srcFile = "";
    ZqvHeap.srcLine = 0;
}
#endif

void* memFormAlloc(long size, bool clear);      // null when there is no memory
int   memFormState(void* ptr);                  // 0 block in use, 1 unknown, 2 free
void* memFormResize(void* ptr, long size);      // a block in use; null leaves it as it was

// Frees ptr after the form's own check (the one made with MEMORY and ERROR
// off too); a pointer that fails it is reported and left alone: false. The
// malloc form names the caller given, the segment heap the caller of the
// outermost call, as memFormEnter recorded it.
bool  memFormFree(void* ptr, const char* file, int line);
