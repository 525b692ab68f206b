// The questions of a restore to its front end: the destination exists,
// access is denied, the disk is full, the session is being reconnected.
#include "engine/rcprivate.h"
#include "engine/restanswer.h"
#include "runtime/retcodes.h"

// An answer from the front end, or a standing one given earlier, becomes a return code plus
// changes in spec, the callback data and rd that steer what follows. Where an object is given up,
// rcStopData usually goes with the code, so that its remaining data is no longer expected; a retry
// leaves the data expected. The destination's names are put into the callback data before a
// question about a file is asked.
int rcHandleFileExistsCallBack(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    rcDestToCallBack(obj, rd);
    rCallBackData* cb = obj->cbData;
    // After "skip all" no file is replaced and nobody is asked again.
    RestAnswer answer = spec->replaceSetting == RM_REPL_NEVER ? RestAnswer::Skip
                                                              : rmAsk(obj, RM_CB_EXISTS, RC_FILE_EXISTS);
    switch (answer) {
    case RestAnswer::Abort:
        rcStopData(rd);
        return RC_USER_ABORT;
    case RestAnswer::Replace:
        spec->replaceState = RM_STATE_REPLACE;
        return RC_OK;
    case RestAnswer::ReplaceAll:
        spec->replaceState = RM_STATE_REPLACE;
        // The state alone covers a single Replace; the setting records the choice for all files as
        // well.
        spec->replaceSetting = RM_REPL_ALL;
        if (cb) cb->replace = RM_REPL_ALL;
        return RC_OK;
    case RestAnswer::Skip:
        rcStopData(rd);
        rd->skipped = 1;
        return RC_SKIPPED;
    case RestAnswer::SkipAll:
        spec->replaceState = RM_STATE_ASK;
        // This is the value tested at the top: the next existing file takes the Skip branch
        // without a call.
        spec->replaceSetting = RM_REPL_NEVER;
        if (cb) cb->replace = RM_REPL_ASK;
        rcStopData(rd);
        rd->skipped = 1;
        return RC_SKIPPED;
    // An unforeseen answer also gives the object up, but leaves rd->skipped as it was.
    default:
        rcStopData(rd);
        return RC_SKIPPED;
    }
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
        // The data stays expected, since the caller is to try the same object again with the new
        // state.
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
        // Other answers go back as their plain code, with the data still expected.
        return rmAnswerCode(answer);
    }
}

int rcHandleDiskFullCallBack(RestoreObj* obj, RestoreSpec* spec, RestData* rd)
{
    (void)spec;
    rcDestToCallBack(obj, rd);
    // With no callbacks wanted nobody can free space or choose, so the write fails at once.
    if (!rd->callbacksWanted) return RC_DISK_FULL;
    RestAnswer answer = rmAsk(obj, RM_CB_DISK_FULL, RC_DISK_FULL);
    // The front end may give the code back: the write fails with it.
    if (rmAnswerCode(answer) == RC_DISK_FULL) return RC_DISK_FULL;
    switch (answer) {
    case RestAnswer::Abort:
        rcStopData(rd);
        return RC_USER_ABORT;
    case RestAnswer::Retry:
        return RC_RETRY;
    case RestAnswer::SkipAndDelete:
        // Only this answer removes what was written so far before the object is given up.
        rcDeletePartial(rd);
        rcStopData(rd);
        return RC_SKIPPED;
    default:
        rcStopData(rd);
        return RC_SKIP_DELETE_OR_ENV_UNSET;
    }
}

int rcHandleReopenCallBack(int state, RestoreObj* obj, int value)
{
    // State 1 asks RM_CB_REOPEN_1 and the highest one accepted asks RM_CB_REOPEN_5; outside that
    // range nobody is called and the caller just continues.
    if (state < 1 || state > RM_CB_REOPEN_5 - RM_CB_REOPEN_1 + 1) return RC_CONTINUE;
    if (obj->cbData) obj->cbData->reopenState = value;
    // The callback's own result is returned untranslated, unlike the answers above.
    return rcAsk(obj, RM_CB_REOPEN_1 + state - 1, 0);
}
