// The heap's link to the system allocator, shared by the segment heap and
// its malloc form: the no-memory and abort handlers, the untraced native
// calls, the check level, and the failure of a consistency check.
#include "runtime/memassert.h"
#include "runtime/memcommon.h"
#include "runtime/memheap.h"

#include <cstdio>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

static int  (*pfnCallIfNoMem)() = nullptr;
static void (*pfnCallIfAbort)() = nullptr;
static int  memCheckLevel   = 0;
static int  memCheckCounter = 0;

void zqvSetNoMemHandler(int (*handler)()) { pfnCallIfNoMem = handler; }
void zqvSetAbortHandler(void (*handler)()) { pfnCallIfAbort = handler; }

// Nothing reads the level; it is kept for the programs that set it.
void zqvInitMemCheck(int level)
{
    memCheckLevel = level;
    memCheckCounter = 1;
}

// The heap hands back a segment the moment it falls wholly free and takes
// a new one at the next peak; glibc would trim the top of its arena on
// each such free and grow it again with brk and fresh page faults. Keep
// freed memory in the process up to a bound, grow the arena in bigger
// steps, and keep direct blocks of a few segments off mmap. Process-wide,
// so only the programs call it, never the libraries.
void zqvTuneSystemAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 1 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

void* zqvNativeMalloc(size_t size) { return malloc(size); }
void  zqvNativeFree(void* ptr) { if (ptr) free(ptr); }

// True when the caller should try the system allocator again.
static bool memRetry()
{
    if (!pfnCallIfNoMem) return false;
    int answer = pfnCallIfNoMem();
    if (answer == 1) return false;
    if (answer == 2 && pfnCallIfAbort) pfnCallIfAbort();
    return true;
}

void* memSysAlloc(size_t size)
{
    for (;;) {
        void* p = malloc(size);
        if (p || !memRetry()) return p;
    }
}

void* memSysRealloc(void* ptr, size_t size)
{
    for (;;) {
        void* p = realloc(ptr, size);
        if (p || !memRetry()) return p;
    }
}

void memAssertFail(const char* expr, const char* file, int line)
{
    fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    fflush(stderr);
    abort();
}
