// The wire side of an object sent through the interface: its announcement
// with the attribute block, then its data stream (the marker byte, then
// the stream header and the caller's bytes, unchanged or LZW-coded) in
// data verbs, with the transaction's confirms in between.
#include "api/apianchor.h"
#include "api/apibind.h"
#include "api/apisend.h"
#include "engine/confirm.h"
#include "engine/sdprivate.h"
#include "fileaccess/lzw.h"
#include "filedesc/filespec.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/session.h"
#include "session/verbframe.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t STREAM_HEADER[API_STREAM_HEADER_LEN] = {2, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t MARK_PLAIN = 0, MARK_COMPRESSED = 2;

struct Road {
    ApiSessionState* state;
    ApiSendInfo*     send;
    sdChannel        ch;
    uint32_t         header;   // verb header length
    uint32_t         room;     // data bytes of a verb
};

Road roadOf(ApiAnchor* anchor, const char* who)
{
    ApiSessionState* state = anchor->state;
    Sess_o* s = state->session;
    Road r{};
    r.state = state;
    r.send = state->send;
    r.ch.sess = s;
    r.ch.cs = state->txn ? state->txn->confirm : nullptr;
    r.ch.extended = s->sessGetBool(s, SI_LARGE_BUFFERS) ? 1 : 0;
    r.ch.who = who;
    r.header = sdHeaderLength(&r.ch);
    r.room = r.ch.extended ? API_DATA_ROOM_EXT : API_DATA_ROOM;
    // Never more than the session's verb buffer holds.
    uint32_t capacity = sessGetBufferSize(s);
    if (capacity < r.header + r.room) r.room = capacity - r.header;
    return r;
}

// The caller's bytes straight into the session's verb buffer, the marker
// and the stream header in front of the first ones.
int uncompressedObjSend(Road& r, const uint8_t* data, uint32_t length, uint32_t* taken)
{
    *taken = 0;
    if (!length) return RC_OK;
    ApiSendInfo* si = r.send;
    uint8_t* verb = r.ch.sess->sessGetBufferP(r.ch.sess);
    while (*taken < length) {
        uint8_t* area = verb + r.header;
        uint32_t used = 0;
        if (si->pendingMarker) area[used++] = MARK_PLAIN;
        if (!si->headerSent) {
            std::memcpy(area + used, STREAM_HEADER, sizeof STREAM_HEADER);
            used += sizeof STREAM_HEADER;
            si->rawCount += sizeof STREAM_HEADER;
            si->headerSent = true;
        }
        uint32_t n = std::min(length - *taken, r.room - used);
        std::memcpy(area + used, data + *taken, n);
        used += n;
        si->pendingMarker = 0;
        si->rawCount += n;
        *taken += n;
        TRACE(TR_API_DETAIL, "UncompressedObjSend: Sending a %u byte DataVerb.\n", unsigned(r.header + used));
        int rc = sdSendDataVerb(&r.ch, verb, used);
        if (rc != RC_OK) {
            TRACE(TR_API, "UncompressedObjSend: send rc = %d\n", rc);
            return rc;
        }
    }
    return RC_OK;
}

// One full output area of the coder: the grew checks, the marker in front
// of the first, then out as a data verb.
int sendCoded(Road& r, long produced, int compressAlways)
{
    ApiSendInfo* si = r.send;
    if (produced <= 0) return RC_OK;
    uint32_t payload = uint32_t(produced);
    if (si->pendingMarker) {
        if (si->rawCount < uint64_t(produced)) {
            TRACE(TR_API, "File grew while compressing BEFORE first buffer sent to server.\n");
            if (!compressAlways) {
                TRACE(TR_API, "COMPRESSALways=NO: return error code\n");
                return RC_COMPRESS_GREW;
            }
            TRACE(TR_API, "COMPRESSALways=YES: Continuing compressed file send\n");
        }
        si->outVerb[r.header] = MARK_COMPRESSED;
        si->pendingMarker = 0;
        payload += 1;
    }
    si->compCount += payload;
    if (si->compCount > si->rawCount) {
        if (!compressAlways) {
            TRACE(TR_API, "File grew while compressing AFTER data has been sent to server.\n");
            TRACE(TR_API, "COMPRESSALways=NO: return error code\n");
            return RC_COMPRESS_GREW;
        }
        if (!si->grewNoted) {
            TRACE(TR_API, "File grew while compressing AFTER data has been sent to server.\n");
            TRACE(TR_API, "COMPRESSALways=YES: Continuing file send\n");
            si->grewNoted = true;
        }
    }
    TRACE(TR_API_DETAIL, "CompressedObjSend: Sending a %u byte DataVerb.\n", unsigned(r.header + payload));
    int rc = sdSendDataVerb(&r.ch, si->outVerb, payload);
    if (rc != RC_OK) TRACE(TR_API, "CompressedObjSend: send rc = %d\n", rc);
    return rc;
}

// Codes input (null and 0 at the end of the object) until the coder wants
// more or is done; each full output area goes out on the way.
int code(Road& r, const uint8_t* input, uint32_t length, int compressAlways)
{
    ApiSendInfo* si = r.send;
    for (;;) {
        uint8_t* area = si->outVerb + r.header + si->pendingMarker;
        long produced = 0;
        int status = 0;
        int rc = cmCompressData(si->cm, input, long(length), area, long(r.room - si->pendingMarker), &produced, &status);
        if (status == CM_STATUS_DONE) return RC_OK;   // the coder's own 121 means the same
        if (rc != RC_OK) return rc;
        if (status == CM_STATUS_NEED_INPUT) return RC_OK;
        rc = sendCoded(r, produced, compressAlways);
        if (rc != RC_OK) return rc;
    }
}

int compressedObjSend(Road& r, const uint8_t* data, uint32_t length, uint32_t* taken)
{
    *taken = 0;
    ApiSendInfo* si = r.send;
    Sess_o* s = r.ch.sess;
    const int compressAlways = s->sessGetOptions(s)->compressal ? 1 : 0;
    if (!si->cm) {
        if (!length) return RC_OK;   // an object without data has no stream
        si->cm = cmNewCompression();
        if (!si->cm) return RC_NO_COMPRESSOR;
        int rc = cmInitCompress(si->cm, CM_LZW_MAX_CMP_BITS);
        if (rc != RC_OK) return rc == RC_NO_MEMORY ? RC_NO_COMPRESSOR : rc;
        si->outVerb = static_cast<uint8_t*>(ZQ_MALLOC(r.header + r.room));
        if (!si->outVerb) return RC_NO_COMPRESSOR;
        std::memset(si->outVerb, 0, r.header + r.room);
    }
    if (!length) return code(r, nullptr, 0, compressAlways);
    if (!si->headerSent) {
        si->rawCount += sizeof STREAM_HEADER;
        si->headerSent = true;
        int rc = code(r, STREAM_HEADER, sizeof STREAM_HEADER, compressAlways);
        if (rc != RC_OK) return rc;
    }
    // The caller's bytes in pieces of one data room, as if read into a
    // staging buffer of that size.
    while (*taken < length) {
        uint32_t n = std::min(length - *taken, r.room);
        si->rawCount += n;
        int rc = code(r, data + *taken, n, compressAlways);
        if (rc != RC_OK) return rc;
        *taken += n;
    }
    return RC_OK;
}

// The estimate the insert verb announces: the most stream bytes the object
// can take, so that the server never finds more data than announced. The
// attribute block keeps the caller's size.
zqvUint64 wireEstimate(const TBTxn& tb)
{
    uint64_t size = (uint64_t(tb.attr.sizeEst.hi) << 32) | tb.attr.sizeEst.lo;
    if (size) {
        uint64_t stream = size + API_STREAM_HEADER_LEN;
        // Coded, every input byte costs at most one 12-bit code; then the
        // coder's header, its last group and the marker.
        size = tb.compress == API_COMPRESS ? stream + stream / 2 + 3 + CM_LZW_MAX_CMP_BITS + 1 : stream + 1;
    }
    return {uint32_t(size >> 32), uint32_t(size)};
}

} // namespace

int apiSendData(ApiAnchor* anchor, const uint8_t* data, uint32_t length, uint32_t* taken)
{
    *taken = 0;
    if (!anchor->state->send) return RC_INTERNAL_ERROR;
    Road r = roadOf(anchor, anchor->state->send->tb.compress == API_COMPRESS ? "CompressedObjSend" : "UncompressedObjSend");
    if (r.send->tb.compress == API_COMPRESS) return compressedObjSend(r, data, length, taken);
    return uncompressedObjSend(r, data, length, taken);
}

int apiSendObj(ApiAnchor* anchor, DataBlk* dataBlk)
{
    ApiSessionState* state = anchor->state;
    ApiSendInfo* si = state->send;
    TBTxn& tb = si->tb;
    const ApiBindRecord* bind = state->binding;
    Sess_o* s = state->session;
    const uint16_t infoLen = tb.attr.objInfoLen;
    si->attrBlock = static_cast<uint8_t*>(ZQ_MALLOC(20u + infoLen));
    if (!si->attrBlock) return RC_NO_MEMORY;
    ApiAttribToNet(si->attrBlock, infoLen, tb.attr.sizeEst.hi, tb.attr.sizeEst.lo, &si->attrLen);
    if (infoLen) std::memcpy(si->attrBlock + si->attrLen, tb.attr.objInfo, infoLen);
    si->attrLen = uint16_t(si->attrLen + infoLen);

    const bool directory = tb.type == API_KIND_BACKUP_DIR || tb.type == API_KIND_ARCHIVE_DIR;
    const uint8_t objType = directory ? ZQV_OBJ_DIRECTORY : ZQV_OBJ_FILE;
    if (directory) TRACE(TR_API, "zqvSendObj: Sending Directory '%s%s%s'\n", tb.spec->fs, tb.spec->hl, tb.spec->ll);
    const zqvUint64 estimate = wireEstimate(tb);
    int rc;
    if (tb.type == API_KIND_ARCHIVE_FILE || tb.type == API_KIND_ARCHIVE_DIR)
        rc = cuArchIns(s, tb.spec, objType, bind->mcNumber, bind->cgNumber, tb.attr.owner, tb.descr ? tb.descr : "",
                       si->attrBlock, si->attrLen, estimate.hi, estimate.lo, uint8_t(tb.mountWait));
    else
        rc = cuBackIns(s, tb.spec, objType, bind->mcNumber, bind->cgNumber, tb.attr.owner, si->attrBlock, si->attrLen,
                       estimate.hi, estimate.lo, uint8_t(tb.mountWait));
    if (rc != RC_OK) return rc;
    tb.taken = 0;
    if ((tb.attr.sizeEst.hi == 0 && tb.attr.sizeEst.lo == 0) || !dataBlk || !dataBlk->bufferLen) return RC_OK;
    return apiSendData(anchor, reinterpret_cast<const uint8_t*>(dataBlk->bufferPtr), dataBlk->bufferLen, &tb.taken);
}

void apiFreeSend(ApiSessionState* state)
{
    ApiSendInfo* si = state->send;
    if (!si) return;
    if (si->cm) cmDeleteCompression(si->cm);
    if (si->outVerb) ZQ_FREE(si->outVerb);
    if (si->attrBlock) ZQ_FREE(si->attrBlock);
    if (si->tb.spec) fmDeleteFileSpec(si->tb.spec);
    if (si->tb.descr) ZQ_FREE(si->tb.descr);
    ZQ_FREE(si);
    state->send = nullptr;
}
