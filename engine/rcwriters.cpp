// The writer threads of a restore and the queue of jobs they share with the
// receiving thread: a ring of jobs taken by the writers in order and taken
// back by the receiving thread in the same order.
#include "engine/rcwriters.h"

#include "engine/rcprivate.h"
#include "fileaccess/fiostream.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/psthread.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

namespace {

// Three writers: the receiving thread spends about a third of a small
// file's time on its own part (receive, names, reports), the writers the
// rest in the kernel; a fourth mostly waits on the directory's lock that
// every create and link in it takes.
constexpr int kWriters = 3;
// Jobs in flight: enough to keep the writers busy across a slow report,
// few enough that their buffers stay small (a job holds one data verb).
constexpr int kJobs = 64;

}   // namespace

struct RcWriters {
    psMutex  mu;
    psCond   work;      // a job was given, or the end
    psCond   done;      // a writer finished a job
    psThread threads[kWriters];
    int      started = 0;
    int      idle = 0;          // writers waiting for a job
    bool     waited = false;    // the receiving thread waits for a job to be done
    bool     quit = false;
    RcJob*   ring[kJobs] = {};
    long     head = 0;  // the oldest given and not taken back
    long     next = 0;  // the next a writer takes
    long     tail = 0;  // the next given
    std::vector<RcJob*> spare;
};

RcDirHold::~RcDirHold()
{
    if (fd >= 0) psFioClose(fd);
}

namespace {

// Creates the file without a name in its directory, writes the verb's data,
// and names it when it is complete; stops where anything is refused.
void writeJob(RcJob* j)
{
    RestData* rd = &j->rd;
    fmSetDirFd(rd->dest, j->dir->fd);
    const int32_t nameSpace = rd->dest->nameSpace;
    rd->dest->unnamed = 1;
    int rc = fioOpen(rd->dest, &rd->attrib, FIO_NEW, nullptr, &rd->file);
    rd->dest->unnamed = 0;
    rd->dest->nameSpace = nameSpace;
    if (rc == RC_CONTINUE) rc = RC_OK;
    if (rc) {
        rd->file = nullptr;
        j->end = RcJobEnd::Open;
        j->rc = rc;
        return;
    }
    const unsigned char* data = j->verb.data() + j->headerLength + 1;   // past the compression flag
    const uint32_t n = (uint32_t)j->verb.size() - j->headerLength - 1;
    uint32_t used = 0;
    rc = n ? fioWrite(rd->file, data, n, &used) : RC_OK;
    j->used = used;
    if (rc) {
        j->end = RcJobEnd::Write;
        j->rc = rc;
        return;
    }
    if (!fioWriteComplete(rd->file)) {
        j->end = RcJobEnd::Short;
        return;
    }
    fioNameAtClose(rd->file, rd->finalName, rcAsideName, j->aside);
    j->rc = fioClose(rd->file);
    rd->file = nullptr;
    j->end = RcJobEnd::Closed;
}

void* writer(void* arg)
{
    RcWriters* w = static_cast<RcWriters*>(arg);
    psMutexLock(&w->mu);
    for (;;) {
        while (!w->quit && w->next == w->tail) {
            w->idle++;
            psCondWait(&w->work, &w->mu);
            w->idle--;
        }
        if (w->next == w->tail) break;
        RcJob* j = w->ring[w->next++ % kJobs];
        psMutexUnlock(&w->mu);
        writeJob(j);
        psMutexLock(&w->mu);
        j->done.store(true, std::memory_order_release);
        if (w->waited) psCondBroadcast(&w->done);
    }
    psMutexUnlock(&w->mu);
    return nullptr;
}

}   // namespace

void rcUnnameJob(RcJob* j)
{
    RestData* rd = &j->rd;
    if (rd->file) fioClose(rd->file);   // unnamed: gone with its descriptor
    rd->file = nullptr;
    if (j->done.load(std::memory_order_acquire) && j->end == RcJobEnd::Closed && j->dir) {
        if (j->rc == RC_OK && rd->finalName) psUnlinkAt(j->dir->fd, rd->finalName);
        else if (j->rc == RC_FILE_EXISTS) psUnlinkAt(j->dir->fd, j->aside);
    }
    j->end = RcJobEnd::Open;
    j->rc = RC_OK;
}

void rcDropJob(RcJob* j)
{
    rcUnnameJob(j);
    RestData* rd = &j->rd;
    if (rd->dest) fmDeleteFileSpec(rd->dest);
    if (rd->finalName) ZQ_FREE(rd->finalName);
    rd->dest = nullptr;
    rd->finalName = nullptr;
    j->dir.reset();
}

RcWriters* new_RcWriters()
{
    RcWriters* w = new (std::nothrow) RcWriters;
    if (!w) return nullptr;
    psMutexInit(&w->mu);
    psCondInit(&w->work);
    psCondInit(&w->done);
    zqvHeapShared(true);
    for (int i = 0; i < kWriters; ++i) {
        if (psThreadStart(&w->threads[i], writer, w) != 0) break;
        w->started++;
    }
    if (w->started == 0) {
        delete_RcWriters(w);
        return nullptr;
    }
    return w;
}

void delete_RcWriters(RcWriters* w)
{
    if (!w) return;
    psMutexLock(&w->mu);
    w->quit = true;
    psCondBroadcast(&w->work);
    psMutexUnlock(&w->mu);
    for (int i = 0; i < w->started; ++i) psThreadJoin(&w->threads[i]);
    zqvHeapShared(false);
    for (long i = w->head; i < w->tail; ++i) {
        RcJob* j = w->ring[i % kJobs];
        rcDropJob(j);
        delete j;
    }
    for (RcJob* j : w->spare) delete j;
    psCondDestroy(&w->work);
    psCondDestroy(&w->done);
    psMutexDestroy(&w->mu);
    delete w;
}

RcJob* rcWritersJob(RcWriters* w)
{
    if (w->tail - w->head >= kJobs) return nullptr;
    if (w->spare.empty()) return new (std::nothrow) RcJob;
    RcJob* j = w->spare.back();
    w->spare.pop_back();
    return j;
}

void rcWritersGive(RcWriters* w, RcJob* job)
{
    job->done.store(false, std::memory_order_relaxed);
    psMutexLock(&w->mu);
    w->ring[w->tail++ % kJobs] = job;
    if (w->idle) psCondSignal(&w->work);
    psMutexUnlock(&w->mu);
}

RcJob* rcWritersNext(RcWriters* w, bool wait)
{
    if (w->head == w->tail) return nullptr;
    RcJob* j = w->ring[w->head % kJobs];
    if (!j->done.load(std::memory_order_acquire)) {
        if (!wait) return nullptr;
        psMutexLock(&w->mu);
        while (!j->done.load(std::memory_order_acquire)) {
            w->waited = true;
            psCondWait(&w->done, &w->mu);
            w->waited = false;
        }
        psMutexUnlock(&w->mu);
    }
    w->head++;
    return j;
}

void rcWritersRecycle(RcWriters* w, RcJob* job)
{
    job->dir.reset();
    try {
        w->spare.push_back(job);
    } catch (...) {
        delete job;
    }
}

int rcWritersInFlight(const RcWriters* w) { return (int)(w->tail - w->head); }
