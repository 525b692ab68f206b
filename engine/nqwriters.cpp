// The no-query restore's small files on writer threads (rcwriters.h): a
// file whose one data verb is all its data is kept with its header, handed
// to the writers at its end, and reported here, in the order of the
// stream, once it and every file before it are done. Every report and
// question stays on this thread: a report due for anything else first
// takes back what the writers finished before it.
#include "engine/nqwriters.h"

#include "engine/rcprivate.h"
#include "engine/rcwriters.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostream.h"
#include "jur/psdirat.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "runtime/errnotrans.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"
#include "session/curestream.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <new>

namespace {

// The largest data verb kept for the writers; larger files go as before.
constexpr uint32_t kMaxHeld = 64 * 1024;
// Jobs taken back at once where all are in flight.
constexpr uint32_t kBatchBack = 16;

}   // namespace

struct NqWriting {
    RcWriters*                 pool = nullptr;
    RestoreObj*                obj = nullptr;
    RestoreSpec*               spec = nullptr;
    std::shared_ptr<RcDirHold> dir;              // the directory of the last file given
    RcJob*                     held = nullptr;   // the current object's data verb, kept
    bool                       mayHold = false;  // the current object may go to the writers
    bool                       replaying = false;
    int                        stopRc = 0;       // a report's answer ended the restore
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
int rewrite(RestoreObj* obj, RestoreSpec* spec, RcJob* j, int openErr, int writeErr)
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
    int rc = rcWriteFile(obj, spec, rd);
    rd->openErr = 0;
    rd->directErr = 0;
    rd->verb = nullptr;
    if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    if (rc) return nqMapObjectRC(obj, rd, rc);
    return nqMapResult(nqEndData(obj, spec, rd, OBJDATA_COMPLETE, j->path.c_str(), j->name.c_str()));
}

// The reports and decisions of one job, in the order the receive loop
// makes them without the writers.
int report(RestoreObj* obj, RestoreSpec* spec, RcJob* j)
{
    RestData* rd = &j->rd;
    rd->openDirFd = -1;
    struct stat st;
    switch (j->end) {
    case RcJobEnd::Create: return rewrite(obj, spec, j, j->err, 0);
    case RcJobEnd::Write: return rewrite(obj, spec, j, 0, j->err);
    case RcJobEnd::Name:
        // Taken since the header: what stands there is judged here.
        if (j->err == EEXIST) return rewrite(obj, spec, j, 0, 0);
        break;
    case RcJobEnd::Named:
    case RcJobEnd::Close:
        // Its directory was removed since, and the file with it.
        if (psFioFstat(j->dir->fd, &st) == 0 && st.st_nlink == 0) return rewrite(obj, spec, j, 0, 0);
        break;
    }
    int r = rcProgress(obj, zqUint64_t{0, 0}, 0.0, 0);
    if (r == RC_CONTINUE) r = rcAsk(obj, RM_CB_OPENING, 0);
    if (r != RC_CONTINUE) {
        rcUnnameJob(j);
        return nqMapObjectRC(obj, rd, r == RC_SKIP_DELETE_OR_ENV_UNSET ? RC_SKIPPED : r);
    }
    rcSetOverWrite(spec);
    rd->unopened = 0;
    rd->dataExpected = 1;
    r = rcProgress(obj, zqUint64_t{0, (uint32_t)(j->verb.size() - j->headerLength)}, 0.0, RM_DATA_PLAIN);
    if (r != RC_CONTINUE) {
        rcUnnameJob(j);
        return nqMapObjectRC(obj, rd, rcWriteAnswered(obj, rd, r));
    }
    rd->dataExpected = 0;
    int rc = j->end == RcJobEnd::Named ? RC_OK : TransErrno(j->err, j->end == RcJobEnd::Close ? "close" : "link");
    int reply = rcAsk(obj, rc ? RM_CB_FAILED : RM_CB_RESTORED, rc);
    if (reply != RC_CONTINUE && reply != RC_OK) rc = reply;
    return nqMapResult(rc);
}

// Reports one job taken back (after a stop: takes it away), and frees it.
void takeBack(NqWriting* w, RcJob* j)
{
    if (!w->stopRc) {
        // The callback data names the current object again afterwards;
        // what the answers changed for the whole restore stays.
        rCallBackData* cb = w->obj->cbData;
        rCallBackData saved{};
        if (cb) saved = *cb;
        nqShowObject(w->obj, w->spec, j->path.c_str(), j->name.c_str(), &j->rd);
        int rc = report(w->obj, w->spec, j);
        if (cb) {
            const rCallBackData after = *cb;
            *cb = saved;
            cb->responses = after.responses;
            cb->noMoreDenied = after.noMoreDenied;
            cb->session = after.session;
            cb->reopenState = after.reopenState;
            cb->replace = w->spec->replaceSetting;
        }
        rcSetOverWrite(w->spec);
        if (rc) {
            w->stopRc = rc;
            w->stopName = j->fullName;
        }
    } else {
        rcUnnameJob(j);
    }
    rcCleanupRestData(&j->rd);
    rcClearJob(j);
}

// Reports the jobs the writers are done with, in order; with wait, all.
void settle(NqWriting* w, bool wait)
{
    if (w->replaying) return;
    w->replaying = true;
    // One wait for the newest: the writers finish them about in order.
    if (wait) rcWritersAwait(w->pool, UINT32_MAX);
    while (RcJob* j = rcWritersNext(w->pool, wait)) takeBack(w, j);
    w->replaying = false;
}

// Before any other report: what the writers finished comes first. After a
// report ended the restore, nothing more is begun.
int beforeCall(RestoreObj* obj)
{
    NqWriting* w = static_cast<NqWriting*>(obj->beforeCallData);
    if (!w || w->replaying) return 0;
    if (!w->stopRc) settle(w, true);
    return w->stopRc ? RC_USER_ABORT : 0;
}

}   // namespace

void nqStartWriters(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    nd->writing = nullptr;
    // A trace is written by one thread; a test's forced result is the file layer's.
    if (anyTrace() || obj->beforeCall || trTestVec[TF_RETURNRC].set) return;
    NqWriting* w = new (std::nothrow) NqWriting;
    if (!w) return;
    w->pool = new_RcWriters();
    if (!w->pool) {
        delete w;
        return;
    }
    w->obj = obj;
    w->spec = spec;
    nd->writing = w;
    obj->beforeCall = beforeCall;
    obj->beforeCallData = w;
}

int nqStopWriters(NqrData* nd, int rc, char* restartName)
{
    NqWriting* w = nd->writing;
    if (!w) return rc;
    if (w->held) {
        rcClearJob(w->held);
        w->held = nullptr;
    }
    settle(w, true);
    if (w->stopRc) {
        rc = w->stopRc;
        snprintf(restartName, NQR_FULL_MAX + 1, "%s", w->stopName.c_str());
    }
    w->obj->beforeCall = nullptr;
    w->obj->beforeCallData = nullptr;
    w->dir.reset();
    delete_RcWriters(w->pool);
    delete w;
    nd->writing = nullptr;
    return rc;
}

int nqWritersStopped(const NqrData* nd) { return nd->writing ? nd->writing->stopRc : 0; }

void nqWritersSettle(NqrData* nd, bool wait)
{
    if (nd->writing) settle(nd->writing, wait);
}

void nqMayHold(NqrData* nd, bool may)
{
    if (nd->writing) nd->writing->mayHold = may && !nd->writing->stopRc;
}

bool nqHolding(const NqrData* nd) { return nd->writing && nd->writing->held; }

bool nqHold(NqrData* nd)
{
    NqWriting* w = nd->writing;
    RestData* rd = &nd->rd;
    if (!w || !w->mayHold || !rd->firstDataPending || rd->flush || !rd->dest) return false;
    w->mayHold = false;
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
        if (!w->dir || w->dir->dir.compare(0, std::string::npos, full, size_t(last - full)) != 0) {
            // The directory the restore holds, once a file was written in it.
            int fd = rcDupHeldDir(rd, full);
            if (fd < 0) return false;
            w->dir = std::make_shared<RcDirHold>(fd, std::string(full, size_t(last - full)));
        }
        RcJob* j = rcWritersJob(w->pool);
        if (!j) {
            // At the bound: a batch of the oldest is waited for, so that
            // one wake frees many.
            rcWritersAwait(w->pool, kBatchBack);
            settle(w, false);
            if (w->stopRc || !(j = rcWritersJob(w->pool))) return false;
        }
        j->verb.assign(rd->verb, rd->verb + rd->verbLength);
        j->headerLength = rd->headerLength;
        j->dataOffset = rd->headerLength + 1 + offset;
        j->dataLength = length;
        j->dir = w->dir;
        w->held = j;
    } catch (...) {
        return false;
    }
    rd->firstDataPending = 0;
    rd->dataExpected = 1;
    return true;
}

int nqGiveHeld(NqrData* nd)
{
    NqWriting* w = nd->writing;
    RcJob* j = w->held;
    w->held = nullptr;
    RestData* rd = &nd->rd;
    const char* full = fmGetFullName(rd->dest);
    char* finalName = full ? ZQ_STRDUP(fioLastName(full)) : nullptr;
    try {
        j->path = nd->path;
        j->name = nd->name;
        j->fullName = nd->fullName;
    } catch (...) {
        if (finalName) ZQ_FREE(finalName);
        finalName = nullptr;
    }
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
    rcWritersGive(w->pool);
    return RC_OK;
}

int nqReleaseHeld(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    NqWriting* w = nd->writing;
    RcJob* j = w->held;
    w->held = nullptr;
    settle(w, true);
    RestData* rd = &nd->rd;
    unsigned char* verb = rd->verb;
    const uint32_t length = rd->verbLength, header = rd->headerLength;
    const int extended = rd->extended;
    rd->verb = j->verb.data();
    rd->verbLength = (uint32_t)j->verb.size();
    rd->headerLength = j->headerLength;
    rd->extended = j->headerLength != 4;
    rd->firstDataPending = 1;
    rd->dataExpected = 0;
    int rc = w->stopRc ? RC_USER_ABORT : rcWriteFile(obj, spec, rd);
    if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    rd->verb = verb;
    rd->verbLength = length;
    rd->headerLength = header;
    rd->extended = extended;
    rcClearJob(j);
    return rc;
}
