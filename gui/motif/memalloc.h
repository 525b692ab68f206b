// The allocation layer of the graphical client: zero-filled blocks under an
// optional size ceiling, the class-scope new and delete every class of the
// library inherits, and the memory-check entry points, empty in this build.
#pragma once
#include <cstddef>

// Blocks are zero-filled; null when malloc fails or the ceiling refuses the
// size (the ceiling's refusal is also written to standard error).
void* MemAlloc(size_t count, size_t size, const char* cls, const char* type, const char* member);
void* MemAllocSimple(size_t size);                       // no ceiling
void  MemFree(void* p, const char* tag);
void  MemFreeZero(void** pp, const char* tag);           // frees *pp, clears it
void* MemRealloc(void* p, size_t size, const char* tag); // null keeps the old block
char* MemStrdup(const char* s, const char* tag1, const char* tag2);  // null for null
char* NewString(const char* s, const char* tag);         // "" for null
void  MemSetSingleMaximum(size_t bytes);                 // 0: no ceiling
void  MemSetTotalMaximum(size_t bytes);                  // kept, never consulted
void  MemMemoryConsumption(int* usedBytes, int* usedCount, int* serial);

// Memory checks: disabled in this library.
void  MemCheckForDelete(void* p, const char* tag);
void  MemEntireTest();
int   MemCheckIfInvalid(void* p);
int   MemCheckIfInvalidOffset(void* p, long offset);
int   MemCheckIfInvalidAddress(void* p, void* q);
void* MemGetMemoryForAddress(void* p);
int   MemGetMemoryInformation(void* p, size_t* size, const char** tag);
int   MemPrintInformation(void* p);
void  MemPrintAll();
void  MemStatisticByProcedure(const char* name);
void  MemStatisticByName(const char* name);
void  MemStatisticBySelection(const char* cls, const char* type, const char* member);
int   MemWatchPointSet(void* p, const char* tag, const char* text);
void  MemWatchPointDelete(int number);

// Root of every allocated class of the library: new gives zero-filled memory
// or null (the allocation functions are noexcept, so a new-expression tests
// the result before it runs a constructor). The three texts of the tagged
// form name the owning class, the type and the member; they are ignored.
struct MemObject {
    static void* operator new(size_t size) noexcept;
    static void* operator new[](size_t size) noexcept;
    static void* operator new(size_t size, const char* cls, const char* type, const char* member) noexcept;
    static void* operator new[](size_t size, const char* cls, const char* type, const char* member) noexcept;
    static void  operator delete(void* p) noexcept;
    static void  operator delete[](void* p) noexcept;
    static void  operator delete(void* p, const char*, const char*, const char*) noexcept;
    static void  operator delete[](void* p, const char*, const char*, const char*) noexcept;
};

// The tagged form for arrays of plain types (names, pixel tables): zero-filled,
// under the ceiling, null on failure; freed with an ordinary delete[].
void* operator new[](size_t size, const char* cls, const char* type, const char* member) noexcept;
void  operator delete[](void* p, const char* cls, const char* type, const char* member) noexcept;
