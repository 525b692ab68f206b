// The receive of a restore's verbs with a plain file's data moved into it
// on the way, or received into the buffers it is written behind from.
#include "engine/rcrecvdirect.h"
#include "fileaccess/fiostream.h"
#include "runtime/retcodes.h"
#include "session/session.h"
#include "session/verbframe.h"

namespace {

uint8_t* behindRoom(void* stream, uint32_t n, uint32_t* room)
{
    return fioBehindRoom(static_cast<fioStream*>(stream), n, room);
}

void behindTook(void* stream, uint32_t n) { fioBehindTook(static_cast<fioStream*>(stream), n); }

}   // namespace

int rcRecvVerb(RestoreObj* obj, RestData* rd, uint8_t* buf, bool wanted)
{
    Sess_o* s = obj->session;
    rd->directWritten = 0;
    rd->directErr = 0;
    uint64_t offset = 0;
    uint32_t most = 0;
    int fd = -1;
    // Compressed data is expanded first; the first data verb opens the file.
    bool plain = wanted && rd->file && rd->dataExpected && !rd->firstDataPending && !rd->compressed;
    if (plain && !rd->noDirect) fd = fioDirectWriteFd(rd->file, &offset, &most);
    if (fd < 0 && plain) {
        // Data written behind its receive is received into the buffers it is written from.
        sessBodySink sink{behindRoom, behindTook, rd->file};
        uint32_t taken = 0;
        int rc = sessRecvVerbToSink(s, buf, &sink, &taken);
        if (rc == RC_OK) rd->directWritten = taken;
        return rc;
    }
    if (fd < 0) return s->sessRecvVerb(s, buf);
    uint32_t written = 0;
    int err = 0;
    int rc = sessRecvVerbToFile(s, buf, fd, offset, most, &written, &err);
    if (written) fioDirectWritten(rd->file, written);
    if (rc != RC_OK) return rc;
    rd->directWritten = written;
    // A file that takes no moves is written from memory from here on.
    if (err == -1) rd->noDirect = 1;
    else rd->directErr = err;
    return RC_OK;
}
