// Writer threads of a restore: a small file whose data has all arrived is
// created, written, given its attributes and named on one of a few threads
// while the receiving thread goes on. A writer only makes the system
// calls of that: it takes nothing from the heap and reports nothing; what
// it needs is in the job, what it met goes back in the job. The receiving
// thread keeps every decision and every report: it takes each job back in
// the order given (rcWritersNext) and, where the writer met a refusal or a
// taken name, writes that file itself as it would have without the writers.
#pragma once
#include "engine/restcore.h"
#include "jur/psfio.h"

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

// Where a writer left its job; nothing of the file is left but where it
// says Named.
enum class RcJobEnd {
    Named,    // written, given its attributes and named
    Create,   // the create was refused (err)
    Write,    // a write was refused (err)
    Name,     // the name could not be given (err; EEXIST: it was taken)
    Close,    // named, and the close failed (err): the name was taken away again
};

struct RcJob {
    // Kept by the receiving thread; the writer never touches these.
    RestData                   rd{};        // the object's state: dest and finalName owned, no stream
    std::shared_ptr<RcDirHold> dir;
    std::vector<unsigned char> verb;        // the data verb as received, header first
    uint32_t                   headerLength = 4;
    std::string                path, name, fullName;   // the no-query road's names of it
    RestoreEntry*              entry = nullptr;         // the classic road's
    // What the writer does: the data of the verb at dataOffset into a new
    // file of dirFd, named linkName.
    int                        dirFd = -1;
    const char*                linkName = nullptr;
    uint32_t                   dataOffset = 0, dataLength = 0;
    mode_t                     createMode = 0;
    psFioAttrSet               attr{};
    // What the writer met.
    RcJobEnd                   end = RcJobEnd::Named;
    int                        err = 0;
    std::atomic<bool>          done{false};
};

// Writers for a restore; null where no thread can be started.
RcWriters* new_RcWriters();
// Waits for the jobs given and removes what they named, unreported; the
// threads end.
void       delete_RcWriters(RcWriters* w);
// A free job to fill (null when the jobs in flight are at their bound:
// take the oldest back first).
RcJob*     rcWritersJob(RcWriters* w);
// Hands the job filled last to the writers.
void       rcWritersGive(RcWriters* w);
// The oldest job given and not taken back, once its writer is done with
// it: waiting for that with wait, else null when it is not done yet. It
// stays the caller's until the next rcWritersJob.
RcJob*     rcWritersNext(RcWriters* w, bool wait);
// Waits until the n oldest jobs given (all, where fewer are) are done.
void       rcWritersAwait(RcWriters* w, uint32_t n);
// Takes away what the writer named of a job taken back (the file was made
// new by it).
void       rcUnnameJob(RcJob* job);
// Frees the receiving thread's state of a job taken back.
void       rcClearJob(RcJob* job);
