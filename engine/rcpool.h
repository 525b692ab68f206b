// Small files of a restore on the writer threads (rcwriters.h), as a
// receive loop uses them: a file whose one data verb is all its data is
// kept at that verb, handed to the writers at its end and reported on the
// receiving thread in the order of the stream, once it and every file
// before it are done. Every report and question stays on that thread: a
// callback due for anything else first takes back what the writers
// finished before it. What a road reports of a job taken back is its own
// (RcPoolRoad).
#pragma once
#include "engine/rcwriters.h"

#include <string>

struct RcPool;

// A road's part in the report of a job taken back.
struct RcPoolRoad {
    // Names the job's object in the callback data.
    void (*show)(RestoreObj* obj, RestoreSpec* spec, RcJob* j);
    // The job's file written on this thread as the loop writes it without
    // the writers (the writer was refused): rc is rcWriteFile's.
    int (*rewritten)(RestoreObj* obj, RestoreSpec* spec, RcJob* j, int rc);
    // A report's answer ended the object before its data: rc is the
    // answer taken up as rcWriteFile does.
    int (*answered)(RestoreObj* obj, RestoreSpec* spec, RcJob* j, int rc);
    // The writer named the file (rc 0), or its name or close failed (rc).
    int (*restored)(RestoreObj* obj, RestoreSpec* spec, RcJob* j, int rc);
};

// The writers of a receive loop, or null (a trace on, a test's forced
// result, or no thread started: the loop writes everything itself). With
// kept the threads are those of *kept, started there when it is null and
// left there for the next pool; the caller ends them (delete_RcWriters).
RcPool* new_RcPool(RestoreObj* obj, RestoreSpec* spec, const RcPoolRoad& road, RcWriters** kept = nullptr);
// Reports what the writers still do and lets them go (kept ones stay, idle).
void    delete_RcPool(RcPool* p);
// A road's result that ended the reports (what came after was taken
// away, unreported), or 0; the job's fullName into name.
int     rcPoolStopped(const RcPool* p, std::string* name = nullptr);
// Reports the jobs the writers are done with (with wait: all of them).
void    rcPoolSettle(RcPool* p, bool wait);
// At an object's begin: whether it may go to the writers.
void    rcPoolMayHold(RcPool* p, bool may);
// At the object's first data verb (in rd): keeps it for the writers when
// it may go there; false when it goes as before.
bool    rcPoolHold(RcPool* p, RestData* rd);
// Whether the current object's data verb is kept.
bool    rcPoolHolding(const RcPool* p);
// At the object's complete end: the kept object (its state in rd, whose
// destination the job takes) goes to the writers, with the road's names
// of it (the no-query road's path and name, the classic road's entry).
int     rcPoolGive(RcPool* p, RestData* rd, const char* path, const char* name, const char* fullName,
                   RestoreEntry* entry);
// The kept verb written as it would have been at its arrival (the object
// did not end as one complete verb): rcWriteFile's code.
int     rcPoolRelease(RcPool* p, RestData* rd);
