// The questions of a restore to its front end: the destination exists,
// access is denied, the disk is full, the session is being reconnected.
#include "engine/rcprivate.h"
#include "engine/restanswer.h"
#include "runtime/retcodes.h"

int rcAnswerExists(RestoreObj* obj, RestoreSpec* spec)
{
    if (spec->replaceState == RM_STATE_REPLACE || spec->replaceState == RM_STATE_REPLACE_DENIED) return RC_OK;
    // After "skip all", or with the never-replace setting, nothing is
    // replaced and nobody is asked.
    if (spec->replaceSetting == RM_REPL_NEVER || spec->replaceState == RM_STATE_KEEP) return RC_SKIPPED;
    rCallBackData* cb = obj->cbData;
    if (cb) cb->replace = spec->replaceSetting;
    switch (rmAsk(obj, RM_CB_EXISTS, RC_FILE_EXISTS)) {
    case RestAnswer::Abort:
        return RC_USER_ABORT;
    case RestAnswer::Replace:
        spec->replaceState = RM_STATE_REPLACE;
        return RC_OK;
    case RestAnswer::ReplaceAll:
        spec->replaceState = RM_STATE_REPLACE;
        spec->replaceSetting = RM_REPL_ALL;
        if (cb) cb->replace = RM_REPL_ALL;
        return RC_OK;
    case RestAnswer::SkipAll:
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
    RestAnswer answer = cb && cb->noMoreDenied ? RestAnswer::SkipAll
                                               : rmAsk(obj, RM_CB_ACCESS_DENIED, RC_ACCESS_DENIED);
    switch (answer) {
    case RestAnswer::Retry:
        spec->replaceState = RM_STATE_REPLACE_DENIED;
        return RC_RETRY;
    case RestAnswer::ReplaceAll:
        spec->replaceSetting = RM_REPL_ALL_DENIED;
        spec->replaceState = RM_STATE_REPLACE_DENIED;
        return RC_RETRY;
    case RestAnswer::Continue:
    case RestAnswer::SkipAndDelete:
        rd->unopened = 1;
        rcStopData(rd);
        return RC_SKIPPED;
    case RestAnswer::SkipAll:
        if (cb) cb->noMoreDenied = 1;
        spec->replaceState = RM_STATE_ASK;
        rcStopData(rd);
        return RC_SKIPPED;
    case RestAnswer::Abort:
        rcStopData(rd);
        return RC_USER_ABORT;
    default:
        return rmAnswerCode(answer);
    }
}

int rcHandleDiskFullCallBack(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    (void)spec;
    rcDestToCallBack(obj, rd);
    RestAnswer answer = rd->callbacksWanted ? rmAsk(obj, RM_CB_DISK_FULL, RC_DISK_FULL) : rmAnswerOf(RC_DISK_FULL);
    // The front end may give the code back: the write fails with it.
    if (rmAnswerCode(answer) == RC_DISK_FULL) {
        rcNoteDiskFull(rd);
        return RC_DISK_FULL;
    }
    switch (answer) {
    case RestAnswer::Abort:
        rcStopData(rd);
        return RC_USER_ABORT;
    case RestAnswer::Retry:
        return RC_RETRY;
    case RestAnswer::SkipAndDelete:
        rcDeletePartial(rd);
        rcStopData(rd);
        rcNoteDiskFull(rd);
        return RC_SKIPPED;
    default:
        rcStopData(rd);
        rcNoteDiskFull(rd);
        return RC_SKIP_DELETE_OR_ENV_UNSET;
    }
}

int rcHandleReopenCallBack(int state, RestoreObj* obj, int value)
{
    if (state < 1 || state > RM_CB_REOPEN_5 - RM_CB_REOPEN_1 + 1) return RC_CONTINUE;
    if (obj->cbData) obj->cbData->reopenState = value;
    return rcAsk(obj, RM_CB_REOPEN_1 + state - 1, 0);
}
