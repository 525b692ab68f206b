// The failed objects of a run, kept by the statistics in a list and pool of
// their own, and the bounded text copies of the snapshots.
#pragma once
#include "gui/controllers/runstatus.h"

#include <cstdio>
#include <sys/time.h>

// Appends a failed object (the message of its code, the object's full
// name), making the list and its pool on first use; null when memory runs out.
FailedObjInfo* cgAddFailedObject(LinkedList_t** list, MemPool* pool, unsigned msgNum, const char* fullName);
void           cgFreeFailedList(LinkedList_t** list, MemPool* pool);

// The elapsed time of a run since start, as the snapshots keep it.
void cgElapsedSince(const struct timeval* start, nfDate* elapsed, double* microseconds);

template <size_t N> void cgCopyText(char (&to)[N], const char* from)
{
    snprintf(to, N, "%s", from ? from : "");
}
