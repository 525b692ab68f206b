// The no-query restore request and its attempts: the options and restart
// blocks, the resumption after a reconnect, a restart the server refuses.
#include "engine/noquery.h"
#include "engine/rcprivate.h"
#include "engine/restlist.h"
#include "messages/msgnames.h"
#include "runtime/bigendian.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/sesscontrol.h"

#include <cstring>

namespace {

// The reconnect's questions go to the front end as kinds 20 to 24.
int reopenCallback(Sess_o*, int phase, void* data, const char*)
{
    auto* obj = static_cast<RestoreObj*>(data);
    return rcHandleReopenCallBack(phase, obj, phase);
}

// Writes a two-byte length, which counts the terminating null, and then the text: "/a" takes five
// bytes, a length of 3 and three characters. Null text gives length 0 and nothing more, while an
// empty string gives length 1 and its null. If the text does not fit, neither the block nor *at
// changes.
int putText(uint8_t* block, uint32_t* at, const char* text)
{
    size_t n = text ? strlen(text) + 1 : 0;
    if (n > 0xFFFF || *at + 2 + n > NQR_RESTART_BLOCK_MAX) return RC_NAME_TOO_LONG;
    SetTwo(block + *at, (uint16_t)n);
    if (n) memcpy(block + *at + 2, text, n);
    *at += 2 + (uint32_t)n;
    return RC_OK;
}

// The operand as sent: with SUBDIR the name pattern is looked for in every
// directory below the path.
fileSpec_t* requestSpec(const RestoreSpec* spec)
{
    // The pattern is added to a copy, which the caller frees. spec->source must stay as given,
    // since the destination paths are worked out from it.
    fileSpec_t* src = fmCopyFileSpec(spec->source);
    if (!src || !spec->subdir) return src;
    const clientOptions* o = optGetThreadOptionP();
    char tail[3] = {src->dirDelimiter ? src->dirDelimiter : '/', o && o->MatchAllChar ? o->MatchAllChar : '*', 0};
    if (fmConCat(src, tail, FM_PART_HL) != RC_OK) {
        fmDeleteFileSpec(src);
        return nullptr;
    }
    return src;
}

}   // namespace

void InitOptionsInfo(RestoreObj* obj, RestoreSpec* spec, CuNqrOptions* options)
{
    memset(options, 0, sizeof *options);
    options->byte[0] = (uint8_t)(obj->objTypeFilter == RM_OBJ_BOTH ? RM_OBJ_NOQUERY : obj->objTypeFilter);
    options->byte[1] = (uint8_t)spec->waitNotice;
    options->byte[2] = 2;
    // This is the value for a first attempt. nqrNoQryRestore sets it to 1 for a resumed one and
    // works it out again when the restore starts over.
    options->byte[3] = spec->ifNewer || spec->replaceSetting == RM_REPL_NEVER ? 1 : 0;
    const clientOptions* o = optGetThreadOptionP();
    options->value[0] = o ? (uint32_t)o->maxTxnByteLimit : 0;
    options->value[1] = o ? (uint32_t)o->comfirmFileSize : 0;
}

// The order is three setting bytes, the source name, the destination name (length 0 if there is
// none) and the newer-only byte. *length is set only on success.
int buildOptionsInfo(const RestoreSpec* spec, uint8_t* block, uint16_t* length)
{
    uint32_t at = 0;
    block[at++] = (uint8_t)spec->preservePath;
    block[at++] = spec->replaceSetting;
    block[at++] = spec->subdir ? 1 : 0;
    int rc = putText(block, &at, fmGetFullName(spec->source));
    if (rc) return rc;
    if (spec->dest) {
        fileSpec_t* d = spec->dest;
        const char* full = fmGetFullName(d);
        if (!full) return RC_NO_MEMORY;
        char text[NQR_RESTART_BLOCK_MAX];
        size_t n = strlen(full);
        // Two bytes beyond the name are kept free for the delimiter and the null. Whether the text
        // fits behind the source name is left to putText.
        if (n + 2 > sizeof text) return RC_NAME_TOO_LONG;
        memcpy(text, full, n + 1);
        // A destination directory is named with its delimiter.
        if ((!d->ll || !*d->ll) && d->hl && *d->hl) {
            text[n] = d->dirDelimiter ? d->dirDelimiter : '/';
            text[n + 1] = 0;
        }
        rc = putText(block, &at, text);
    } else {
        rc = putText(block, &at, nullptr);
    }
    if (rc) return rc;
    if (at + 1 > NQR_RESTART_BLOCK_MAX) return RC_NAME_TOO_LONG;
    block[at++] = spec->ifNewer ? 1 : 0;
    *length = (uint16_t)at;
    return RC_OK;
}

// Each pass of the loop sends the request and, if it is accepted, runs RestoreFiles. RC_RETRY
// leads to another pass, either resuming after a reconnect or starting over when the front end
// chooses that; any other result ends the loop. Setup errors skip the loop but share the cleanup
// and the final report.
int nqrNoQryRestore(RestoreObj* obj, RestoreSpec* spec)
{
    if (rcAsk(obj, RM_CB_START, 0) == RC_USER_ABORT) return RC_USER_ABORT;
    Sess_o* sess = obj->session;
    if (obj->objTypeFilter == RM_OBJ_BOTH) obj->objTypeFilter = RM_OBJ_NOQUERY;
    const clientOptions* o = optGetThreadOptionP();
    bool answerMounts = o && o->tapePrompt && o->msgMode != 0;   // TAPEPROMPT, and VERBOSE in force
    // Must be set before InitOptionsInfo, which copies it into the request. Resumed attempts read
    // it again to restore the mount setting.
    spec->waitNotice = answerMounts ? 1 : 2;
    sess->sessSetBool(sess, SI_MEDIA_MOUNT, answerMounts ? bTrue : bFalse);

    CuNqrOptions options;
    InitOptionsInfo(obj, spec, &options);
    // The restart block names the restore to the server: it is built once,
    // so that answers that change the settings during the restore do not
    // make a resumed attempt name another one.
    uint8_t block[NQR_RESTART_BLOCK_MAX];
    uint16_t blockLength = 0;
    int rc = buildOptionsInfo(spec, block, &blockLength);
    fileSpec_t* src = rc ? nullptr : requestSpec(spec);
    char* restartName = static_cast<char*>(ZQ_CALLOC(1, NQR_FULL_MAX + 1));
    if (!rc && (!src || !restartName)) rc = RC_NO_MEMORY;
    const nfDate never{};
    int attempt = 0, reconnects = 0;
    // retried says that the previous pass asked for another one, fresh that this next pass starts
    // from the beginning instead of resuming.
    bool retried = false, fresh = false;
    while (rc == RC_OK || rc == RC_RETRY) {
        if (retried && !fresh) {
            // HandleMediaWaitCallBack may have switched this off during the last attempt, so it is
            // set again from the choice made at the start.
            sess->sessSetBool(sess, SI_MEDIA_MOUNT, spec->waitNotice == 1 ? bTrue : bFalse);
            // Besides marking the request, this makes the header processing look for objects an
            // earlier attempt already wrote.
            spec->restart = 1;
            options.byte[3] = 1;
            TRNLSLOG(TR_GENERAL, MSG_ATTEMPT_AFTER_RECONNECT, ++attempt);
        } else if (!spec->restart) {
            // With an empty name IsThisTheRestartItem accepts every object, so nothing is passed
            // over.
            restartName[0] = 0;
        } else if (!retried) {
            TRNLSLOG(TR_GENERAL, MSG_RESUMING_RESTARTABLE_RESTORE, restartName[0] ? restartName : "the beginning");
        }
        // Cleared at once, so that a session lost during a fresh pass is resumed and not started
        // over again.
        fresh = false;
        rc = cuNoQryRestore(sess, src, spec->node, spec->owner, &options, spec->restart ? 1 : 0, block, blockLength,
                            spec->pitDateSet ? &spec->pitDate : &never);
        if (rc == RC_OK) {
            rc = rcAsk(obj, RM_CB_COLLECTING, 0) == RC_USER_ABORT ? RC_USER_ABORT : RC_OK;
            // The request has already been accepted, so what the server sends for it must be
            // cleared from the session.
            if (rc == RC_USER_ABORT) cuFlushServer(sess);
            else rc = RestoreFiles(obj, spec, rcNow(), restartName);
        } else {
            TRNLSLOG(TR_GENERAL, MSG_SENDING_NO_QUERY_RESTORE_FAILED, rc);
        }
        if (rc < 0) {
            // A lost session: reconnect and resume, a few times at most.
            if (++reconnects > NQR_MAX_RECONNECTS) break;
            // If reopening fails, rc stays negative and the loop ends with it. The count covers
            // the whole restore: with a limit of 3, the fourth loss ends it even if every attempt
            // made progress.
            if (ReopenSess(sess, reopenCallback, obj) == RC_OK) rc = RC_RETRY;
        } else if (rc == 37) {
            // RC_RETRY starts over, RC_CONTINUE ends the restore with 37, and any other reply
            // becomes the result itself.
            int reply = rcAsk(obj, RM_CB_NO_RESTART, 37);
            if (reply == RC_RETRY) {
                spec->restart = 0;
                restartName[0] = 0;
                // A resumed attempt has forced this byte to 1, so it is derived again from the
                // current settings. The restart block is not rebuilt.
                options.byte[3] = spec->ifNewer || spec->replaceSetting == RM_REPL_NEVER ? 1 : 0;
                TRNLSLOG(TR_GENERAL, MSG_RESTORE_CANNOT_RESTARTED_STARTS);
                fresh = true;
                rc = RC_RETRY;
            } else {
                rc = reply == RC_CONTINUE ? 37 : reply;
            }
        }
        retried = rc == RC_RETRY;
        if (!retried) break;
    }
    if (src) fmDeleteFileSpec(src);
    if (restartName) ZQ_FREE(restartName);
    rpAbort(obj);   // the hard links of the restore
    // Cancellation and an empty result are told by the return code alone, without the end
    // callback.
    if (rc != RC_USER_ABORT && rc != RC_ABORT_NO_MATCH) rcAsk(obj, RM_CB_END, rc);
    if (rc) TRNLSLOG(TR_GENERAL, MSG_RESTORE_ENDED_RETURN_CODE, rc);
    return rc;
}
