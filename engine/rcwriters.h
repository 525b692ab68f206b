// Writer threads of a restore: a small file whose data has all arrived is
// created, written, given its attributes and named on one of a few threads
// while the receiving thread goes on. The receiving thread keeps every
// decision: it takes each job back in the order given (rcWritersNext),
// reports it, and where the writer met a refusal or a taken name, goes on
// with that file itself as it would have without the writers.
#pragma once
#include "engine/restcore.h"
#include "fileaccess/fileprim.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct RcWriters;

// A directory the jobs written in it hold open; closed with the last one.
struct RcDirHold {
    int         fd = -1;
    std::string dir;
    RcDirHold(int d, std::string name) : fd(d), dir(std::move(name)) {}
    ~RcDirHold();
    RcDirHold(const RcDirHold&) = delete;
    RcDirHold& operator=(const RcDirHold&) = delete;
};

// Where a writer left its job.
enum class RcJobEnd {
    Open,       // the create failed (rc): nothing was made
    Write,      // a write was refused (rc, used bytes taken): the stream is open, unnamed
    Short,      // the data ends before its announced length: the stream is open, unnamed
    Closed,     // closed with rc: 0 named; RC_FILE_EXISTS named aside; other: nothing is left
};

struct RcJob {
    // Set by the receiving thread.
    RestData                   rd;          // the object's state: dest and finalName owned, no stream
    std::shared_ptr<RcDirHold> dir;
    std::vector<unsigned char> verb;        // the data verb as received, header first
    uint32_t                   headerLength = 4;
    std::string                path, name, fullName;
    // Set by the writer.
    RcJobEnd                   end = RcJobEnd::Open;
    int                        rc = 0;
    uint32_t                   used = 0;
    char                       aside[FIO_ASIDE_NAME_LEN] = {};
    std::atomic<bool>          done{false};
};

// Writers for a restore; null where no thread can be started. While they
// run, the heap is shared.
RcWriters* new_RcWriters();
// Waits for the jobs given and frees them unreported; the threads end.
void       delete_RcWriters(RcWriters* w);
// A free job to fill (null when the jobs in flight are at their bound:
// take the oldest back first).
RcJob*     rcWritersJob(RcWriters* w);
// Hands a filled job to the writers.
void       rcWritersGive(RcWriters* w, RcJob* job);
// The oldest job given and not taken back, once its writer is done with
// it: waiting for that with wait, else null when it is not done yet.
RcJob*     rcWritersNext(RcWriters* w, bool wait);
// The job taken back is free again (its rd emptied by the caller).
void       rcWritersRecycle(RcWriters* w, RcJob* job);
// Takes away what the writer made of a job: what it named is removed
// again (the file was made new by it), an open stream closed.
void       rcUnnameJob(RcJob* job);
// Lets a job go unreported: unnamed, its state freed.
void       rcDropJob(RcJob* job);
// Jobs given and not taken back.
int        rcWritersInFlight(const RcWriters* w);
