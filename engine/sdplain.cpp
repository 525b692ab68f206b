// Plain object data: the marker byte 0, then the object's data stream in
// data verbs read straight behind their header, or, where the stream is a
// plain file's own bytes and the session can, moved from the file to the
// connection without passing through memory.
#include "engine/sdprivate.h"

#include "runtime/int64.h"
#include "runtime/memheap.h"
#include "messages/msgnames.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/verbframe.h"

namespace {

// The next verb's stream bytes staged from the file: RC_OK with *got (0
// when they are to be read instead), or the session's failure.
int stage(const sdChannel* ch, fioStream* stream, uint32_t room, uint32_t* got)
{
    *got = 0;
    uint32_t take = 0;
    int fd = fioDirectFd(stream, room, &take);
    if (fd < 0) return RC_OK;
    int rc = sessStageFile(ch->sess, fd, take, got);
    if (rc == RC_COMM_METHOD_UNSUPPORTED) return RC_OK;
    if (rc == RC_OK) fioDirectTaken(stream, *got);
    else trNlsTracePoint(__FILE_NAME__, __LINE__, Trace[TR_FILEOPS] ? TR_FILEOPS : TR_GENERAL, MSG_READING_OBJECT_FAILED_RETURN, rc);
    return rc;
}

}   // namespace

int UncompressedFileSend(const sdChannel* ch, fioStream* stream, sdItem* item, uint32_t verbSize)
{
    item->bytesSent = item->bytesOnWire = pkFrom64(0);
    const uint32_t hdr = sdHeaderLength(ch);
    auto* verb = static_cast<uint8_t*>(ZQ_MALLOC(hdr + verbSize));
    if (!verb) return RC_NO_MEMORY;
    uint8_t* data = verb + hdr;
    data[0] = SD_MARK_PLAIN;
    uint32_t lead = 1;   // bytes ahead of the stream's in this verb
    uint64_t sent = 0;
    int rc = RC_OK;
    for (;;) {
        uint32_t got = 0;
        rc = stage(ch, stream, verbSize - lead, &got);
        if (rc != RC_OK) break;
        if (got) {
            rc = sdSendStagedVerb(ch, verb, lead, got);
        } else {
            rc = fioRead(stream, data + lead, verbSize - lead, &got);
            if (rc != RC_OK || got == 0) break;
            rc = sdSendDataVerb(ch, verb, lead + got);
        }
        if (rc != RC_OK) break;
        sent += got;
        lead = 0;
    }
    if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    item->bytesSent = item->bytesOnWire = pkFrom64(sent);
    ZQ_FREE(verb);
    return rc;
}
