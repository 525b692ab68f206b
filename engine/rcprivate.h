// Shared by the restore writing files: the clock of the receive loops and
// the progress and question calls.
#pragma once
#include "engine/restcore.h"

constexpr int RC_MAX_RETRIES = 20;   // answers of "try again" to one write before it counts as failed

double rcNow();
// A file name (its delimiter first) for an object made beside its
// destination and renamed over it once complete; unique in this process.
constexpr int RC_TEMP_NAME_LEN = 64;
void rcTempName(char delimiter, char* out);
// A report's answer other than to go on, given at a file's first data
// verb, taken up as rcWriteFile does: RC_OK or the object's code.
int rcWriteAnswered(RestoreObj* obj, RestData* rd, int answer);
// The status callback with the counts of one data step.
int rcProgress(RestoreObj* obj, zqUint64_t count, double seconds, int dataMode);
inline int rcAsk(RestoreObj* obj, int kind, int rc)
{
    return rmCall(obj, kind, rc, zqUint64_t{0, 0}, 0.0, 0);
}
// The destination's names into the callback data.
void rcDestToCallBack(RestoreObj* obj, RestData* rd);
// The object is over: no more data wanted.
inline void rcStopData(RestData* rd) { rd->dataExpected = 0; }
