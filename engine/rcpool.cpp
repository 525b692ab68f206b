// The receive loops' use of the writer threads (rcpool.h): what is kept of
// a small file, what the writers are given, and the reports of the jobs
// taken back in the order given, each as the loop makes them without the
// writers; a road's own part goes through its RcPoolRoad.
#include "engine/rcpool.h"

#include "engine/rcdest.h"
#include "engine/rcprivate.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostream.h"
#include "jur/psfio.h"
#include "runtime/errnotrans.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace {

// The largest data verb kept for the writers; larger files go as before.
constexpr uint32_t kMaxHeld = 64 * 1024;
// Jobs taken back at once where all are in flight.
constexpr uint32_t kBatchBack = 16;

}   // namespace

struct RcPool {
    RcWriters*                 writers = nullptr;
    bool                       ownWriters = true;   // not kept for the next pool
    RestoreObj*                obj = nullptr;
    RestoreSpec*               spec = nullptr;
    RcPoolRoad                 road{};
    std::shared_ptr<RcDirHold> dir;              // the directory of the last file given
    RcJob*                     held = nullptr;   // the current object's data verb, kept
    bool                       mayHold = false;  // the current object may go to the writers
    bool                       replaying = false;
    int                        stopRc = 0;       // a report's result ended the reports
    std::string                stopName;         // at this object
};

namespace {

bool anyTrace()
{
    for (unsigned char t : Trace)
        if (t) return true;
    return false;
}

// The file written here as the receive loop writes it without the
// writers: a create (openErr) or first write (writeErr) the writer was
// refused is met again in its stead, so that it is asked about as ever.
int rewrite(RcPool* p, RcJob* j, int openErr, int writeErr)
{
    RestData* rd = &j->rd;
    rd->verb = j->verb.data();
    rd->verbLength = (uint32_t)j->verb.size();
    rd->headerLength = j->headerLength;
    rd->extended = j->headerLength != 4;
    rd->firstDataPending = 1;
    rd->openErr = openErr;
    rd->directErr = writeErr;
    rd->directWritten = 0;
    int rc = rcWriteFile(p->obj, p->spec, rd);
    rd->openErr = 0;
    rd->directErr = 0;
    rd->verb = nullptr;
    if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    return p->road.rewritten(p->obj, p->spec, j, rc);
}

// The reports and decisions of one job, in the order the receive loop
// makes them without the writers.
int report(RcPool* p, RcJob* j)
{
    RestoreObj* obj = p->obj;
    RestData* rd = &j->rd;
    rd->openDirFd = -1;
    struct stat st;
    // Its directory was removed since the writer reached it (and took
    // with it what the writer named there).
    const auto dirGone = [&] { return psFioFstat(j->dir->fd, &st) == 0 && st.st_nlink == 0; };
    switch (j->end) {
    case RcJobEnd::Create: return rewrite(p, j, j->err, 0);
    case RcJobEnd::Write: return rewrite(p, j, 0, j->err);
    case RcJobEnd::Name:
        // Taken since the header: what stands there is judged here.
        if (j->err == EEXIST || dirGone()) return rewrite(p, j, 0, 0);
        break;
    case RcJobEnd::Named:
    case RcJobEnd::Close:
        if (dirGone()) return rewrite(p, j, 0, 0);
        break;
    }
    int r = rcProgress(obj, zqUint64_t{0, 0}, 0.0, 0);
    if (r == RC_CONTINUE) r = rcAsk(obj, RM_CB_OPENING, 0);
    if (r != RC_CONTINUE) {
        rcUnnameJob(j);
        return p->road.answered(p->obj, p->spec, j, r == RC_SKIP_DELETE_OR_ENV_UNSET ? RC_SKIPPED : r);
    }
    rcSetOverWrite(p->spec);
    rd->unopened = 0;
    rd->dataExpected = 1;
    r = rcProgress(obj, zqUint64_t{0, (uint32_t)(j->verb.size() - j->headerLength)}, 0.0, RM_DATA_PLAIN);
    if (r != RC_CONTINUE) {
        rcUnnameJob(j);
        return p->road.answered(p->obj, p->spec, j, rcWriteAnswered(obj, rd, r));
    }
    rd->dataExpected = 0;
    const int rc = j->end == RcJobEnd::Named ? RC_OK : TransErrno(j->err, j->end == RcJobEnd::Close ? "close" : "link");
    return p->road.restored(p->obj, p->spec, j, rc);
}

// Reports one job taken back (after a stop: takes it away), and frees it.
void takeBack(RcPool* p, RcJob* j)
{
    if (!p->stopRc) {
        // The callback data names the current object again afterwards;
        // what the answers changed for the whole restore stays.
        rCallBackData* cb = p->obj->cbData;
        rCallBackData saved{};
        if (cb) saved = *cb;
        p->road.show(p->obj, p->spec, j);
        int rc = report(p, j);
        if (cb) {
            const rCallBackData after = *cb;
            *cb = saved;
            cb->responses = after.responses;
            cb->noMoreDenied = after.noMoreDenied;
            cb->session = after.session;
            cb->reopenState = after.reopenState;
            cb->replace = p->spec->replaceSetting;
        }
        rcSetOverWrite(p->spec);
        if (rc) {
            p->stopRc = rc;
            p->stopName = j->fullName;
        }
    } else {
        rcUnnameJob(j);
    }
    rcCleanupRestData(&j->rd);
    rcClearJob(j);
}

void settle(RcPool* p, bool wait)
{
    if (p->replaying) return;
    p->replaying = true;
    // One wait for the newest: the writers finish them about in order.
    if (wait) rcWritersAwait(p->writers, UINT32_MAX);
    while (RcJob* j = rcWritersNext(p->writers, wait)) takeBack(p, j);
    p->replaying = false;
}

// Before any other report: what the writers finished comes first. After a
// report ended the restore, nothing more is begun.
int beforeCall(RestoreObj* obj)
{
    RcPool* p = static_cast<RcPool*>(obj->beforeCallData);
    if (!p || p->replaying) return 0;
    if (!p->stopRc) settle(p, true);
    return p->stopRc ? RC_USER_ABORT : 0;
}

}   // namespace

RcPool* new_RcPool(RestoreObj* obj, RestoreSpec* spec, const RcPoolRoad& road, RcWriters** kept)
{
    // A trace is written by one thread; a test's forced result is the file layer's.
    if (anyTrace() || obj->beforeCall || trTestVec[TF_RETURNRC].set) return nullptr;
    RcPool* p = new (std::nothrow) RcPool;
    if (!p) return nullptr;
    if (kept && !*kept) *kept = new_RcWriters();
    p->writers = kept ? *kept : new_RcWriters();
    p->ownWriters = !kept;
    if (!p->writers) {
        delete p;
        return nullptr;
    }
    p->obj = obj;
    p->spec = spec;
    p->road = road;
    obj->beforeCall = beforeCall;
    obj->beforeCallData = p;
    return p;
}

void delete_RcPool(RcPool* p)
{
    if (!p) return;
    if (p->held) {
        rcClearJob(p->held);
        p->held = nullptr;
    }
    settle(p, true);
    p->obj->beforeCall = nullptr;
    p->obj->beforeCallData = nullptr;
    p->dir.reset();
    if (p->ownWriters) delete_RcWriters(p->writers);
    delete p;
}

int rcPoolStopped(const RcPool* p, std::string* name)
{
    if (!p) return 0;
    if (name && p->stopRc) *name = p->stopName;
    return p->stopRc;
}

void rcPoolSettle(RcPool* p, bool wait)
{
    if (p) settle(p, wait);
}

void rcPoolMayHold(RcPool* p, bool may)
{
    if (p) p->mayHold = may && !p->stopRc;
}

bool rcPoolHolding(const RcPool* p) { return p && p->held; }

bool rcPoolHold(RcPool* p, RestData* rd)
{
    if (!p || !p->mayHold || !rd->firstDataPending || rd->flush || !rd->dest) return false;
    p->mayHold = false;
    const uint32_t n = rd->verbLength - rd->headerLength;
    uint32_t offset = 0, length = 0;
    const unsigned char* body = rd->verb + rd->headerLength;
    // Plain data in one block, written as one run: nothing of the file's
    // stream is left to the file layer.
    if (rd->verbLength < rd->headerLength || n < 1 || n > kMaxHeld || body[0] != 0 || !rcUnnamedNewFiles(rd) ||
        !fioOnePlainBlock(body + 1, n - 1, &offset, &length) || !FileWrittenWhole(body + 1 + offset, length))
        return false;
    const char* full = fmGetFullName(rd->dest);
    const char* last = full ? strrchr(full, '/') : nullptr;
    if (!last) return false;
    try {
        if (!p->dir || p->dir->dir.compare(0, std::string::npos, full, size_t(last - full)) != 0) {
            // The directory the restore holds, once a file was written in it.
            int fd = rcDupHeldDir(rd, full);
            if (fd < 0) return false;
            p->dir = std::make_shared<RcDirHold>(fd, std::string(full, size_t(last - full)));
        }
        RcJob* j = rcWritersJob(p->writers);
        if (!j) {
            // At the bound: a batch of the oldest is waited for, so that
            // one wake frees many.
            rcWritersAwait(p->writers, kBatchBack);
            settle(p, false);
            if (p->stopRc || !(j = rcWritersJob(p->writers))) return false;
        }
        j->verb.assign(rd->verb, rd->verb + rd->verbLength);
        j->headerLength = rd->headerLength;
        j->dataOffset = rd->headerLength + 1 + offset;
        j->dataLength = length;
        j->dir = p->dir;
        p->held = j;
    } catch (...) {
        return false;
    }
    rd->firstDataPending = 0;
    rd->dataExpected = 1;
    return true;
}

int rcPoolGive(RcPool* p, RestData* rd, const char* path, const char* name, const char* fullName,
               RestoreEntry* entry)
{
    RcJob* j = p->held;
    p->held = nullptr;
    const char* full = fmGetFullName(rd->dest);
    char* finalName = full ? ZQ_STRDUP(fioLastName(full)) : nullptr;
    try {
        j->path = path;
        j->name = name;
        j->fullName = fullName;
    } catch (...) {
        if (finalName) ZQ_FREE(finalName);
        finalName = nullptr;
    }
    j->entry = entry;
    if (!finalName) {
        rcClearJob(j);
        return RC_NO_MEMORY;
    }
    j->rd = *rd;
    j->rd.file = nullptr;
    j->rd.tempSpec = nullptr;
    j->rd.finalName = finalName;
    j->rd.openDirFd = -1;
    j->rd.parent = nullptr;
    j->rd.parentFd = -1;
    j->rd.verb = nullptr;
    rd->dest = nullptr;   // the job's now
    rd->dataExpected = 0;
    j->dirFd = j->dir->fd;
    j->linkName = finalName;
    j->createMode = (mode_t)(j->rd.attrib.mode & FIO_CREATE_MASK);
    j->attr = fioRestoredAttrSet(&j->rd.attrib);
    rcWritersGive(p->writers);
    return RC_OK;
}

int rcPoolRelease(RcPool* p, RestData* rd)
{
    RcJob* j = p->held;
    p->held = nullptr;
    settle(p, true);
    unsigned char* verb = rd->verb;
    const uint32_t length = rd->verbLength, header = rd->headerLength;
    const int extended = rd->extended;
    rd->verb = j->verb.data();
    rd->verbLength = (uint32_t)j->verb.size();
    rd->headerLength = j->headerLength;
    rd->extended = j->headerLength != 4;
    rd->firstDataPending = 1;
    rd->dataExpected = 0;
    int rc = p->stopRc ? RC_USER_ABORT : rcWriteFile(p->obj, p->spec, rd);
    if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    rd->verb = verb;
    rd->verbLength = length;
    rd->headerLength = header;
    rd->extended = extended;
    rcClearJob(j);
    return rc;
}
