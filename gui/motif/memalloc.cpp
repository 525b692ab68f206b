// The allocation layer: zero-filled malloc blocks under an optional ceiling,
// the class-scope and tagged new and delete, and the disabled memory checks.
#include "gui/motif/memalloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Hands out memory and reports failure as null instead of an exception. The size ceiling is tested
// against each single request, not against a running total. Two families must not be mixed:
// MemAlloc, MemStrdup and the MemObject operators hand out malloc blocks that end in free, while
// the tagged global new[] uses the ordinary array allocator and ends in delete[]. The memory-check
// functions give fixed answers.
size_t singleMaxBytes = 0;   // 0: no ceiling
size_t totalMaxBytes  = 0;   // stored only
int    usedBytes = 0, usedCount = 0, serialNumber = 0;   // never change

// Watch points: nothing adds to the list, so it stays empty.
struct WatchPoint {
    WatchPoint* next;
    int         number;
    char*       tag;
    char*       text;
};
WatchPoint* watchPoints = nullptr;

// The ceiling itself is still allowed: with 100 set, a request for 100 bytes passes and 101 is
// refused.
bool overCeiling(size_t bytes) { return singleMaxBytes != 0 && bytes > singleMaxBytes; }

}  // namespace

void* MemAlloc(size_t count, size_t size, const char*, const char*, const char*)
{
    size_t bytes;
    // Without this test a product too large for size_t would wrap to a small number, pass the
    // ceiling and yield a block far smaller than asked for.
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    if (overCeiling(bytes)) {
        fputs("MemAlloc: Allocation of maximum-size\n", stderr);
        return nullptr;
    }
    // calloc may return null for size 0, so an empty request takes one byte and null keeps meaning
    // failure.
    return calloc(1, bytes ? bytes : 1);
}

void* MemAllocSimple(size_t size) { return calloc(1, size ? size : 1); }

void MemFree(void* p, const char*) { if (p) free(p); }

// Takes the address of the pointer so that the caller's own variable is cleared; a second call
// then finds null and frees nothing.
void MemFreeZero(void** pp, const char*)
{
    if (!pp) return;
    if (*pp) free(*pp);
    *pp = nullptr;
}

void* MemRealloc(void* p, size_t size, const char*)
{
    if (overCeiling(size)) {
        fputs("MemRealloc: allocation over maximum size\n", stderr);
        return nullptr;
    }
    // realloc with size 0 may free the block, so at least one byte is asked for. Bytes added by
    // growing are not cleared, unlike those from MemAlloc.
    return realloc(p, size ? size : 1);
}

char* MemStrdup(const char* s, const char* tag1, const char* tag2)
{
    if (!s) return nullptr;
    // The terminator is counted and copied too: "abc" takes 4 bytes.
    size_t n = strlen(s) + 1;
    char* copy = static_cast<char*>(MemAlloc(n, 1, tag1, tag2, "MemStrdup"));
    if (copy) memcpy(copy, s, n);
    return copy;
}

char* NewString(const char* s, const char* tag)
{
    // One zero-filled byte is already an empty string, and the caller frees it like any other
    // copy. A null result therefore means a failed allocation, not a null input.
    if (!s) return static_cast<char*>(MemAlloc(1, 1, "char", "NewString", tag));
    return MemStrdup(s, "NewString", tag);
}

void MemSetSingleMaximum(size_t bytes) { singleMaxBytes = bytes; }
void MemSetTotalMaximum(size_t bytes) { totalMaxBytes = bytes; }

void MemMemoryConsumption(int* bytes, int* count, int* serial)
{
    if (bytes) *bytes = usedBytes;
    if (count) *count = usedCount;
    if (serial) *serial = serialNumber;
}

void  MemCheckForDelete(void*, const char*) {}
void  MemEntireTest() {}
int   MemCheckIfInvalid(void*) { return -1; }
int   MemCheckIfInvalidOffset(void*, long) { return -1; }
int   MemCheckIfInvalidAddress(void*, void*) { return -1; }
void* MemGetMemoryForAddress(void*) { return nullptr; }
int   MemGetMemoryInformation(void*, size_t*, const char**) { return 0; }
int   MemPrintInformation(void*) { return 0; }
void  MemPrintAll() { fputs("MemPrintAll: memory check disabled\n", stderr); }
void  MemStatisticByProcedure(const char*) { fputs("MemAlloc: memory-check disabled\n", stderr); }
void  MemStatisticByName(const char*) { fputs("MemAlloc: memory-check disabled\n", stderr); }
void  MemStatisticBySelection(const char*, const char*, const char*)
{
    fputs("MemAlloc: memory-check disabled\n", stderr);
}

int MemWatchPointSet(void*, const char*, const char*)
{
    fputs("MemAlloc: memory-check disabled\n", stderr);
    return -1;
}

void MemWatchPointDelete(int number)
{
    for (WatchPoint** link = &watchPoints; *link; link = &(*link)->next) {
        if ((*link)->number != number) continue;
        WatchPoint* gone = *link;
        *link = gone->next;
        free(gone->tag);
        free(gone->text);
        free(gone);
        return;
    }
}

// Class-scope allocation: malloc blocks, freed with free.
void* MemObject::operator new(size_t size) noexcept { return MemAlloc(1, size, "MemObject", "new", ""); }
void* MemObject::operator new[](size_t size) noexcept { return MemAlloc(1, size, "MemObject", "new[]", ""); }
void* MemObject::operator new(size_t size, const char* c, const char* t, const char* m) noexcept
{
    return MemAlloc(1, size, c, t, m);
}
void* MemObject::operator new[](size_t size, const char* c, const char* t, const char* m) noexcept
{
    return MemAlloc(1, size, c, t, m);
}
void MemObject::operator delete(void* p) noexcept { MemFree(p, "delete"); }
void MemObject::operator delete[](void* p) noexcept { MemFree(p, "delete[]"); }
// The language calls this form when a constructor throws after the tagged new; a plain delete
// picks the form with one argument.
void MemObject::operator delete(void* p, const char*, const char*, const char*) noexcept { MemFree(p, "delete"); }
void MemObject::operator delete[](void* p, const char*, const char*, const char*) noexcept { MemFree(p, "delete[]"); }

// Arrays of plain types come from the ordinary array allocator, so that the
// ordinary delete[] that frees them matches it.
void* operator new[](size_t size, const char*, const char*, const char*) noexcept
{
    if (overCeiling(size)) {
        fputs("MemAlloc: Allocation of maximum-size\n", stderr);
        return nullptr;
    }
    // The nothrow form returns null on failure, as callers expect, but does not clear the memory,
    // so that is done below.
    void* p = ::operator new[](size, std::nothrow);
    if (p) memset(p, 0, size);
    return p;
}

void operator delete[](void* p, const char*, const char*, const char*) noexcept { ::operator delete[](p); }
