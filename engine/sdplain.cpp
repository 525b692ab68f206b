// Plain object data: the marker byte 0, then the object's data stream in
// data verbs read straight behind their header.
#include "engine/sdprivate.h"

#include "runtime/int64.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

int UncompressedFileSend(const sdChannel* ch, fioStream* stream, sdItem* item, uint32_t verbSize)
{
    item->bytesSent = item->bytesOnWire = pkFrom64(0);
    const uint32_t hdr = sdHeaderLength(ch);
    auto* verb = static_cast<uint8_t*>(ZQ_MALLOC(hdr + verbSize));
    if (!verb) return RC_NO_MEMORY;
    uint8_t* data = verb + hdr;
    data[0] = SD_MARK_PLAIN;
    uint64_t sent = 0;
    uint32_t got = 0;
    int rc = fioRead(stream, data + 1, verbSize - 1, &got);
    uint32_t length = got + 1;
    while (rc == RC_OK && got > 0) {
        rc = sdSendDataVerb(ch, verb, length);
        if (rc != RC_OK) break;
        sent += got;
        rc = fioRead(stream, data, verbSize, &got);
        length = got;
    }
    if (rc == RC_NO_MORE_DATA) rc = RC_OK;
    item->bytesSent = item->bytesOnWire = pkFrom64(sent);
    ZQ_FREE(verb);
    return rc;
}
