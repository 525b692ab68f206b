// The client library's heap: every allocation goes through zqvMalloc,
// zqvCalloc, zqvRealloc, zqvStrdup and zqvFree with the caller's source
// file and line. Blocks up to ZQ_SEG_SIZE come from segments, larger ones
// straight from the system allocator. Misuse (null, unknown or free
// pointers, sizes below 1) is reported to the error log, never a crash.
// Built with ZQ_HEAP_MALLOC the same interface runs on plain malloc, so
// that the sanitizers see every block.
// Cost of the checks: while MEMORY or ERROR (part of SERVICE and DEVELOP)
// is on, every free and resize walks the segment that holds the pointer;
// under MEMORY every call also checks the whole heap. Keep both off where
// speed matters.
#pragma once
#include <cstddef>

void* zqvMalloc(long size, const char* file, int line);
void* zqvCalloc(long count, long size, const char* file, int line);
void* zqvRealloc(void* ptr, long size, const char* file, int line);
char* zqvStrdup(const char* text, const char* file, int line);
void  zqvFree(void* ptr, const char* file, int line);

int   zqvCheckMemory();
void  zqvSetNoMemHandler(int (*handler)());   // answers 1 give up, 2 abort handler, else retry
void  zqvSetAbortHandler(void (*handler)());
void  zqvFreeMemoryList();                    // every block back to the system, heap reset
void  zqvInitMemStatics();
void  zqvInitMemCheck(int level);
void* zqvNativeMalloc(size_t size);
// Sets the system allocator up for the heap's pattern of segments (freed
// memory kept, not trimmed and regrown at once). Changes the whole
// process: programs call it first thing in main, libraries never.
void  zqvTuneSystemAllocator();
void  zqvNativeFree(void* ptr);

// Counters of the heap as the last pool check (zqvCheckMemory) recounted
// them; segments and direct blocks are also counted as they come and go.
// On plain malloc every block counts as a direct block.
struct zqvMemStats {
    long totalAlloced;    // bytes of the blocks in use, headers included
    long totalFree;       // bytes of the free blocks of the segments
    long segCount;
    long dirBlockCount;
    long maxSegments;
    long maxDirBlocks;
    long checkFaults;     // faults the last pool check reported
};
void  zqvGetMemStats(zqvMemStats* stats);

// For tests of the out-of-memory paths: the nth request from now (1: the
// next) of zqvMalloc, zqvCalloc, zqvRealloc or zqvStrdup fails as if the
// system had no memory; the ones after it succeed again, or with onward
// set fail too, until this is called again. 0 turns it off.
void  zqvFailNthAllocation(long n, bool onward = false);
// True while the failure set by zqvFailNthAllocation is still to come.
bool  zqvAllocationFailurePending();

// Call-site forms used throughout the library.
#define ZQ_MALLOC(n)      zqvMalloc((long)(n), __FILE_NAME__, __LINE__)
#define ZQ_CALLOC(c, n)   zqvCalloc((long)(c), (long)(n), __FILE_NAME__, __LINE__)
#define ZQ_REALLOC(p, n)  zqvRealloc((p), (long)(n), __FILE_NAME__, __LINE__)
#define ZQ_STRDUP(s)      zqvStrdup((s), __FILE_NAME__, __LINE__)
#define ZQ_FREE(p)        zqvFree((p), __FILE_NAME__, __LINE__)
