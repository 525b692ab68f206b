// The no-query restore's use of writer threads for small files: a file
// whose one data verb is all its data is kept at that verb, handed to the
// writers at its end and reported in the stream's order (nqwriters.cpp).
#pragma once
#include "engine/noquery.h"

// Starts the writers of a receive loop (none while a trace is on, or where
// no thread starts: the loop writes everything itself).
void nqStartWriters(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
// Reports what the writers still do and lets them go; rc, or the answer
// that ended the restore at a file reported here, whose name then goes
// into restartName.
int  nqStopWriters(NqrData* nd, int rc, char* restartName);
// The answer that ended the restore at a file the writers wrote, or 0.
int  nqWritersStopped(const NqrData* nd);
// Reports the files the writers are done with (with wait: all of them).
void nqWritersSettle(NqrData* nd, bool wait);
// At a header: whether the object may go to the writers (a plain file
// where nothing stands, so that no question is due before its data).
void nqMayHold(NqrData* nd, bool may);
// At the object's first data verb: keeps it for the writers when it may
// go there; false when it goes as before.
bool nqHold(NqrData* nd);
// Whether the current object's data verb is kept.
bool nqHolding(const NqrData* nd);
// At the object's complete end: the kept object goes to the writers.
int  nqGiveHeld(NqrData* nd);
// The kept verb is written here as it would have been at its arrival
// (the object did not end as one complete verb): rcWriteFile's code.
int  nqReleaseHeld(RestoreObj* obj, RestoreSpec* spec, NqrData* nd);
