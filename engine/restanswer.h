// The answers of the restore questions (the destination exists, access is
// denied, the disk is full), apart from the return codes: the front end's
// callback replies with a number, which the engine reads once, where it
// asks, as a RestAnswer.
#pragma once
#include "engine/restobj.h"
#include "runtime/retcodes.h"

enum class RestAnswer : int {
    Abort         = RC_USER_ABORT,
    Continue      = RC_CONTINUE,
    Replace       = RC_REPLACE,
    Skip          = RC_SKIP,
    Retry         = RC_RETRY,                      // try the same step again
    SkipAndDelete = RC_SKIP_DELETE_OR_ENV_UNSET,   // skip, and delete what was written
    ReplaceAll    = RC_REPLACE_ALL,
    SkipAll       = RC_SKIP_ALL,
};

// A reply the type does not name keeps its number; each question says what
// such a reply does (most count it as RC_SKIPPED or pass it on).
inline RestAnswer rmAnswerOf(int reply) { return RestAnswer(reply); }
inline int rmAnswerCode(RestAnswer answer) { return int(answer); }

// Asks the front end (status callback kind, with rc) and reads its answer.
inline RestAnswer rmAsk(RestoreObj* obj, int kind, int rc)
{
    return rmAnswerOf(rmCall(obj, kind, rc, zqUint64_t{0, 0}, 0.0, 0));
}
