// The public calls of the heap, for both its forms: the argument checks, the
// misuse reports and the MEMORY trace, around the operations of the form
// built in (memform.h).
#include "runtime/memheap.h"
#include "runtime/memcommon.h"
#include "runtime/memform.h"
#include "runtime/memlayout.h"
#include "runtime/memtexts.h"
#include "runtime/threadguard.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

bool tracing() { return Trace[TR_MEMORY] || Trace[TR_ERROR]; }

// Requests still to go until the one that fails; 0: none fails. With
// failOnward, failing is set once it is reached.
long failCountdown = 0;
bool failOnward = false;
bool failing = false;

inline bool failThisRequest()
{
    if (failing) return true;
    if (failCountdown <= 0 || --failCountdown != 0) return false;
    failing = failOnward;
    return true;
}

void* formAlloc(long size, bool clear) { return failThisRequest() ? nullptr : memFormAlloc(size, clear); }

// Brackets every public call: names the caller to the form, and under
// MEMORY checks the whole heap afterwards. A call made while reporting (the
// trace may allocate) neither traces nor checks.
int callDepth = 0;
struct HeapCall {
    HeapCall(const char* file, int line)
    {
        zqvGuardThread();
        if (callDepth++ == 0) memFormEnter(memFileName(file), line);
    }
    ~HeapCall()
    {
        if (callDepth == 1 && Trace[TR_MEMORY]) zqvCheckMemory();
        if (--callDepth == 0) memFormLeave();
    }
    bool outer() const { return callDepth == 1; }
};

void* mallocBody(long size, const char* file, int line)
{
    if (size < 1 || size > HEAP_MAX_REQUEST) {
        TRLOG(TR_MEMORY, MT_ALLOC_WRONG, size, file, line);
        return nullptr;
    }
    void* p = formAlloc(size, false);
    if (Trace[TR_MEMORY] && callDepth == 1) {
        if (p) trPrintf(__FILE_NAME__, __LINE__, MT_TR_ALLOC, p, size, file, line);
        else   trPrintf(__FILE_NAME__, __LINE__, MT_TR_ALLOC_FAILED, size, file, line);
    }
    return p;
}

// zqvFree after the null test. With MEMORY or ERROR on a free block is
// named as such; otherwise the form's own check calls it unknown.
void freeBody(void* ptr, const char* file, int line)
{
    if (tracing()) {
        int state = memFormState(ptr);
        if (state == 1) { TRLOG(TR_MEMORY, MT_FREE_UNKNOWN, ptr, file, line); return; }
        if (state == 2) { TRLOG(TR_MEMORY, MT_FREE_FREE, ptr, file, line); return; }
    }
    if (memFormFree(ptr, file, line) && Trace[TR_MEMORY] && callDepth == 1)
        trPrintf(__FILE_NAME__, __LINE__, MT_TR_FREE, ptr, file, line);
}

} // namespace

void* zqvMalloc(long size, const char* file, int line)
{
    HeapCall call(file, line);
    return mallocBody(size, memFileName(file), line);
}

void* zqvCalloc(long count, long size, const char* file, int line)
{
    HeapCall call(file, line);
    file = memFileName(file);
    long total = 0;
    if (count < 1 || size < 1 || __builtin_mul_overflow(count, size, &total) || total > HEAP_MAX_REQUEST) {
        TRLOG(TR_MEMORY, MT_CALLOC_WRONG, size, count, file, line);
        return nullptr;
    }
    void* p = formAlloc(total, true);
    if (!p) TRLOG(TR_MEMORY, MT_CALLOC_FAILED, total, file, line);
    else if (Trace[TR_MEMORY] && call.outer())
        trPrintf(__FILE_NAME__, __LINE__, MT_TR_CALLOC, p, size, count, file, line);
    return p;
}

void* zqvRealloc(void* ptr, long size, const char* file, int line)
{
    HeapCall call(file, line);
    file = memFileName(file);
    if (size < 1 || size > HEAP_MAX_REQUEST) {
        TRLOG(TR_MEMORY, MT_REALLOC_WRONG, size, file, line);
        if (size == 0 && ptr) freeBody(ptr, file, line);
        return nullptr;
    }
    if (!ptr) {
        TRLOG(TR_MEMORY, MT_REALLOC_NULL, file, line);
        return mallocBody(size, file, line);
    }
    int state = memFormState(ptr);
    if (state == 1) {
        TRLOG(TR_MEMORY, MT_REALLOC_UNKNOWN, ptr, file, line);
        return nullptr;
    }
    if (state == 2) {
        TRLOG(TR_MEMORY, MT_REALLOC_FREE, ptr, file, line);
        return mallocBody(size, file, line);
    }
    void* q = failThisRequest() ? nullptr : memFormResize(ptr, size);
    if (!q) TRLOG(TR_MEMORY, MT_REALLOC_FAILED, ptr, size, file, line);
    else if (Trace[TR_MEMORY] && call.outer())
        trPrintf(__FILE_NAME__, __LINE__, MT_TR_REALLOC, q, ptr, size, file, line);
    return q;
}

char* zqvStrdup(const char* text, const char* file, int line)
{
    HeapCall call(file, line);
    file = memFileName(file);
    if (!text) {
        TRLOG(TR_MEMORY, MT_STRDUP_NULL, file, line);
        return nullptr;
    }
    size_t len = strlen(text);
    if (len == 0 && Trace[TR_MEMORY]) TRLOG(TR_MEMORY, MT_STRDUP_EMPTY, file, line);
    long size = (long)len + 1;
    char* p = size > HEAP_MAX_REQUEST ? nullptr : (char*)formAlloc(size, false);
    if (!p) {
        if (tracing()) TRLOG(TR_MEMORY, MT_STRDUP_FAILED, text, size, file, line);
        return nullptr;
    }
    memcpy(p, text, (size_t)size);
    if (Trace[TR_MEMORY] && call.outer())
        trPrintf(__FILE_NAME__, __LINE__, MT_TR_STRDUP, p, text, size, file, line);
    return p;
}

void zqvFree(void* ptr, const char* file, int line)
{
    HeapCall call(file, line);
    file = memFileName(file);
    if (!ptr) {
        TRLOG(TR_MEMORY, MT_FREE_NULL, file, line);
        return;
    }
    freeBody(ptr, file, line);
}

void zqvFailNthAllocation(long n, bool onward)
{
    failCountdown = n > 0 ? n : 0;
    failOnward = onward && n > 0;
    failing = false;
}
bool zqvAllocationFailurePending() { return failCountdown > 0; }
