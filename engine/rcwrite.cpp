// Writing one data verb of a restored object: the open on the first verb,
// plain data through the object data stream, compressed data through the
// resumable expander in blocks of the restore object's buffer.
#include "engine/rcprivate.h"
#include "fileaccess/fileprim.h"
#include "fileaccess/fiostream.h"
#include "fileaccess/lzw.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

namespace {

// Opens the destination on the object's first data verb, under the
// answers of the front end.
int openFirst(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    rd->unopened = 1;
    rcStopData(rd);
    int rc = rcProgress(obj, zqUint64_t{0, 0}, 0.0, 0);
    if (rc != RC_CONTINUE) return rc;
    int tries = 0;
    do {
        rc = rcAsk(obj, RM_CB_OPENING, 0);
        if (rc != RC_CONTINUE) return rc;
        rc = rcOpenForRestore(obj, spec, rd);
        switch (rc) {
        case RC_FILE_EXISTS:
            if (spec->replaceState != RM_STATE_ASK) {
                // Something that is never replaced stands there (a folder).
                int r = rcAsk(obj, RM_CB_FAILED, rc);
                rc = r == RC_CONTINUE ? RC_SKIPPED : r;
                break;
            }
            // Only reached when the loop did not ask before: ask now.
            rc = rcHandleFileExistsCallBack(obj, spec, rd);
            if (rc == RC_OK) rc = RC_RETRY;
            break;
        case RC_ACCESS_DENIED:
        case 120:
            rc = rcHandleAccessCallBack(obj, spec, rd);
            break;
        case RC_DISK_FULL:
        case RC_FILE_TOO_LARGE:
            rc = rcHandleDiskFullCallBack(obj, spec, rd);
            break;
        case RC_SKIPPED:   // refused and reported already
            break;
        case RC_NOT_A_DIRECTORY:
        case 264: {
            int r = rcAsk(obj, RM_CB_FAILED, rc);
            rc = r == RC_CONTINUE ? RC_SKIPPED : r;
            break;
        }
        case RC_DIR_ACCESS_DENIED:
        case RC_FILE_BUSY:
        case RC_NAME_TOO_LONG: {
            int r = rcAsk(obj, RM_CB_FAILED, rc);
            rc = r == RC_CONTINUE ? RC_ACCESS_DENIED : r;
            break;
        }
        default:
            break;
        }
    } while (rc == RC_RETRY && ++tries < RC_MAX_RETRIES);
    rcSetOverWrite(spec);
    if (rc == RC_SKIP_DELETE_OR_ENV_UNSET || rc == RC_SKIPPED) rd->skipped = 1;
    if (rc) return rc;
    rd->unopened = 0;
    rd->dataExpected = 1;
    rd->noDirect = 0;
    return RC_OK;
}

// Writes n bytes of the object data stream; a write refused for access or
// space goes to the front end, whose "try again" writes the rest again.
// refused: the code of a write of these bytes refused already, or 0.
int writeOut(RestoreObj* obj, RestoreSpec* spec, RestData* rd, const unsigned char* p, uint32_t n, int refused = 0)
{
    uint32_t done = 0;
    int tries = 0;
    while (done < n) {
        uint32_t used = 0;
        int rc = refused ? refused : fioWrite(rd->file, p + done, n - done, &used);
        refused = 0;
        done += used;
        rd->written = used;
        if (rc == RC_OK) break;
        if (rc == RC_ACCESS_DENIED) rc = rcHandleAccessCallBack(obj, spec, rd);
        else if (rc == RC_DISK_FULL || rc == RC_FILE_TOO_LARGE) rc = rcHandleDiskFullCallBack(obj, spec, rd);
        if (rc != RC_RETRY || ++tries >= RC_MAX_RETRIES) return rc == RC_RETRY ? RC_DISK_FULL : rc;
        if (!rd->file) return RC_SKIPPED;
    }
    return RC_OK;
}

// Expands input (none when flushing) and writes each full block.
int expand(RestoreObj* obj, RestoreSpec* spec, RestData* rd, const unsigned char* in, long inLength, int* fromExpansion)
{
    cmObject* e = obj->expansion;
    if (!e || !obj->buffer) return RC_INTERNAL_ERROR;
    for (;;) {
        long outLength = 0;
        int status = 0;
        int rc = cmExpandData(e, rd->flush ? nullptr : in, rd->flush ? 0 : inLength, obj->buffer,
                              (long)obj->bufferSize, &outLength, &status);
        if (rc) { rd->expansionState = rc == RC_NO_MORE_DATA ? CM_STATUS_DONE : 0; return rc; }
        if (status != CM_STATUS_OUTPUT_FULL) { rd->expansionState = 0; return RC_OK; }
        rd->expansionState = RC_EXP_MORE;
        rd->expandedLength = outLength;
        rc = rcProgress(obj, zqUint64_t{0, (uint32_t)outLength}, rd->elapsedSeconds, RM_DATA_EXPANDED);
        if (rc == RC_SKIPPED) rc = RC_SKIP_DELETE_OR_ENV_UNSET;
        if (rc != RC_CONTINUE) { *fromExpansion = 1; return rc; }
        rc = writeOut(obj, spec, rd, obj->buffer, (uint32_t)outLength);
        if (rc) return rc;
    }
}

// The object ends here: what was written goes, the original of a replace stays.
int fail(RestoreObj* obj, RestData* rd, int rc)
{
    if (rc == RC_NOT_COMPRESSED) {
        TRNLSLOG(TR_COMPRESS, MSG_DATA_NOT_SOUND_COMPRESSED, rd->dest ? fmGetFullName(rd->dest) : "");
        rd->compressed = 0;
    } else if (rc == RC_COMPRESS_TOO_WIDE) {
        TRNLSLOG(TR_COMPRESS, MSG_COMPRESSED_DATA_USES_TOO_WIDE, rd->dest ? fmGetFullName(rd->dest) : "");
    }
    TRNLSLOG(TR_GENERAL, MSG_WRITING_DATA_FAILED_RETURN, rc, rd->dest ? fmGetFullName(rd->dest) : "");
    rcDeletePartial(rd);
    rcStopData(rd);
    rd->unopened = 1;
    if (rc == RC_USER_ABORT) return rc;
    int r = rcAsk(obj, RM_CB_FAILED, rc);
    return r == RC_CONTINUE ? rc : r;
}

int ending(RestoreObj* obj, RestData* rd, int rc, int fromExpansion)
{
    if (rc == RC_OK || rc == RC_NO_MORE_DATA) return rc;
    if (rc == RC_SKIP_DELETE_OR_ENV_UNSET || rc == RC_SKIPPED) {
        rcDeletePartial(rd);
        rcStopData(rd);
        rd->skipped = 1;
        return fromExpansion ? RC_SKIPPED : rc;
    }
    return fail(obj, rd, rc);
}

}   // namespace

int rcWriteAnswered(RestoreObj* obj, RestData* rd, int answer)
{
    return ending(obj, rd, answer == RC_SKIPPED ? RC_SKIP_DELETE_OR_ENV_UNSET : answer, 0);
}

int rcProgress(RestoreObj* obj, zqUint64_t count, double seconds, int dataMode)
{
    return rmCall(obj, RM_CB_PROGRESS, 0, count, seconds, dataMode);
}

int rcWriteFile(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    const unsigned char* p = nullptr;
    uint32_t n = 0;
    if (!rd->flush) {
        if (!rd->verb || rd->verbLength < rd->headerLength) return RC_INVALID_VERB;
        rd->data = rd->verb + rd->headerLength;
        p = rd->data;
        n = rd->verbLength - rd->headerLength;
    }
    rd->skip = 0;
    bool opened = false;
    if (rd->firstDataPending && !rd->flush) {
        rd->firstDataPending = 0;
        int rc = openFirst(obj, spec, rd);
        if (rc) return rc;
        // Opening may have waited for the user's answer: no transfer time.
        rd->objStartTime = rcNow();
        opened = true;
        if (n == 0) return fail(obj, rd, RC_INVALID_VERB);   // no compression flag
        rd->skip = 1;
        rd->compressed = p[0] != 0;
        if (rd->compressed) {
            rc = cmInitExpand(obj->expansion, CM_LZW_MAX_EXP_BITS);
            if (rc && rc != RC_CONTINUE) return fail(obj, rd, rc);
        }
    }
    if (!rd->dataExpected || !rd->file) return RC_OK;   // the object was given up: its data goes by
    if (rd->flush && (!rd->compressed || rd->expansionState == CM_STATUS_DONE)) return RC_NO_MORE_DATA;
    // The time since the last data verb, so that the sum over the verbs is
    // the object's transfer time.
    double now = opened ? rd->objStartTime : rcNow();
    rd->elapsedSeconds = now - rd->objStartTime;
    rd->objStartTime = now;
    if (!rd->flush) {
        int r = rcProgress(obj, zqUint64_t{0, n}, rd->elapsedSeconds,
                           rd->compressed ? RM_DATA_COMPRESSED : RM_DATA_PLAIN);
        if (r != RC_CONTINUE) return rcWriteAnswered(obj, rd, r);
    }
    int fromExpansion = 0;
    // Bytes the receive wrote to the file already.
    uint32_t direct = rd->directWritten;
    int refused = rd->directErr ? FileWriteError(rd->directErr) : 0;
    rd->directWritten = 0;
    rd->directErr = 0;
    int rc = rd->compressed ? expand(obj, spec, rd, p + rd->skip, (long)(n - rd->skip), &fromExpansion)
                            : writeOut(obj, spec, rd, p + rd->skip + direct, n - rd->skip - direct, refused);
    return ending(obj, rd, rc, fromExpansion);
}
