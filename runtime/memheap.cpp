// Provisional heap on plain malloc until the segment heap lands.
#include "runtime/memheap.h"

#include <cstdlib>
#include <cstring>

void* zqvMalloc(long size, const char*, int) { return size < 1 ? nullptr : malloc((size_t)size); }
void* zqvCalloc(long count, long size, const char*, int)
{
    return (count < 1 || size < 1) ? nullptr : calloc((size_t)count, (size_t)size);
}
void* zqvRealloc(void* ptr, long size, const char*, int)
{
    if (size < 1) { free(ptr); return nullptr; }
    return realloc(ptr, (size_t)size);
}
char* zqvStrdup(const char* text, const char*, int) { return strdup(text); }
void  zqvFree(void* ptr, const char*, int) { free(ptr); }
int   zqvCheckMemory() { return 0; }
void  zqvSetNoMemHandler(int (*)()) {}
void  zqvSetAbortHandler(void (*)()) {}
void  zqvFreeMemoryList() {}
void  zqvInitMemStatics() {}
void  zqvInitMemCheck(int) {}
void* zqvNativeMalloc(size_t size) { return malloc(size); }
void  zqvNativeFree(void* ptr) { free(ptr); }
