// The no-query restore's use of writer threads for small files
// (rcpool.h): what it reports of a job taken back (nqwriters.cpp).
#pragma once
#include "engine/noquery.h"

// Starts the writers of a receive loop into nd->writing (null: the loop
// writes everything itself).
void nqStartWriters(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
// Reports what the writers still do and lets them go; rc, or the answer
// that ended the restore at a file reported here, whose name then goes
// into restartName.
int  nqStopWriters(NqrData* nd, int rc, char* restartName);
// At the object's complete end: the kept object goes to the writers.
int  nqGiveHeld(NqrData* nd);
