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
// The name (no delimiter) an unnamed file gets where its own was taken.
void rcAsideName(char* name);
// The final name of an unnamed file was taken while its data was written
// (it stands under temp in rd->openDirFd): what is there now is judged,
// and asked about, as at the open; renamed into place or the code.
int rcReplaceAside(RestoreObj* obj, RestoreSpec* spec, RestData* rd, const char* temp);
// Where a writer thread left a file's first data verb (rcwriters.h): a
// write of it refused after used of its n bytes (past the compression
// flag), or a report's answer other than to go on; taken up as
// rcWriteFile would have. RC_OK or the object's code.
int rcWriteRefused(RestoreObj* obj, RestoreSpec* spec, RestData* rd, const unsigned char* p, uint32_t n,
                   uint32_t used, int refused);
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
