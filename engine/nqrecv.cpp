// The receive loop of a no-query restore: the verbs of the server's
// stream, the mapping of each handler's result, and the end of an attempt.
#include "engine/noquery.h"
#include "engine/nqwriters.h"
#include "engine/rcpool.h"
#include "engine/rcprivate.h"
#include "engine/rcrecvdirect.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"
#include "session/cutxn.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"

#include <cstring>

namespace {

// Results that end the object, not the restore.
bool goesOn(int rc)
{
    return (rc >= 104 && rc <= 110) || (rc >= 116 && rc <= 119) || rc == 122 || (rc >= 128 && rc <= 130) ||
           rc == 137 || rc == 150 || (rc >= 164 && rc <= 167) || rc == 172 || rc == 935 || rc == -250;
}

int onEndTxn(Sess_o* sess, const uint8_t* verb)
{
    // The vote and reason bytes are read straight out of the verb, so its length is checked before
    // either is touched.
    if (verbGetLength(verb) < ENDTXN_LEN) return RC_INVALID_VERB;
    if (verb[4] == TXN_VOTE_ABORT) TRNLSLOG(TR_TXN, MSG_SERVER_ENDED_STATUS_REASON, (int)verb[4], (int)verb[5]);
    sess->sessFlushEvent(sess);
    return cuEndTxnResp(sess, TXN_VOTE_COMMIT, 0);
}

int onData(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    // ProcessInsNormVerb leaves dataExpected at 0 for an object passed over, refused or to be hard
    // linked; its data verbs still arrive and have to be consumed with RC_OK to reach its end
    // verb.
    if (!nd->rd.dataExpected) {
        // Not wanted: the verb goes by.
        zqYield(0);
        return RC_OK;
    }
    if (nqIsLink(&nd->rd.attrib)) return nqLinkData(obj, spec, nd);
    // A verb the pool keeps is not written yet. What comes next decides: an end verb can hand it
    // to the writers as a whole file, more data makes RestoreFiles release it first.
    if (rcPoolHold(nd->writing, &nd->rd)) return RC_OK;
    int rc = rcWriteFile(obj, spec, &nd->rd);
    return rc == RC_NO_MORE_DATA ? RC_OK : rc;
}

}   // namespace

// RC_OK here means the receive loop goes on with the next object; any other value ends it.
int nqMapResult(int rc)
{
    if (rc == RC_OK || goesOn(rc) || rc == RC_SKIP_DELETE_OR_ENV_UNSET || rc == RC_SKIPPED) return RC_OK;
    // The test flag lets only positive results pass; a user abort or a negative result still ends
    // the restore.
    if (rc > 0 && rc != RC_USER_ABORT && trTestVec[TF_CONTINUERESTORE].set) return RC_OK;
    return rc;
}

int nqMapObjectRC(RestoreObj* obj, RestData* rd, int rc)
{
    // A skip that comes while the file is open leaves a partial file, so it is removed and the
    // object reported as failed. The reply can then end the restore, though the skip itself would
    // not.
    if ((rc == RC_SKIP_DELETE_OR_ENV_UNSET || rc == RC_SKIPPED) && rd->file) {
        rcDeletePartial(rd);
        int reply = rcAsk(obj, RM_CB_FAILED, rc);
        if (reply != RC_CONTINUE && reply != RC_OK) return reply;
    }
    return nqMapResult(rc);
}

int HandleMapRestoreRC(RestoreObj* obj, NqrData* nd, int rc) { return nqMapObjectRC(obj, &nd->rd, rc); }

// restartName is read and written: on entry the item to resume at, on failure the name to resume
// from, so the caller's buffer needs NQR_FULL_MAX + 1 bytes.
int RestoreFiles(RestoreObj* obj, RestoreSpec* spec, double startTime, char* restartName)
{
    Sess_o* sess = obj->session;
    NqrData* nd = static_cast<NqrData*>(ZQ_CALLOC(1, sizeof(NqrData)));
    CuInsNorm* header = static_cast<CuInsNorm*>(ZQ_CALLOC(1, sizeof(CuInsNorm)));
    if (!nd || !header) {
        if (nd) ZQ_FREE(nd);
        if (header) ZQ_FREE(header);
        cuFlushServer(sess);
        return RC_NO_MEMORY;
    }
    nd->header = header;
    rcSetupRestData(obj, spec, &nd->rd);
    nd->rd.txnStartTime = startTime;
    snprintf(nd->rd.restartName, sizeof nd->rd.restartName, "%s", restartName);
    nd->rd.restartFlag = spec->restart && restartName[0];
    const clientOptions* o = optGetThreadOptionP();
    uint8_t* buf = sess->sessGetBufferP(sess);
    nqStartWriters(obj, spec, nd);
    int rc = RC_OK;
    while (rc == RC_OK) {
        // A link's text is read out of the verb buffer by nqLinkData, so the last argument is
        // false for links even while data is expected.
        rc = rcRecvVerb(obj, &nd->rd, buf, nd->rd.dataExpected && !nqIsLink(&nd->rd.attrib));
        if (rc) break;
        uint32_t code = verbGetCode(buf);
        nd->rd.verbCode = (uint16_t)code;
        nd->rd.verb = buf;
        nd->rd.verbLength = verbGetLength(buf);
        nd->rd.headerLength = verbHeaderLength(buf);
        nd->rd.extended = nd->rd.headerLength == VERB_EXT_HDR_LEN;
        // Held data has to be written before a second data verb is handled, or the bytes would
        // land out of order. A confirm does not touch the object, and the end verb settles the
        // held data itself.
        if (rcPoolHolding(nd->writing) && code != VB_EndObjData && code != VB_Confirm) {
            // Not a file of one verb: its data is written as it came.
            rc = rcPoolRelease(nd->writing, &nd->rd);
            if (rc && (rc = HandleMapRestoreRC(obj, nd, rc)) != RC_OK) break;
        }
        switch (code) {
        case VB_BackInsNorm:
        case VB_MigrInsNorm:
            rc = ProcessInsNormVerb(obj, spec, nd);
            break;
        case VB_Data:
        case VB_ExtendedData:
            rc = onData(obj, spec, nd);
            break;
        case VB_EndObjData:
            rc = ProcessEndObjDataVerb(obj, spec, nd);
            break;
        case VB_Confirm:
            rc = cuConfirmRespNum(sess, nd->rd.dataExpected ? 1 : 3, o ? o->confirmBtwDataVerb : 0);
            if (rc) TRNLSLOG(TR_CONFIRM, MSG_ANSWERING_CONFIRM_FAILED_RETURN, rc);
            break;
        case VB_MediaMount:
            rc = HandleMediaWaitCallBack(obj, spec, nd);
            break;
        case VB_BeginTxn:
            break;
        case VB_EndTxn:
            rc = onEndTxn(sess, buf);
            break;
        case VB_EndNoQueryRestore: {
            nd->rd.txnEndTime = rcNow();
            uint8_t status = 0;
            rc = cuGetEndNoQryRestore(buf, &status);
            if (rc) break;
            nd->endSeen = 1;
            nd->endStatus = status;
            if (status) TRNLSLOG(TR_GENERAL, MSG_SERVER_ENDED_STATUS_REASON, (int)status, 0);
            rc = status;
            // A resumed restore that never met its restart item did not
            // restore what followed it: that is no success.
            if (rc == RC_OK && nd->rd.restartFlag && !nd->rd.restartMet) {
                TRNLSLOG(TR_GENERAL, MSG_NO_QUERY_RESTORE_ENDED, nd->rd.restartName);
                rc = RC_FILE_NOT_FOUND;
            }
            break;
        }
        default:
            TRNLSLOG(TR_GENERAL, MSG_SERVER_SENT_UNEXPECTED_VERB, (int)code);
            rc = RC_SYSTEM_ERROR;
            break;
        }
        // The end verb's status is final and not mapped: 122 from a data handler becomes RC_OK and
        // the loop continues, while 122 as end status leaves the loop unchanged.
        if (rc && !nd->endSeen) rc = HandleMapRestoreRC(obj, nd, rc);
        // A status of 0 leaves rc at RC_OK, so without this break the loop would wait for another
        // verb.
        if (nd->endSeen) break;
        rcPoolSettle(nd->writing, false);
        if (rc == RC_OK) rc = rcPoolStopped(nd->writing);
    }
    if (rcPoolHolding(nd->writing) && !rcPoolStopped(nd->writing)) {
        // Ended inside a kept file: written and reported as it would have been.
        int held = rcPoolRelease(nd->writing, &nd->rd);
        if (rc == RC_OK && held) rc = HandleMapRestoreRC(obj, nd, held);
    }
    char atFile[NQR_FULL_MAX + 1] = "";
    rc = nqStopWriters(nd, rc, atFile);
    // The loop may have read headers beyond the file the writers stopped at, so the restart point
    // moves back to that file.
    if (rc && atFile[0]) snprintf(nd->fullName, sizeof nd->fullName, "%s", atFile);
    if (rc) {
        // fullName stays empty until a header passes its checks; the caller's restart name is then
        // kept.
        if (nd->fullName[0]) snprintf(restartName, NQR_FULL_MAX + 1, "%s", nd->fullName);
        if (!nd->endSeen && rc > 0) cuFlushServer(sess);
        if (nd->endSeen && rc == 14 && spec->source) {
            // The server ended the restore for data it cannot read.
            nqNamesToCallBack(obj, spec->source->fs, spec->source->hl, spec->source->ll);
            rcAsk(obj, RM_CB_UNAVAILABLE, 14);
        }
    }
    // Nothing of this attempt is left for the callbacks that follow (the
    // reconnect's, the end's) to read.
    nqForgetCallBack(obj);
    rcCleanupRestData(&nd->rd);
    // Both are still set only when the loop ended inside an object, since ProcessEndObjDataVerb
    // frees them and sets them to null.
    if (nd->rd.dest) fmDeleteFileSpec(nd->rd.dest);
    if (nd->linkFirst) fmDeleteFileSpec(nd->linkFirst);
    ZQ_FREE(header);
    ZQ_FREE(nd);
    return rc;
}
