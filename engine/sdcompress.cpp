// Compressed object data: the marker byte 2, then the LZW stream of the
// object's data stream, coded buffer by buffer into data verbs. Unless
// compression is forced the send gives up with RC_COMPRESS_GREW: before any
// verb went out when the first buffer grew (its verbs wait until it is
// coded), or at the end when the whole grew.
#include "engine/sdprivate.h"
#include "messages/msgnames.h"

#include "fileaccess/lzw.h"
#include "runtime/int64.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"

namespace {

struct Coder {
    const sdChannel* ch;
    uint32_t  hdr, verbSize, slotSize;
    uint8_t*  slots;          // verb buffers: those of the first read buffer wait here
    uint32_t  cur;            // the slot being filled
    bool      marker;         // the slot being filled is the first verb (marker byte first)
    bool      holding;        // full verbs wait for the first buffer's verdict
    uint64_t  coded;          // coder bytes in full verbs
    uint64_t  wire;           // coder bytes sent

    uint8_t* verb(uint32_t i) const { return slots + size_t(i) * slotSize; }
    uint8_t* area() const { return verb(cur) + hdr + (marker ? 1 : 0); }
    long     areaSize() const { return long(verbSize - (marker ? 1 : 0)); }

    int send(uint32_t i, uint32_t payload)
    {
        int rc = sdSendDataVerb(ch, verb(i), payload);
        if (rc == RC_OK) wire += payload - (i == 0 && !sentAny ? 1 : 0);
        sentAny = true;
        return rc;
    }
    bool sentAny = false;
    // The slot being filled is complete with n coder bytes: it goes out, or
    // waits with its length kept in its header.
    int full(long n)
    {
        uint32_t payload = uint32_t(n) + (marker ? 1 : 0);
        marker = false;
        coded += uint64_t(n);
        if (!holding) return send(cur, payload);
        verbSetHeader(verb(cur), VB_Data, hdr + payload);
        cur++;
        return RC_OK;
    }
    // The first buffer did not grow: the waiting verbs go out in order, and
    // the coder goes on filling the current slot.
    int release()
    {
        holding = false;
        for (uint32_t i = 0; i < cur; i++) {
            int rc = send(i, verbGetLength(verb(i)) - hdr);
            if (rc != RC_OK) return rc;
        }
        return RC_OK;
    }
};

}   // namespace

int CompressedFileSend(const sdChannel* ch, fioStream* stream, sdItem* item, uint32_t verbSize, int compressAlways)
{
    item->bytesSent = item->bytesOnWire = pkFrom64(0);
    const uint32_t readSize = ch->extended ? SD_CMP_READ_SIZE_EXT : SD_CMP_READ_SIZE;
    Coder c{};
    c.ch = ch;
    c.hdr = sdHeaderLength(ch);
    c.verbSize = verbSize;
    c.slotSize = c.hdr + verbSize;
    c.marker = true;
    c.holding = !compressAlways;
    // Verbs of the first buffer that may wait: no more than its coded bytes
    // allow before they exceed the bytes read, and the one being filled.
    const uint32_t slotCount = c.holding ? readSize / (verbSize - 1) + 2 : 1;

    cmObject* cm = cmNewCompression();
    if (!cm) return RC_NO_COMPRESSOR;
    int rc = cmInitCompress(cm, SD_CMP_BITS);
    if (rc == RC_NO_MEMORY) rc = RC_NO_COMPRESSOR;
    auto* readBuf = static_cast<uint8_t*>(rc == RC_OK ? ZQ_MALLOC(readSize) : nullptr);
    c.slots = static_cast<uint8_t*>(rc == RC_OK ? ZQ_MALLOC(size_t(slotCount) * c.slotSize) : nullptr);
    if (rc == RC_OK && (!readBuf || !c.slots)) rc = RC_NO_MEMORY;
    if (rc == RC_OK) c.verb(0)[c.hdr] = SD_MARK_COMPRESSED;

    uint64_t readTotal = 0;
    bool firstBuffer = true, grewEarly = false;
    while (rc == RC_OK) {
        uint32_t got = 0;
        rc = fioRead(stream, readBuf, readSize, &got);
        if (rc == RC_NO_MORE_DATA) {
            rc = RC_OK;
            break;
        }
        if (rc != RC_OK) {
            trNlsTracePoint(__FILE_NAME__, __LINE__, TR_GENERAL, MSG_READING_FAILED_RC, fmGetFullName(item->spec), rc);
            break;
        }
        readTotal += got;
        rc = sdReport(ch, SD_RATE_READ, got, 0, SD_LAST_READ);
        if (rc != RC_CONTINUE) {
            trNlsTracePoint(__FILE_NAME__, __LINE__, TR_GENERAL, MSG_STATUS_CALLBACK_ANSWERED_OBJECT, ch->who, rc);
            break;
        }
        rc = RC_OK;
        long partial = 0;
        while (rc == RC_OK) {
            long n = 0;
            int status = 0;
            rc = cmCompressData(cm, readBuf, got, c.area(), c.areaSize(), &n, &status);
            if (rc != RC_OK) break;
            if (status == CM_STATUS_NEED_INPUT) {
                partial = n;
                break;
            }
            rc = c.full(n);
            if (rc == RC_OK && c.holding && (c.coded > readTotal || c.cur + 1 >= slotCount)) grewEarly = true;
            if (grewEarly) break;
        }
        if (rc != RC_OK) break;
        if (firstBuffer && c.holding) {
            if (grewEarly || c.coded + uint64_t(partial) > readTotal) {
                trNlsTracePoint(__FILE_NAME__, __LINE__, TR_COMPRESS, MSG_GREW_FIRST_BUFFER_BYTES, fmGetFullName(item->spec),
                                (unsigned long long)(c.coded + uint64_t(partial)), (unsigned long long)readTotal);
                rc = RC_COMPRESS_GREW;
                readTotal = 0;
                break;
            }
            rc = c.release();
        }
        firstBuffer = false;
    }
    // The coder's last codes.
    while (rc == RC_OK && readTotal > 0) {
        long n = 0;
        int status = 0;
        int crc = cmCompressData(cm, nullptr, 0, c.area(), c.areaSize(), &n, &status);
        if (status == CM_STATUS_DONE) break;
        if (crc != RC_OK) rc = crc;
        else rc = c.full(n);
    }
    if (rc == RC_OK || rc == RC_COMPRESS_GREW) {
        item->bytesSent = pkFrom64(readTotal);
        item->bytesOnWire = pkFrom64(c.wire);
    }
    if (rc == RC_OK && !compressAlways && c.coded > readTotal) {
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_COMPRESS, MSG_GREW_BYTES, fmGetFullName(item->spec),
                        (unsigned long long)c.coded, (unsigned long long)readTotal);
        rc = RC_COMPRESS_GREW;
    }
    cmDeleteCompression(cm);
    ZQ_FREE(readBuf);
    ZQ_FREE(c.slots);
    return rc;
}
