// The questions of a restore to its front end: the destination exists,
// access is denied, the disk is full, the session is being reconnected.
#include "engine/rcprivate.h"
#include "runtime/retcodes.h"

int rcAnswerExists(RestoreObj* obj, RestoreSpec* spec)
{
    if (spec->replaceState == RM_STATE_REPLACE || spec->replaceState == RM_STATE_REPLACE_DENIED) return RC_OK;
    // After "skip all", or with the never-replace setting, nothing is
    // replaced and nobody is asked.
    if (spec->replaceSetting == RM_REPL_NEVER || spec->replaceState == RM_STATE_KEEP) return RC_SKIPPED;
    rCallBackData* cb = obj->cbData;
    if (cb) cb->replace = spec->replaceSetting;
    switch (rcAsk(obj, RM_CB_EXISTS, RC_FILE_EXISTS)) {
    case RC_USER_ABORT:
        return RC_USER_ABORT;
    case RC_REPLACE:
        spec->replaceState = RM_STATE_REPLACE;
        return RC_OK;
    case RC_REPLACE_ALL:
        spec->replaceState = RM_STATE_REPLACE;
        spec->replaceSetting = RM_REPL_ALL;
        if (cb) cb->replace = RM_REPL_ALL;
        return RC_OK;
    case RC_SKIP_ALL:
        spec->replaceState = RM_STATE_ASK;
        spec->replaceSetting = RM_REPL_NEVER;
        if (cb) cb->replace = RM_REPL_ASK;
        return RC_SKIPPED;
    default:   // skip, or an answer the question does not know
        return RC_SKIPPED;
    }
}

int rcHandleFileExistsCallBack(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    rcDestToCallBack(obj, rd);
    int rc = rcAnswerExists(obj, spec);
    if (rc == RC_OK) return RC_OK;
    rcStopData(rd);
    if (rc == RC_SKIPPED) rd->skipped = 1;
    return rc;
}

int rcHandleAccessCallBack(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    rcDestToCallBack(obj, rd);
    rCallBackData* cb = obj->cbData;
    // After "skip all" the answer stays the same without asking.
    int reply = cb && cb->noMoreDenied ? RC_SKIP_ALL : rcAsk(obj, RM_CB_ACCESS_DENIED, RC_ACCESS_DENIED);
    switch (reply) {
    case RC_RETRY:
        spec->replaceState = RM_STATE_REPLACE_DENIED;
        return RC_RETRY;
    case RC_REPLACE_ALL:
        spec->replaceSetting = RM_REPL_ALL_DENIED;
        spec->replaceState = RM_STATE_REPLACE_DENIED;
        return RC_RETRY;
    case RC_CONTINUE:
    case RC_SKIP_AND_DELETE:
        rd->unopened = 1;
        rcStopData(rd);
        return RC_SKIPPED;
    case RC_SKIP_ALL:
        if (cb) cb->noMoreDenied = 1;
        spec->replaceState = RM_STATE_ASK;
        rcStopData(rd);
        return RC_SKIPPED;
    case RC_USER_ABORT:
        rcStopData(rd);
        return RC_USER_ABORT;
    default:
        return reply;
    }
}

int rcHandleDiskFullCallBack(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    (void)spec;
    rcDestToCallBack(obj, rd);
    int reply = rd->callbacksWanted ? rcAsk(obj, RM_CB_DISK_FULL, RC_DISK_FULL) : RC_DISK_FULL;
    switch (reply) {
    case RC_USER_ABORT:
        rcStopData(rd);
        return RC_USER_ABORT;
    case RC_DISK_FULL:
        rcNoteDiskFull(rd);
        return reply;
    case RC_RETRY:
        return reply;
    case RC_SKIP_AND_DELETE:
        rcDeletePartial(rd);
        rcStopData(rd);
        rcNoteDiskFull(rd);
        return RC_SKIPPED;
    default:
        rcStopData(rd);
        rcNoteDiskFull(rd);
        return RC_SKIP_AND_DELETE;
    }
}

int rcHandleReopenCallBack(int state, RestoreObj* obj, int value)
{
    if (state < 1 || state > RM_CB_REOPEN_5 - RM_CB_REOPEN_1 + 1) return RC_CONTINUE;
    if (obj->cbData) obj->cbData->reopenState = value;
    return rcAsk(obj, RM_CB_REOPEN_1 + state - 1, 0);
}
