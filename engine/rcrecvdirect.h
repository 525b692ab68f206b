// The receive of the next verb of a restore's stream, where a data verb's
// body that is a plain file's own bytes, written as received, goes from the
// connection straight into the file being written.
#pragma once
#include "engine/restcore.h"

#include <cstdint>

// Receives the next verb into buf. wanted says that a data verb would be
// the open file's data: then as much of its body as the stream's current
// block holds may be written to the file on the way (rd->directWritten of
// it was; rd->directErr the errno of a write that failed, 0 when none);
// the rest is in buf at its place. rcWriteFile takes both.
int rcRecvVerb(RestoreObj* obj, RestData* rd, uint8_t* buf, bool wanted);
