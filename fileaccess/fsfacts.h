// What the preparation of a run asks of the local file spaces more than
// once, answered once while the run holds it: the mount table, and the
// status and capacity of a file space's root. Held per thread, by a run
// while it prepares its operands (never over a walk).
#pragma once
#include "jur/psmount.h"

#include <sys/stat.h>

// Starts holding (anything held before is dropped), and stops.
void fsHoldFacts();
void fsDropFacts();
// The mount table as psReadMountTable gives it, freed by the caller with
// psFreeMountTable: while held, a copy of the one read first.
int fsReadMountTable(psMountRec** recs, int* count);
// fioStatCall of op FIO_STAT or FIO_STATVFS for path: while held, an
// answer already taken for the same op and path (a failed call is not
// kept, so it is made again).
int fsStatFact(int op, const char* path, void* result);
// The status of path (links followed) taken another way, kept while held.
void fsKeepStatFact(const char* path, const struct stat* st);
