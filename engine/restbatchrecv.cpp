// One object-retrieve request for a batch: the request, the receive loop
// that dispatches the server's verbs to the writing functions, and the
// classification of a batch's result with its one-by-one fall-back.
#include "engine/rcdest.h"
#include "engine/rcpool.h"
#include "engine/rcrecvdirect.h"
#include "engine/restbatch.h"
#include "fileaccess/fiostream.h"
#include "messages/msgnames.h"

#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/timers.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"
#include "session/curestream.h"
#include "session/curestverbs.h"
#include "session/cutxn.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"

#include <cstring>
#include <vector>

namespace {

// Fetches a batch in one transaction and turns the server's stream of verbs into files. For each
// object a begin verb picks the batch entry and prepares the shared RestData, data verbs go to
// rcWriteFile, and an end verb settles the result and marks the entry done. The receive loop holds
// the current entry and whether its data is wanted, so the data of a skipped object is read and
// dropped without losing the place in the stream. After a failure that need not end the restore,
// the entries not marked done are fetched singly.
double now()
{
    struct timeval tv;
    GetTod(&tv);
    return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

bool sameId(const zqUint64_t& a, const zqUint64_t& b) { return a.hi == b.hi && a.lo == b.lo; }

// The batch entry of id, from *index on and then from the start, passing
// over entries already done; -1 when the id is not in the batch.
long findEntry(RestoreEntry** batch, uint32_t count, uint32_t from, const zqUint64_t& id)
{
    // The search wraps round: with count 4 and from 2 it looks at 2, 3, 0, 1. Objects sent in
    // batch order are found early, and one out of order is still found. Passing over done entries
    // also lets a second entry with the same id get its own data.
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t i = (from + n) % count;
        if (!batch[i]->done && sameId(batch[i]->versionId, id)) return long(i);
    }
    return -1;
}

void freeDest(RestData* rd)
{
    // The null afterwards lets this be called again with no destination set, as happens between
    // objects and at the end of the loop.
    if (rd->dest) fmDeleteFileSpec(rd->dest);
    rd->dest = nullptr;
}

// Whether an object the server ended as complete lacks data its stream
// announced, or a file of some size got none at all.
bool shortOfData(const RestData* rd, bool expecting)
{
    // A skipped object has less data on purpose.
    if (rd->skipped) return false;
    if (rd->file) return !fioWriteComplete(rd->file);
    // No file is open, so the test is whether a data verb ever came: firstDataPending is still set
    // if none did. An empty file needs no data and is not short.
    const zqUint64_t approx = fioApproxSize(&rd->attrib);
    return expecting && rd->firstDataPending && attrKind(rd->attrib.objType) == ATTR_KIND_FILE &&
           !(approx.hi == 0 && approx.lo == 0);
}

// The object once closed (closed: the close's code, rc: the object's
// before it): reported, and marked done where restored or skipped.
int closedObject(RestoreObj* obj, RestoreSpec* spec, RestData* rd, RestoreEntry* cur, int rc, int closed)
{
    if (closed == RC_FILE_TOO_LARGE || closed == RC_DISK_FULL) {
        closed = rcHandleDiskFullCallBack(obj, spec, rd);
    } else if (closed != RC_OK && rc == RC_OK) {
        // Not closed or not put in its place: the object is not restored,
        // which the front end hears as it does of a failed write.
        int reply = rmCall(obj, RM_CB_FAILED, closed, zqUint64_t{0, 0}, 0, 0);
        if (reply != RC_CONTINUE) closed = reply;
    }
    if (rc == RC_OK) rc = closed;
    if (rc == RC_SKIPPED || rc == RC_SKIP_DELETE_OR_ENV_UNSET) {
        rd->skipped = 1;
        rc = RC_OK;
    }
    rd->dataExpected = 0;
    if (rc != RC_OK) return rc;
    cur->done = 1;
    cur->restored = rd->skipped ? 0 : 1;
    int reply = rd->skipped ? RC_CONTINUE : rmCall(obj, RM_CB_RESTORED, 0, zqUint64_t{0, 0}, 0, 0);
    rd->skipped = 0;
    freeDest(rd);
    return reply == RC_CONTINUE ? RC_OK : reply;
}

int endObject(RestoreObj* obj, RestoreSpec* spec, RestData* rd, RestoreEntry* cur, uint8_t status, bool* expecting)
{
    int rc = RC_OK;
    if (rd->compressed && rd->file) {
        rd->flush = 1;
        rc = rcWriteFile(obj, spec, rd);
        rd->flush = 0;
        if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    }
    if (rc == RC_OK && status == OBJDATA_COMPLETE && shortOfData(rd, *expecting)) {
        // The object fails; the rest of the batch goes on.
        TRNLSLOG(TR_GENERAL, MSG_DATA_ENDED_BEFORE_LENGTH, rd->dest ? fmGetFullName(rd->dest) : "");
        rcDeletePartial(rd);
        *expecting = false;
        rd->dataExpected = 0;
        cur->done = 1;
        cur->restored = 0;
        int reply = rmCall(obj, RM_CB_FAILED, RC_DATA_INCOMPLETE, zqUint64_t{0, 0}, 0, 0);
        freeDest(rd);
        return reply == RC_CONTINUE ? RC_OK : reply;
    }
    if (rc == RC_OK && status == OBJDATA_NO_DATA) {
        rc = rcCloseFileHandle(obj, spec, rd);
        const bool dir = attrKind(rd->attrib.objType) == ATTR_KIND_DIR;
        const zqUint64_t approx = fioApproxSize(&rd->attrib);
        if (rc == RC_OK && !rd->skipped && (dir || (approx.hi == 0 && approx.lo == 0))) {
            rc = rcCreateZeroLengthFile(obj, spec, rd);
            if (rc == RC_CONTINUE) rc = RC_OK;
        }
    } else if (rc == RC_OK && status != OBJDATA_COMPLETE) {
        rc = status;   // 2: the server no longer has it
    }
    *expecting = false;
    return closedObject(obj, spec, rd, cur, rc, rcCloseFileHandle(obj, spec, rd));
}

// A data verb's result as the loop takes it: a skipped object's data goes by.
int dataResult(RestData* rd, bool* expecting, int rc)
{
    if (rc == RC_SKIPPED || rc == RC_SKIP_DELETE_OR_ENV_UNSET) {
        rd->skipped = 1;
        *expecting = false;
        return RC_OK;
    }
    return rc;
}

// A job of the writers taken back, reported as the loop reports an object.
void showJob(RestoreObj* obj, RestoreSpec* spec, RcJob* j)
{
    SetupCallback(obj, spec, j->entry);
    obj->cbData->attrib = &j->rd.attrib;
}

int jobWritten(RestoreObj* obj, RestoreSpec* spec, RcJob* j, int rc)
{
    bool expecting = true;
    rc = dataResult(&j->rd, &expecting, rc);
    return rc ? rc : endObject(obj, spec, &j->rd, j->entry, OBJDATA_COMPLETE, &expecting);
}

int jobNamed(RestoreObj* obj, RestoreSpec* spec, RcJob* j, int rc)
{
    return closedObject(obj, spec, &j->rd, j->entry, RC_OK, rc);
}

constexpr RcPoolRoad kRoad{showJob, jobWritten, jobWritten, jobNamed};

// Asks the server for the objects of a batch in a transaction of their own.
int askFor(Sess_o* s, uint32_t mode, RestoreEntry** batch, uint32_t count)
{
    std::vector<zqUint64_t> ids(count);
    for (uint32_t i = 0; i < count; ++i) {
        zqYield(1);
        ids[i] = batch[i]->versionId;
    }
    int rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_GENERAL, MSG_TRANSACTION_COULD_NOT_BEGIN, rc);
        return rc;
    }
    rc = cuObjRtrv(s, ids.data(), uint16_t(count), mode == RM_RESTORE ? REPOS_BACKUP : REPOS_ARCHIVE,
                   batch[0]->mountWait ? 2 : 1);
    if (rc != RC_OK) TRNLSLOG(TR_GENERAL, MSG_OBJECT_RETRIEVAL_COULD_NOT_SENT, rc);
    return rc;
}

// At a batch's end: the next batch asked for while this one's files are
// still written and reported.
void askAhead(RestoreObj* obj, RpAhead* a)
{
    if (!a || !a->allowed || !rpGatherAhead(obj, a)) return;
    a->sentRc = askFor(obj->session, obj->mode, a->batch.data(), uint32_t(a->batch.size()));
    a->sent = true;
}

// A batch that failed drops the next one asked for ahead: its stream is
// read to its end, unless the session is gone.
int dropAhead(Sess_o* s, RpAhead* a, int rc)
{
    if (!a || !a->sent) return rc;
    a->sent = false;
    if (rc < 0 || a->sentRc != RC_OK) return rc;
    int drained = cuFlushServerStream(s);
    return drained != RC_OK ? drained : rc;
}

int beginObject(RestoreObj* obj, RestoreSpec* spec, RestData* rd, RestoreEntry** batch, uint32_t count,
                uint32_t* index, RestoreEntry** cur, bool* expecting, RcPool* pool)
{
    zqUint64_t id{};
    if (int rc = cuGetBeginObjData(rd->verb, &id)) return rc;
    long at = findEntry(batch, count, *index, id);
    if (at < 0) {
        TRNLSLOG(TR_GENERAL, MSG_SERVER_SENT_DATA_OBJECT, id.hi, id.lo);
        return RC_SYSTEM_ERROR;
    }
    *index = uint32_t(at);
    *cur = batch[at];
    freeDest(rd);
    rd->dest = getDestFileSpec(spec, *cur);
    if (!rd->dest) return RC_NO_MEMORY;
    rpEntryAttrib(*cur, &rd->attrib);
    rd->skipped = 0;
    rd->unopened = 1;
    rd->compressed = 0;
    rd->objStartTime = now();
    SetupCallback(obj, spec, *cur);
    obj->cbData->attrib = &rd->attrib;
    rpFillOwner(obj, spec, *cur);
    *expecting = !(rpIsSymlink(rd->attrib.objType) && obj->mode == RM_RESTORE);
    if (pool) {
        // A plain file with data where nothing stood (a folder this
        // restore made; the writer's name is exclusive, and one taken
        // since is judged here) may go to the writers, unless further
        // names are linked to it (they need it noted as written);
        // anything else is written once they are done with the files
        // before it, as are the parent's times put back.
        const zqUint64_t approx = fioApproxSize(&rd->attrib);
        const bool may = *expecting && attrKind(rd->attrib.objType) == ATTR_KIND_FILE &&
                         !rpIsSymlink(rd->attrib.objType) && !(rd->attrib.objType & ATTR_MARK_LINKED) &&
                         !rpNextLink(*cur) && !spec->restart && !(approx.hi == 0 && approx.lo == 0) &&
                         rcInMadeDir(rd, fmGetFullName(rd->dest));
        if (!may || (rd->parentFd >= 0 && rcParentChanges(rd))) rcPoolSettle(pool, true);
        if (int stop = rcPoolStopped(pool)) return stop;
        rcPoolMayHold(pool, may);
    }
    if (int rc = rcSetupParentFileSpec(rd)) return rc;
    rd->firstDataPending = *expecting ? 1 : 0;
    return RC_OK;
}

} // namespace

int ReceiveAndProcessVerbs(RestoreObj* obj, RestoreSpec* spec, RestData* rd, RestoreEntry** batch, uint32_t count,
                           uint32_t* index, int* ended, RpAhead* ahead)
{
    Sess_o* s = obj->session;
    uint8_t* buf = s->sessGetBufferP(s);
    RestoreEntry* cur = nullptr;
    bool expecting = false;
    int result = RC_OK;
    *ended = 0;
    // Small files of a batch go to the writer threads.
    RcPool* pool = count > 1 ? new_RcPool(obj, spec, kRoad, &obj->batchWriters) : nullptr;
    for (;;) {
        int rc = rcRecvVerb(obj, rd, buf, expecting && cur);
        if (rc != RC_OK) {
            TRNLSLOG(TR_GENERAL, MSG_RECEIVING_ANSWERING_VERB_FAILED, rc);
            result = rc;
            break;
        }
        const uint32_t code = verbGetCode(buf), length = verbGetLength(buf);
        rd->verb = buf;
        rd->verbCode = uint16_t(code);
        rd->verbLength = length;
        rd->headerLength = verbHeaderLength(buf);
        rd->extended = rd->headerLength == VERB_EXT_HDR_LEN;
        if (rcPoolHolding(pool) && code != VB_EndObjData && code != VB_Confirm) {
            // Not a file of one verb: its data is written as it came.
            result = dataResult(rd, &expecting, rcPoolRelease(pool, rd));
            if (result != RC_OK) break;
        }
        if (code == VB_BeginObjData) {
            result = beginObject(obj, spec, rd, batch, count, index, &cur, &expecting, pool);
        } else if (code == VB_MigrBeginData) {
            expecting = cur != nullptr;
        } else if (code == VB_Data || code == VB_ExtendedData) {
            if (expecting && cur && !rcPoolHold(pool, rd)) {
                // Written here once the writers are done with what came before.
                if (pool && rd->firstDataPending) rcPoolSettle(pool, true);
                result = rcPoolStopped(pool);
                if (result == RC_OK) result = dataResult(rd, &expecting, rcWriteFile(obj, spec, rd));
            }
        } else if (code == VB_Confirm) {
            result = cuConfirmResp(s, CONFIRM_YES);
            if (result != RC_OK) TRNLSLOG(TR_GENERAL, MSG_RECEIVING_ANSWERING_VERB_FAILED, result);
        } else if (code == VB_EndObjData || code == VB_MigrEndData) {
            zqUint64_t id{};
            uint8_t status = 0;
            result = cuGetEndObjData(buf, &id, &status);
            if (result == RC_OK && (!cur || !sameId(id, cur->versionId))) {
                TRNLSLOG(TR_GENERAL, MSG_SERVER_SENT_DATA_OBJECT, id.hi, id.lo);
                result = RC_SYSTEM_ERROR;
            }
            if (result == RC_OK && rcPoolHolding(pool)) {
                // A whole file in one verb goes to the writers; anything
                // else is written here first, as it came.
                if (status == OBJDATA_COMPLETE && rd->dest) {
                    result = rcPoolGive(pool, rd, "", "", "", cur);
                    expecting = false;
                    rd->skipped = 0;
                    if (result == RC_OK) cur = nullptr;
                } else {
                    result = dataResult(rd, &expecting, rcPoolRelease(pool, rd));
                }
            }
            if (result == RC_OK && cur) result = endObject(obj, spec, rd, cur, status, &expecting);
            if (result == RC_OK) cur = nullptr;
        } else if (code == VB_EndTxn) {
            *ended = 1;
            if (length < ENDTXN_LEN) {
                result = RC_INVALID_VERB;
                break;
            }
            TRNLSLOG(TR_GENERAL, MSG_END_TRANSACTION_VOTE_REASON, unsigned(buf[4]), unsigned(buf[5]));
            if (buf[4] == TXN_VOTE_ABORT) {
                result = buf[5];
                if (result == 5 && cur) cur->done = 1;
            } else if (!rcPoolStopped(pool)) {
                askAhead(obj, ahead);
            }
            break;
        } else {
            TRNLSLOG(TR_GENERAL, MSG_UNEXPECTED_VERB_BYTES, code, length);
            result = RC_SYSTEM_ERROR;
        }
        if (result != RC_OK) break;
        rcPoolSettle(pool, false);
        if ((result = rcPoolStopped(pool)) != RC_OK) break;
    }
    if (pool) {
        // A batch's end: every file given is reported; a report's result
        // is the batch's, as it came before whatever ended the loop.
        rcPoolSettle(pool, true);
        if (int stop = rcPoolStopped(pool)) {
            result = stop;
            cur = nullptr;
        }
        delete_RcPool(pool);
    }
    if (result == RC_SKIPPED && cur) cur->done = 1;
    if (rd->file) rcDeletePartial(rd);
    freeDest(rd);
    return result;
}

namespace {

// Results after which the rest of the batch is fetched one by one.
bool oneByOne(int rc)
{
    switch (rc) {
    case 2: case 4: case 5: case 9: case 10: case 14: case 15: case 122: case 137: case 143: case 150:
    case -250:
        return true;
    default:
        return (rc >= 105 && rc <= 112) || (rc >= 116 && rc <= 119) || (rc >= 127 && rc <= 130) ||
               (rc >= 164 && rc <= 166);
    }
}

bool endsRestore(int rc)
{
    // These codes are tested before the fall-back and stop the batch with no further fetch.
    switch (rc) {
    case 1: case 3: case 6: case 7: case 8: case 11: case 12: case 13: case 101: case 126:
        return true;
    default:
        return false;
    }
}

int singly(RestoreObj* obj, RestoreSpec* spec, RestoreEntry** batch, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        RestoreEntry* e = batch[i];
        // Objects the batch finished before it failed are not fetched twice.
        if (e->done) continue;
        int rc = ProcessFile(obj, spec, e);
        rcSetOverWrite(spec);
        // The first failure ends the fall-back; entries restored so far keep their marks for a
        // later pass.
        if (rc != RC_OK) return rc;
        e->done = 1;
        if (rpNextLink(e) && obj->mode != RM_ARCHDELETE)
            if ((rc = HardLinkRestore(obj, spec, e, RC_OK)) != RC_OK) return rc;
    }
    return RC_OK;
}

} // namespace

int ProcessBatchList(RestoreObj* obj, RestoreSpec* spec, RestoreEntry** batch, uint32_t count, RpAhead* ahead)
{
    Sess_o* s = obj->session;
    RestData rd;
    rcSetupRestData(obj, spec, &rd);
    rd.txnStartTime = now();
    // Asked for already at the end of the batch before.
    const bool asked = ahead && ahead->sent;
    int rc = asked ? ahead->sentRc : askFor(s, obj->mode, batch, count);
    if (ahead) ahead->sent = false;
    if (rc != RC_OK) {
        rcCleanupRestData(&rd);
        return rc;
    }
    uint32_t index = 0;
    int ended = 0;
    rc = ReceiveAndProcessVerbs(obj, spec, &rd, batch, count, &index, &ended, ahead);
    if (rc != RC_OK && rc > 0 && !ended) {
        int drained = cuFlushServerStream(s);
        if (drained != RC_OK) rc = drained;
    }
    if (rc == RC_OK)
        for (uint32_t i = 0; i < count && rc == RC_OK; ++i)
            if (rpNextLink(batch[i])) rc = HardLinkRestore(obj, spec, batch[i], RC_OK);
    if (rc != RC_OK) rc = dropAhead(s, ahead, rc);
    rcCleanupRestData(&rd);
    if (rc == RC_OK || rc < 0) return rc;   // a communication failure goes to the reconnect
    if (endsRestore(rc)) return rc;
    if (rc == RC_SKIP_DELETE_OR_ENV_UNSET || rc == RC_SKIPPED || rc == RC_DIR_ACCESS_DENIED) {
        batch[0]->done = 1;
        int reply = rmCall(obj, RM_CB_FAILED, rc, zqUint64_t{0, 0}, 0, 0);
        if (reply != RC_CONTINUE) return reply;
        return singly(obj, spec, batch, count);
    }
    if (oneByOne(rc) || trTestVec[TF_CONTINUERESTORE].set) return singly(obj, spec, batch, count);
    return rc;
}
