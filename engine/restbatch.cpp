// The classic restore and retrieve of a restore list: the order, the cut
// into batches by the item and byte limits, symbolic links and objects too
// large for this system on their own, and the reconnect of a lost session
// with a cap on the retries of one batch.
#include "engine/restbatch.h"
#include "engine/rcprivate.h"
#include "engine/rcwriters.h"
#include "fileaccess/fioattrlocal.h"
#include "engine/rpexclude.h"
#include "engine/rpsuperseded.h"
#include "messages/msgnames.h"

#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"
#include "session/sesscontrol.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Runs a restore list by walking it once with an index, collecting entries into a batch, and
// handing each batch to the request code before collecting the next. The done mark on an entry is
// the progress the steps share: a pass that has to be repeated goes back to where it started and
// passes over what is marked. Result codes steer the walk: "try again" and negative codes repeat
// the stretch within their limits, and other errors end it. Directory attributes and the end call
// to the front end follow in that order.
constexpr zqUint64_t kZero{0, 0};

bool sizeKnown(const Attrib& a)
{
    // In version 2 attributes a low word of all ones with a high word of 0 or all ones stands for
    // no known size. High 1 with the same low word is a real size, 8589934591 bytes.
    if (a.attrVersion != 2) return true;
    return !(a.size.lo == 0xFFFFFFFFu && (a.size.hi == 0 || a.size.hi == 0xFFFFFFFFu));
}

uint64_t sizeOf(const Attrib& a) { return (uint64_t(a.size.hi) << 32) | a.size.lo; }

uint64_t byteLimit()
{
    // Without options, or with a limit of zero or less, the byte test never cuts a batch and the
    // object count alone does.
    optionObject* o = optGetThreadOptionObjectP();
    clientOptions* r = o ? optGetOptionP(o) : nullptr;
    return r && r->maxTxnByteLimit > 0 ? uint64_t(r->maxTxnByteLimit) : UINT64_MAX;
}

int reconnectCallback(Sess_o*, int phase, void* data, const char*)
{
    return rcHandleReopenCallBack(phase, static_cast<RestoreObj*>(data), phase);
}

// Runs one entry alone while it asks to be tried again.
int alone(RestoreObj* obj, RestoreSpec* spec, RestoreEntry* e)
{
    // Starting from RC_RETRY lets the first try run. With RP_MAX_REOPENS at 3 there are at most
    // four calls; a fourth request to repeat goes back to rpDoIt, which counts it there.
    int rc = RC_RETRY;
    for (int tries = 0; (rc == RC_RETRY || rc == RC_ROOT_DECLINED_OR_WAIT) && tries <= RP_MAX_REOPENS; ++tries)
        rc = ProcessFile(obj, spec, e);
    return rc;
}

// Where a gathered batch ends.
enum class GatherEnd {
    Cut,        // the list's end, or the object that would overfill it
    Symlink,    // *i at a symbolic link, which goes alone
    TooLarge,   // *i at an object too large for this system
    One,        // an archive delete of active versions: one object each
};

// Gathers the batch from *i on, as the run cuts its batches by the item
// and byte limits; the attributes of the last entry looked at in *whole.
GatherEnd gather(RestoreObj* obj, bool oneEach, uint16_t limit, uint64_t bytes, uint32_t* i, Attrib* whole,
                 std::vector<RestoreEntry*>* batch)
{
    batch->clear();
    uint64_t total = 0;
    for (; *i < obj->count; ++*i) {
        RestoreEntry* e = obj->list[*i];
        zqYield(1);
        if (e->done) continue;
        if (obj->mode != RM_ARCHDELETE && rpIsSymlink(e->attrib.objType)) return GatherEnd::Symlink;
        rpEntryAttrib(e, whole);
        if (sizeKnown(*whole) && !fioIsFilesizeSupported(whole)) return GatherEnd::TooLarge;
        const uint64_t size = sizeOf(*whole);
        if (!batch->empty() && (total + size > bytes || batch->size() >= limit)) break;
        total += size;
        batch->push_back(e);
        if (oneEach) {
            ++*i;
            return GatherEnd::One;
        }
    }
    return GatherEnd::Cut;
}

int batchOf(RestoreObj* obj, RestoreSpec* spec, RestoreEntry** batch, uint32_t n, RpAhead* ahead)
{
    if (n == 1) {
        RestoreEntry* e = batch[0];
        int rc = alone(obj, spec, e);
        if (rc == RC_OK) {
            e->done = 1;
            if (rpNextLink(e) && obj->mode != RM_ARCHDELETE) rc = HardLinkRestore(obj, spec, e, RC_OK);
        }
        return rc;
    }
    int rc = RC_RETRY;
    for (int tries = 0; (rc == RC_RETRY || rc == RC_ROOT_DECLINED_OR_WAIT) && tries <= RP_MAX_REOPENS; ++tries)
        rc = ProcessBatchList(obj, spec, batch, n, ahead);
    return rc;
}

void finish(RestoreObj* obj, int rc)
{
    delete_RcWriters(obj->batchWriters);
    obj->batchWriters = nullptr;
    if (rc != RC_USER_ABORT) rmCall(obj, RM_CB_END, rc, kZero, 0, 0);
    obj->busy = 0;
    rpAbort(obj);
    obj->count = obj->capacity = 0;
    if (rc != RC_OK && rc != RC_CONTINUE) TRNLSLOG(TR_GENERAL, MSG_RESTORE_ENDED, rc);
}

} // namespace

bool rpGatherAhead(RestoreObj* obj, RpAhead* a)
{
    uint32_t i = a->from;
    Attrib whole;   // the run's own entryAttrib may still be reported from
    const GatherEnd end = gather(obj, false, a->limit, a->bytes, &i, &whole, &a->batch);
    a->after = i;
    return end == GatherEnd::Cut && a->batch.size() > 1;
}

int rpDoIt(RestoreObj* obj, RestoreSpec* spec)
{
    if (obj->busy) return RC_REQUEST_REFUSED;
    if (!obj->list || obj->count == 0) return RC_OK;
    rpDropExcluded(obj);
    obj->busy = 1;
    hsDestroyTable(obj->names);   // the interned names stay in the pool
    obj->names = nullptr;
    TRNLSLOG(TR_GENERAL, MSG_RESTORING_OBJECTS, obj->count + obj->linkedNames);

    SetupCallback(obj, spec, obj->list[0]);
    if (rmCall(obj, RM_CB_START, 0, kZero, 0, 0) == RC_USER_ABORT) {
        obj->busy = 0;
        rpAbort(obj);
        obj->count = obj->capacity = 0;
        return RC_USER_ABORT;
    }
    if (spec->inactive) {
        rpSortUnique(obj);
        rpMakeUnique(obj, 0);
    } else if (obj->mode == RM_RETRIEVE) {
        rpSortUnique(obj);
        rpMakeUnique(obj, 1);
    }
    rcSetOverWrite(spec);   // the first object already goes by the setting
    if (obj->mode != RM_ARCHDELETE && rpDropSuperseded(obj, spec) == RC_USER_ABORT) {
        finish(obj, RC_USER_ABORT);
        return RC_USER_ABORT;
    }
    if (obj->list[0]->place->tsaType == 6) rpSortDirsFirst(obj);
    else rpSortServer(obj);
    if (Trace[TR_GENERAL]) TestRestList(obj);

    uint16_t limit = obj->session ? obj->session->sessGetUint16(obj->session, SI_MAX_TXN_OBJECTS) : 1;
    if (limit == 0) limit = 1;
    const uint64_t bytes = byteLimit();
    std::vector<RestoreEntry*> batch;
    batch.reserve(limit);
    RpAhead ahead;
    ahead.limit = limit;
    ahead.bytes = bytes;
    int rc = RC_OK;
    uint32_t i = 0, start = 0;
    int reopens = 0, retries = 0;
    while (rc == RC_OK && i <= obj->count) {
        // Gather the next batch from i on, unless it was asked for already.
        RestoreEntry* link = nullptr;
        start = i;
        if (ahead.sent) {
            batch.swap(ahead.batch);
            i = ahead.after;
        } else {
            const bool oneEach = obj->mode == RM_ARCHDELETE && !spec->inactive;
            switch (gather(obj, oneEach, limit, bytes, &i, &obj->entryAttrib, &batch)) {
            case GatherEnd::Symlink:
                link = obj->list[i++];
                break;
            case GatherEnd::TooLarge: {
                obj->list[i++]->done = 1;
                obj->cbData->attrib = &obj->entryAttrib;
                int reply = rmCall(obj, RM_CB_TOO_LARGE, 0, kZero, 0, 0);
                if (reply != RC_CONTINUE) rc = reply;
                break;
            }
            case GatherEnd::Cut:
            case GatherEnd::One:
                break;
            }
        }
        if (rc != RC_OK) break;
        if (batch.empty() && !link) {
            if (i >= obj->count) break;
            continue;
        }
        if (!batch.empty()) {
            // The next batch may be asked for at this one's end when
            // nothing is to be done between them.
            ahead.allowed = !link && obj->mode != RM_ARCHDELETE;
            ahead.from = i;
            rc = batchOf(obj, spec, batch.data(), uint32_t(batch.size()), &ahead);
            ahead.allowed = false;
        }
        rcSetOverWrite(spec);
        if (rc == RC_OK && link) {
            rc = alone(obj, spec, link);
            rcSetOverWrite(spec);
            if (rc == RC_OK) link->done = 1;
        }
        if (rc == RC_RETRY) {
            // Answers of "try again" to the same objects end some time.
            if (++retries <= RC_MAX_RETRIES) {
                rc = RC_OK;
                i = start;
            }
        } else if (rc < 0) {
            // The session was lost: reconnect and take the same place again.
            if (++reopens > RP_MAX_REOPENS) {
                TRNLSLOG(TR_GENERAL, MSG_SESSION_RECONNECTED_TIMES_ONE, reopens - 1);
                break;
            }
            int again = ReopenSess(obj->session, reconnectCallback, obj);
            if (again != RC_REOPEN_FAILED) rc = again;
            if (rc == RC_OK) i = start;
        } else if (rc == RC_OK) {
            reopens = retries = 0;
        }
        if (i >= obj->count && rc == RC_OK) break;
    }
    // Directory attributes once everything below them is written.
    int finished = rcFinishRestore(obj);
    if (rc == RC_OK || rc == RC_RETRY) rc = finished ? finished : rc == RC_RETRY ? RC_SYSTEM_ERROR : rc;
    finish(obj, rc);
    return rc == RC_CONTINUE ? RC_OK : rc;
}
