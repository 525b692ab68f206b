// zqvBeginGetData, zqvGetObj, zqvGetData, zqvEndGetObj and zqvEndGetData:
// the retrieval of stored objects by id, the search for each object in the
// server's stream, and the reader that strips the marker and the stream
// header, expands compressed data and fills the caller's buffers.
#include "api/apianchor.h"
#include "api/apiframe.h"
#include "api/apiget.h"
#include "api/apisend.h"
#include "api/apistate.h"
#include "api/include/zqvapi.h"
#include "fileaccess/lzw.h"
#include "messages/msgnames.h"
#include "runtime/bigendian.h"
#include "runtime/instrument.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/curestream.h"
#include "session/curestverbs.h"
#include "session/cutxn.h"
#include "session/session.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t STREAM_TYPE = 2;
constexpr uint8_t VOTE_ABORT = 2;
constexpr uint8_t REASON_OBJECT_NO_DATA = 5;   // ends an object or a stream without a failure
constexpr int REASON_MOUNT_WAIT = 9;
// As the keep value of an entry this is a mark and not a count: the object is handed over to its
// end.
constexpr uint64_t WHOLE = UINT64_MAX;
// A caller's offset counts the object's own bytes. A request by stored offset has to add this
// prefix.
constexpr uint32_t STREAM_PREFIX = 1 + API_STREAM_HEADER_LEN;   // marker byte and stream header

// Reason 5 becomes 121, the ordinary end of data; other reasons are returned as they are.
int serverEnd(const char* what, uint8_t reason)
{
    TRACE(TR_API, "Server aborted %s. Reason code: %d\n", what, int(reason));
    return reason == REASON_OBJECT_NO_DATA ? int(RC_NO_MORE_DATA) : int(reason);
}

// The server's EndTxn: its vote and reason. 0, or 136 for a short verb.
int endTxnOf(const uint8_t* verb, uint8_t* vote, uint8_t* reason)
{
    // Vote and reason are bytes 4 and 5, so the verb has to be at least 6 long.
    if (verbGetLength(verb) < 6) return RC_INVALID_VERB;
    *vote = verb[4];
    *reason = verb[5];
    return RC_OK;
}

// A failed answer is logged and not returned, so the loops that call this go on to their next
// receive.
void answerConfirm(Sess_o* s)
{
    int rc = cuConfirmResp(s, CONFIRM_YES);
    if (rc != RC_OK) TRNLSLOG(TR_API, MSG_RECEIVING_ANSWERING_VERB_FAILED, rc);
}

// Clears the pointers and lengths as well, so it can be called again without harm, and the next
// startExpansion finds outRoom at 0 and allocates anew.
void freeExpansion(ApiGetInfo* g)
{
    if (g->cm) cmDeleteExpansion(g->cm);
    g->cm = nullptr;
    ZQ_FREE(g->out);
    g->out = nullptr;
    g->outRoom = g->outLen = g->outPos = 0;
}

// Drains the stream after a failure that leaves the server sending.
int drain(Sess_o* s, ApiGetInfo* g, int rc)
{
    // The flag is cleared before the flush, so that a later search ends at once and zqvEndGetData
    // does not flush a second time. The caller's failure is returned unless the flush fails
    // itself.
    if (!g->txnActive) return rc;
    g->txnActive = false;
    int flushed = cuFlushServerStream(s);
    return flushed != RC_OK ? flushed : rc;
}

// Stream bytes into the caller's buffer (the stream type, the block
// headers, then the bytes of the part). *used: bytes taken; 2200 when the
// buffer filled before the piece was used up.
int apiWrite(ApiGetInfo* g, const uint8_t* p, uint32_t n, DataBlk* blk, uint32_t* used)
{
    // Counts the bytes of this piece that are dealt with. The place in the stream is kept in g,
    // because a header or a block can begin in one piece and end in another.
    uint32_t at = 0;
    while (at < n) {
        uint64_t take = n - at;
        // Raw data was asked for by offset and has neither type byte nor block headers, so it goes
        // straight to the copy.
        if (!g->raw) {
            if (!g->typeSeen) {
                if (p[at] != STREAM_TYPE) {
                    TRACE(TR_API, "ApiWrite: unknown structured data type (%d)\n", int(p[at]));
                    *used = at;
                    return RC_UNKNOWN_STREAM_VERSION;
                }
                g->typeSeen = true;
                ++at;
                continue;
            }
            // Collected byte by byte, because a verb may end in the middle of a header. Bytes 1 to
            // 8 are the block's length with the high word first: 0 0 0 0 0 0 1 44 announces 300
            // bytes.
            if (g->headerLen < sizeof g->header) {
                g->header[g->headerLen++] = p[at++];
                if (g->headerLen == sizeof g->header)
                    g->blockLeft = uint64_t(GetFour(g->header + 1)) << 32 | GetFour(g->header + 5);
                continue;
            }
            // The block is used up or was empty, so the next byte begins a new header. Nothing is
            // consumed in this round.
            if (g->blockLeft == 0) {
                g->headerLen = 0;
                continue;
            }
            // A step must not cross the end of the block, as the bytes behind it are a header and
            // not data.
            take = std::min(take, g->blockLeft);
        }
        uint64_t step;
        // Bytes outside the part need no room in the buffer. With a block of 20 bytes in one
        // piece, skip 10 and keep 5, the first 10 are passed over, 5 are copied, and the last 5
        // are passed over as well.
        if (g->skip) {
            step = std::min(take, g->skip);
            g->skip -= step;
        } else if (g->keep == 0) {
            step = take;   // past the part: passed over
        } else {
            uint32_t room = blk->bufferLen - blk->numBytes;
            // Only bytes that are to be copied need room. The caller learns from *used where to go
            // on with the next buffer.
            if (room == 0) {
                *used = at;
                return RC_MORE_DATA;
            }
            step = std::min<uint64_t>({take, room, g->keep});
            std::memcpy(blk->bufferPtr + blk->numBytes, p + at, size_t(step));
            blk->numBytes += uint32_t(step);
            // WHOLE has to stay unchanged, since it is compared as a mark.
            if (g->keep != WHOLE) g->keep -= step;
        }
        at += uint32_t(step);
        // Passed-over bytes belong to the block too. Without counting them, the next header would
        // be looked for in the wrong place.
        if (!g->raw) g->blockLeft -= step;
    }
    *used = n;
    return RC_OK;
}

// One step of the expander over input (null: the end of the data).
int expandStep(ApiGetInfo* g, const uint8_t* input, uint32_t length)
{
    long produced = 0;
    int status = 0;
    int rc = cmExpandData(g->cm, input, long(length), g->out, long(g->outRoom), &produced, &status);
    // The end of the compressed data is not yet the end of the object, so 121 is turned into a
    // flag. Returned as it is, it would make readData stop before the object's closing verb was
    // received.
    if (rc == RC_NO_MORE_DATA) {
        g->expDone = true;
        g->expStatus = CM_STATUS_DONE;
        return RC_OK;
    }
    if (rc != RC_OK) return rc;
    g->expStatus = status;
    // Output is made known to readData only with this status. With another one outLen and outPos
    // stay as they are, and readData goes on to further input.
    if (status == CM_STATUS_OUTPUT_FULL) {
        g->outLen = uint32_t(produced);
        g->outPos = 0;
        if (produced) g->expanded = true;
    }
    return RC_OK;
}

// The first data of a compressed object: the expander and its output.
int startExpansion(Sess_o* s, ApiGetInfo* g)
{
    TRACE(TR_API, "Expanding file while restoring\n");
    // An expander left from an earlier object is used again; cmInitExpand below prepares it for
    // the new one.
    if (!g->cm) g->cm = cmNewExpansion();
    if (!g->cm) return drain(s, g, RC_NO_MEMORY);
    const uint32_t room = s->sessGetBool(s, SI_LARGE_BUFFERS) ? API_DATA_ROOM_EXT : API_DATA_ROOM;
    // The output buffer is kept as well, unless the session now calls for the other size. If the
    // allocation fails, outRoom becomes 0 and does not promise room that is not there.
    if (g->outRoom != room) {
        ZQ_FREE(g->out);
        g->out = static_cast<uint8_t*>(ZQ_CALLOC(room, 1));
        g->outRoom = g->out ? room : 0;
    }
    if (!g->out) {
        freeExpansion(g);
        return drain(s, g, RC_NO_MEMORY);
    }
    int rc = cmInitExpand(g->cm, CM_LZW_MAX_EXP_BITS);
    if (rc != RC_OK) {
        freeExpansion(g);
        return drain(s, g, rc);
    }
    g->expStatus = 0;
    g->expDone = false;
    g->expanded = false;
    return RC_OK;
}

// The data of a data verb after the marker.
int takeData(Sess_o* s, ApiGetInfo* g, const uint8_t* data, uint32_t n)
{
    // Plain data is not copied: pend points into the session's receive buffer. The bytes have to
    // be used up before the next sessRecvVerb writes there, which the order of steps in readData
    // ensures.
    if (!g->compressed) {
        g->pend = data;
        g->pendLen = n;
        return RC_OK;
    }
    int rc = expandStep(g, data, n);
    // The marker can be overruled only while no expanded byte has been produced, because the
    // application may already hold such bytes. The piece is then handed on as it came, and with
    // compressed at 0 later verbs take the plain path.
    if (rc == RC_NOT_COMPRESSED && !g->expanded) {
        TRACE(TR_API, "Assumed compressed file not compressed\nRestoring file data without expanding\n");
        freeExpansion(g);
        g->compressed = 0;
        g->pend = data;
        g->pendLen = n;
        return RC_OK;
    }
    // The object cannot be expanded at all, but the server is still sending, so the stream is
    // drained.
    if (rc == RC_COMPRESS_TOO_WIDE) {
        TRACE(TR_API, "File was compressed with more LZW bits than this\nexpander could handle.\n");
        freeExpansion(g);
        return drain(s, g, rc);
    }
    return rc;   // a corrupt stream is not passed on as data
}

// Receives and handles one verb of the object being read.
int receiveOne(Sess_o* s, ApiGetInfo* g)
{
    uint8_t* buf = s->sessGetBufferP(s);
    int rc = s->sessRecvVerb(s, buf);
    if (rc != RC_OK) {
        TRACE(TR_API, "sessRecvVerb received rc = %d\n", rc);
        return rc;
    }
    const uint32_t code = verbGetCode(buf), length = verbGetLength(buf), head = verbHeaderLength(buf);
    switch (code) {
    case VB_Data:
    case VB_ExtendedData: {
        const uint8_t* data = buf + head;
        uint32_t n = length - head;
        // Only the first data verb of an object starts with the marker, where 0 means plain. The
        // flag has to fall here, or each later verb would lose its first byte.
        if (g->firstData) {
            if (n == 0) return RC_INVALID_VERB;   // no marker byte
            g->firstData = false;
            g->compressed = data[0];
            // A verb that held just the marker leaves n at 0. For plain data nothing is then
            // pending, and readData receives the next verb.
            ++data, --n;
            if (g->compressed && (rc = startExpansion(s, g)) != RC_OK) return rc;
        }
        return takeData(s, g, data, n);
    }
    case VB_PartialObjData:
        // A part begins behind the marker and the stream header, because buildList added
        // STREAM_PREFIX to its offset. So no marker is expected and apiWrite strips nothing.
        g->firstData = false;
        g->raw = true;
        g->pend = buf + head;
        g->pendLen = length - head;
        return RC_OK;
    case VB_Confirm:
        answerConfirm(s);
        return RC_OK;
    case VB_EndObjData: {
        zqUint64_t id;
        uint8_t status = 0;
        if ((rc = cuGetEndObjData(buf, &id, &status)) != RC_OK) return rc;
        // The end is only noted. Expanded output may still be waiting, and readData returns endRc
        // after that has been handed over.
        g->ended = true;
        g->endRc = status == 0 ? RC_NO_MORE_DATA : serverEnd("sub-transaction", status);
        return RC_OK;
    }
    case VB_EndTxn: {
        uint8_t vote = 0, reason = 0;
        if ((rc = endTxnOf(buf, &vote, &reason)) != RC_OK) return rc;
        // Nothing follows an EndTxn, so no later step may try to receive or drain.
        g->txnActive = false;
        g->ended = true;
        // The stream ended inside the object: its data is not whole.
        g->endRc = vote == VOTE_ABORT && reason != REASON_OBJECT_NO_DATA ? serverEnd("transaction", reason)
                                                                          : RC_SYSTEM_ERROR;
        if (g->endRc == RC_SYSTEM_ERROR) TRACE(TR_API, "The server's stream ended inside an object\n");
        return RC_OK;
    }
    default:
        TRNLSLOG(TR_API, MSG_UNEXPECTED_VERB_BYTES, unsigned(code), unsigned(length));
        return RC_SYSTEM_ERROR;
    }
}

// Fills the caller's buffer from what is left and from further verbs: 2200
// when it is full, 121 at the end of the object, or the failure.
int readData(Sess_o* s, ApiGetInfo* g, DataBlk* blk)
{
    for (;;) {
        // Tested before the end of the object. If 100 bytes just fill a buffer of 100, this call
        // gives 2200, and the next one gives 121 with 0 bytes.
        if (blk->numBytes >= blk->bufferLen) return RC_MORE_DATA;
        int rc;
        uint32_t used = 0;
        // Each round takes one step from the source nearest to the application: pending input,
        // expanded output, more output of the same input, and only then a new verb. This keeps the
        // bytes in order and the receive buffer untouched while pend points into it.
        if (g->pendLen) {
            rc = apiWrite(g, g->pend, g->pendLen, blk, &used);
            // Also done when apiWrite returns 2200, so that the rest of the piece is there for the
            // next call.
            g->pend += used;
            g->pendLen -= used;
        } else if (g->outPos < g->outLen) {
            rc = apiWrite(g, g->out + g->outPos, g->outLen - g->outPos, blk, &used);
            g->outPos += used;
        } else if (g->cm && g->compressed && g->expStatus == CM_STATUS_OUTPUT_FULL && !g->expDone) {
            rc = expandStep(g, nullptr, 0);   // more output of the same input
        } else if (g->ended) {
            // After the end no verb is received, as the next one could belong to another object.
            // At a normal end the expander is first asked, without input, for what it still holds;
            // after a failure that rest is given up. Further calls get endRc again.
            if (g->cm && g->compressed && !g->expDone && g->endRc == RC_NO_MORE_DATA) rc = expandStep(g, nullptr, 0);
            else return g->endRc;
        } else {
            rc = receiveOne(s, g);
        }
        if (rc != RC_OK) return rc;
    }
}

// Receives up to the wanted object's BeginObjData, passing over others:
// 0 found; 2 when the stream ended without it; a server reason; a failure.
int searchObj(Sess_o* s, ApiGetInfo* g, const zqvUint64& want)
{
    // The stream has ended or was drained, so there is nothing left to receive and the object
    // cannot come any more.
    if (!g->txnActive) return RC_ABORT_NO_MATCH;
    // The search only moves forward. Objects it passes over are gone for this retrieval, so the
    // application has to ask for them in the order in which the server sends them.
    uint8_t* buf = s->sessGetBufferP(s);
    for (;;) {
        int rc = s->sessRecvVerb(s, buf);
        if (rc != RC_OK) {
            TRACE(TR_API, "sessRecvVerb received rc = %d\n", rc);
            return rc;
        }
        const uint32_t code = verbGetCode(buf);
        switch (code) {
        case VB_BeginObjData: {
            zqUint64_t id;
            if ((rc = cuGetBeginObjData(buf, &id)) != RC_OK) return rc;
            if (id.hi == want.hi && id.lo == want.lo) return RC_OK;
            break;
        }
        // Data of objects that are not wanted, or the rest of one that the application left before
        // its end.
        case VB_Data: case VB_ExtendedData: case VB_PartialObjData: case VB_EndObjData:
            break;
        case VB_Confirm:
            answerConfirm(s);
            break;
        case VB_EndTxn: {
            uint8_t vote = 0, reason = 0;
            if ((rc = endTxnOf(buf, &vote, &reason)) != RC_OK) return rc;
            // Later searches end at the test above instead of waiting for another verb.
            g->txnActive = false;
            // An abort for reason 5 or 0 is not reported as a failure of the transaction. It ends
            // like a stream that ran out without the object, with 2.
            if (vote == VOTE_ABORT && reason != REASON_OBJECT_NO_DATA && reason != 0)
                return serverEnd("transaction", reason);
            TRACE(TR_API, "zqvGetObj: object %u %u is not in the server's stream\n", want.hi, want.lo);
            return RC_ABORT_NO_MATCH;
        }
        default:
            TRNLSLOG(TR_API, MSG_UNEXPECTED_VERB_BYTES, unsigned(code), unsigned(verbGetLength(buf)));
            return RC_SYSTEM_ERROR;
        }
    }
}

void startObject(ApiGetInfo* g, const zqvUint64& id)
{
    // The read state starts afresh, but cm, out and outRoom are left alone so that the next
    // compressed object can use them again.
    g->firstData = true;
    g->compressed = 0;
    g->raw = g->ended = false;
    g->endRc = 0;
    g->pend = nullptr;
    g->pendLen = 0;
    g->typeSeen = false;
    g->headerLen = 0;
    g->blockLeft = 0;
    g->outLen = g->outPos = 0;
    g->expStatus = 0;
    g->expDone = g->expanded = false;
    g->skip = 0;
    g->keep = WHOLE;
    // The first entry with this id decides. An id that is not in the list keeps the values above
    // and is handed over whole.
    for (uint32_t i = 0; i < g->count; ++i)
        if (g->list[i].id.hi == id.hi && g->list[i].id.lo == id.lo) {
            g->skip = g->list[i].skip;
            g->keep = g->list[i].keep;
            break;
        }
}

// The marker byte of each listed object whose part is asked for, by a
// retrieval of its first stored byte in a transaction of its own; an
// object without data counts as plain. compressed: count flags.
int probeMarkers(Sess_o* s, const CuObjPart* parts, uint16_t count, uint8_t repository, bool* compressed)
{
    // The answer is read through to its EndTxn, so that the real retrieval can begin a transaction
    // of its own afterwards.
    int rc = cuBeginTxn(s);
    if (rc == RC_OK) rc = cuObjRtrvPartial(s, parts, count, repository, 1);
    if (rc != RC_OK) return rc;
    uint8_t* buf = s->sessGetBufferP(s);
    // The data verb is matched by the id of the last BeginObjData before it.
    zqUint64_t current = {0, 0};
    for (;;) {
        if ((rc = s->sessRecvVerb(s, buf)) != RC_OK) return rc;
        const uint32_t code = verbGetCode(buf), length = verbGetLength(buf), head = verbHeaderLength(buf);
        if (code == VB_EndTxn) return RC_OK;
        if (code == VB_Confirm) answerConfirm(s);
        else if (code == VB_BeginObjData && (rc = cuGetBeginObjData(buf, &current)) != RC_OK) return rc;
        else if (code == VB_PartialObjData && length > head) {
            // The loop does not stop at a match, so an id listed twice gets its flag in both
            // places.
            for (uint16_t i = 0; i < count; ++i)
                if (parts[i].id.hi == current.hi && parts[i].id.lo == current.lo) compressed[i] = buf[head] != 0;
        }
    }
}

// The get list as the caller gave it, checked; a part of a compressed
// object becomes a retrieval of the whole one, cut here.
int buildList(Sess_o* s, const zqvGetList* list, uint8_t repository, ApiGetInfo* g, CuObjPart* parts)
{
    const bool partial = list->version == ZQV_GETLIST_PARTIAL;
    uint16_t probes = 0;
    for (uint32_t i = 0; i < list->numObjId; ++i) {
        const zqvUint64 id = list->objId[i];
        // The entry starts as the whole object, with nothing to skip; parts gets offset and length
        // 0 for the same meaning.
        g->list[i] = {id, 0, WHOLE};
        parts[i] = {{id.hi, id.lo}, 0, 0};
        if (!partial) continue;
        const ApiPartialObjData& p = list->partObj[i];
        uint64_t offset = uint64_t(p.offset.hi) << 32 | p.offset.lo, length = uint64_t(p.length.hi) << 32 | p.length.lo;
        // Offset 0 with length 0 asks for the whole object, so it needs no probe even in a partial
        // list.
        if (offset == 0 && length == 0) continue;
        g->list[i] = {id, offset, length};
        ++probes;
    }
    if (!probes) return RC_OK;
    // Only the parts of plain objects can be asked of the server by offset.
    auto* probe = static_cast<CuObjPart*>(ZQ_MALLOC(sizeof(CuObjPart) * probes));
    // Cleared to false, the value that an object without data keeps.
    auto* compressed = static_cast<bool*>(ZQ_CALLOC(probes, sizeof(bool)));
    int rc = probe && compressed ? RC_OK : RC_NO_MEMORY;
    // n counts the probed entries in list order. The loop after the probe has to select entries by
    // the same test, so that compressed[n] belongs to the same object.
    uint16_t n = 0;
    for (uint32_t i = 0; rc == RC_OK && i < list->numObjId; ++i)
        if (g->list[i].skip || g->list[i].keep != WHOLE) probe[n++] = {parts[i].id, 0, 1};
    if (rc == RC_OK) rc = probeMarkers(s, probe, probes, repository, compressed);
    n = 0;
    for (uint32_t i = 0; rc == RC_OK && i < list->numObjId; ++i) {
        ApiGetEntry& e = g->list[i];
        if (!e.skip && e.keep == WHOLE) continue;
        // Take offset 1000 and length 500. For a plain object the server is asked for 500 bytes
        // from 1000 + STREAM_PREFIX, and nothing is left to cut. A compressed one is fetched
        // whole, and apiWrite later skips 1000 expanded bytes and keeps 500.
        if (!compressed[n++]) {
            parts[i].offset = e.skip + STREAM_PREFIX;
            parts[i].length = e.keep;
            e.skip = 0;
            e.keep = WHOLE;
        }
    }
    // Reached after a failure too, because the loops above stop on rc instead of returning.
    ZQ_FREE(probe);
    ZQ_FREE(compressed);
    return rc;
}

} // namespace

// Does nothing when there is no retrieval, and clears state->get, so a second call finds nothing
// to free.
int apiFreeGet(ApiSessionState* state)
{
    if (ApiGetInfo* g = state->get) {
        freeExpansion(g);
        ZQ_FREE(g->list);
        ZQ_FREE(g);
        state->get = nullptr;
    }
    return RC_OK;
}

extern "C" int16_t zqvBeginGetData(zqvHandle handle, int mountWait, int getType, const zqvGetList* list)
{
    const char* call = "zqvBeginGetData";
    int rc = apiTraceEntry("zqvBeginGetData ENTRY: zqvHandle=%d getType=%d mountWait: %d NumOfObjects=%d\n",
                           int(handle), getType, mountWait, list ? int(list->numObjId) : 0);
    if (rc != RC_OK) return apiExit(call, rc);
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(7);
    ApiAnchor* anchor = nullptr;
    // A bad handle is reported before a list that is too long. Such a list is in turn refused
    // before apiEnterSignedOn, so it does not reach the state check.
    if ((rc = anFindAnchor(handle, &anchor)) != RC_OK) return apiExit(call, rc);
    if (list && list->version == ZQV_GETLIST_PARTIAL && list->numObjId > ZQV_GET_MAX_PARTIAL) {
        TRACE(TR_API, "zqvBeginGetData: zqvGetListPORVer numObjId (%u) exceeds the max (%d).\n",
              unsigned(list->numObjId), ZQV_GET_MAX_PARTIAL);
        return apiExit(call, RC_NUM_OBJID_EXCEEDED);
    }
    // The count is narrowed to uint16_t further down, so this limit has to stay within 65535.
    if (list && list->numObjId > ZQV_GET_MAX_IDS) {
        TRACE(TR_API, "zqvBeginGetData: numObjId (%u) exceeds the max (%d).\n", unsigned(list->numObjId),
              ZQV_GET_MAX_IDS);
        return apiExit(call, RC_NUM_OBJID_EXCEEDED);
    }
    Sess_o* s = nullptr;
    if ((rc = apiEnterSignedOn(handle, EV_BEGIN_GET_DATA, &anchor, &s)) != RC_OK) return apiExit(call, rc);
    if (!list) return apiExit(call, RC_NULL_POINTER);
    if (list->version < 1 || list->version > ZQV_GETLIST_PARTIAL) return apiExit(call, RC_BAD_RECORD_VERSION);
    if (!list->objId || list->numObjId == 0) return apiExit(call, RC_API_NO_OBJECT_IDS);
    const bool partial = list->version == ZQV_GETLIST_PARTIAL;
    if (partial && !list->partObj) return apiExit(call, RC_NULL_POINTER);
    // Asked before anything is allocated or sent, since a partial list needs a server that has
    // this function.
    if (partial && !s->sessTestFuncMap(s, SERVER_FUNC_PARTIAL_RETRIEVE)) {
        TRNLSLOG(TR_API, MSG_SENDING_RETRIEVAL_OBJECTS_SERVER, RC_NO_PARTIAL_RETRIEVE);
        return apiExit(call, RC_NO_PARTIAL_RETRIEVE);
    }
    ApiSessionState* state = anchor->state;
    // Drops a retrieval left from an earlier begin. If this call fails further down, state->get is
    // then null and does not point to the old list.
    apiFreeGet(state);
    auto* g = static_cast<ApiGetInfo*>(ZQ_CALLOC(1, sizeof(ApiGetInfo)));
    auto* parts = static_cast<CuObjPart*>(ZQ_MALLOC(sizeof(CuObjPart) * list->numObjId));
    if (g) g->list = static_cast<ApiGetEntry*>(ZQ_MALLOC(sizeof(ApiGetEntry) * list->numObjId));
    if (!g || !g->list || !parts) {
        if (g) ZQ_FREE(g->list);
        ZQ_FREE(g);
        ZQ_FREE(parts);
        return apiExit(call, RC_NO_MEMORY);
    }
    g->count = list->numObjId;
    // Every type other than backup is taken as archive.
    const uint8_t repository = getType == ZQV_GET_BACKUP ? REPOS_BACKUP : REPOS_ARCHIVE;
    const uint8_t flag = mountWait ? 2 : 1;
    // May run a transaction of its own to read the markers, so it has to be done before
    // cuBeginTxn.
    rc = buildList(s, list, repository, g, parts);
    if (rc == RC_OK) {
        rc = cuBeginTxn(s);
        if (rc != RC_OK) TRACE(TR_API, "zqvBeginRestore: BeginTxn received rc = %d\n", rc);
    }
    if (rc == RC_OK) {
        if (partial) {
            rc = cuObjRtrvPartial(s, parts, uint16_t(list->numObjId), repository, flag);
        } else {
            zqUint64_t* ids = reinterpret_cast<zqUint64_t*>(parts);   // room enough: one id per part
            for (uint32_t i = 0; i < list->numObjId; ++i) ids[i] = {list->objId[i].hi, list->objId[i].lo};
            rc = cuObjRtrv(s, ids, uint16_t(list->numObjId), repository, flag);
        }
        if (rc != RC_OK) TRACE(TR_API, "zqvBeginGetData: ApiObjRtrv received rc = %d\n", rc);
    }
    ZQ_FREE(parts);
    if (rc != RC_OK) {
        ZQ_FREE(g->list);
        ZQ_FREE(g);
        return apiExit(call, rc);
    }
    // Set only after the request has gone out: from now on the server is sending, and whoever
    // stops early has to flush.
    g->txnActive = true;
    g->mountWait = mountWait != 0;
    // From here the session state owns g and its list, and apiFreeGet releases them. The failure
    // paths above free them directly.
    state->get = g;
    return apiExit(call, anFinishStateMachine(anchor));
}

extern "C" int16_t zqvGetObj(zqvHandle handle, const zqvUint64* objId, DataBlk* dataBlk)
{
    const char* call = "zqvGetObj";
    int rc = apiTraceEntry("zqvGetObj ENTRY: zqvHandle=%d objId:%u %u dataBlkPtr: %p\n", int(handle),
                           objId ? objId->hi : 0, objId ? objId->lo : 0, static_cast<void*>(dataBlk));
    if (rc != RC_OK) return apiExit(call, rc);
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(9);
    ApiAnchor* anchor = nullptr;
    if ((rc = apiEnter(handle, EV_GET_OBJ, &anchor)) != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    ApiGetInfo* g = state->get;
    Sess_o* s = state->session;
    if (!objId) return apiExit(call, RC_NULL_POINTER);
    if (!g || !s) return apiExit(call, RC_API_NO_SESSION);
    if (dataBlk && dataBlk->version != ZQV_DATABLK_VERSION) return apiExit(call, RC_BAD_RECORD_VERSION);
    do rc = searchObj(s, g, *objId);
    while (rc == REASON_MOUNT_WAIT && g->mountWait && g->txnActive);
    if (rc != RC_OK) return apiExit(call, rc);
    // Done only once the object's BeginObjData has been received, so the next verb is the first
    // one of its content.
    startObject(g, *objId);
    // Without a block, or with one that has no buffer, the object is only found, and 2200 tells
    // the application to fetch its data with zqvGetData.
    rc = RC_MORE_DATA;
    if (dataBlk) {
        dataBlk->numBytes = 0;
        if (dataBlk->bufferLen && dataBlk->bufferPtr) rc = readData(s, g, dataBlk);
        TRACE(TR_API, "zqvGetObj: DataBlk.numBytes = %u.\n", unsigned(dataBlk->numBytes));
    }
    // 2200 and 121 are both good results, and the event is finished for them. Other codes return
    // at once.
    if (rc != RC_MORE_DATA && rc != RC_NO_MORE_DATA) return apiExit(call, rc);
    int done = anFinishStateMachine(anchor);
    return apiExit(call, done != RC_OK ? done : rc);
}

extern "C" int16_t zqvGetData(zqvHandle handle, DataBlk* dataBlk)
{
    const char* call = "zqvGetData";
    int rc = apiTraceEntry("zqvGetData ENTRY: zqvHandle=%d dataBlkPtr: %p\n", int(handle), static_cast<void*>(dataBlk));
    if (rc != RC_OK) return apiExit(call, rc);
    if (!dataBlk) return apiExit(call, RC_API_NULL_DATABLK);
    if (dataBlk->version != ZQV_DATABLK_VERSION) return apiExit(call, RC_BAD_RECORD_VERSION);
    // readData would take an empty buffer for a full one and give 2200 without moving on, so it is
    // refused here. zqvGetObj allows it, as there it means that only the search is wanted.
    if (dataBlk->bufferLen == 0) return apiExit(call, RC_API_EMPTY_DATABLK);
    if (!dataBlk->bufferPtr) return apiExit(call, RC_API_NULL_BUFFER);
    dataBlk->numBytes = 0;
    ApiAnchor* anchor = nullptr;
    if ((rc = apiEnter(handle, EV_GET_DATA, &anchor)) != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    if (!state->get || !state->session) return apiExit(call, RC_API_NO_SESSION);
    // Goes on where the last zqvGetObj or zqvGetData stopped, as the whole read position is kept
    // in state->get.
    rc = readData(state->session, state->get, dataBlk);
    if (rc != RC_MORE_DATA && rc != RC_NO_MORE_DATA) return apiExit(call, rc);
    // If the state machine cannot be finished, its code replaces 2200 or 121, although the buffer
    // has been filled.
    int done = anFinishStateMachine(anchor);
    return apiExit(call, done != RC_OK ? done : rc);
}

// Receives nothing itself, so the call does not wait for the server even if much of the object is
// still to come.
extern "C" int16_t zqvEndGetObj(zqvHandle handle)
{
    const char* call = "zqvEndGetObj";
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(10);
    int rc = apiTraceEntry("zqvEndGetObj ENTRY: zqvHandle=%d\n", int(handle));
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    if ((rc = apiEnter(handle, EV_END_GET_OBJ, &anchor)) != RC_OK) return apiExit(call, rc);
    // What is left of the object's data is passed over by the next search.
    if (ApiGetInfo* g = anchor->state->get) g->pendLen = g->outLen = g->outPos = 0;
    return apiExit(call, anFinishStateMachine(anchor));
}

extern "C" int16_t zqvEndGetData(zqvHandle handle)
{
    const char* call = "zqvEndGetData";
    if (Trace[TR_INSTR_API]) trPrintInstrAPI(8);
    int rc = apiTraceEntry("zqvEndGetData ENTRY: zqvHandle=%d\n", int(handle));
    if (rc != RC_OK) return apiExit(call, rc);
    ApiAnchor* anchor = nullptr;
    if ((rc = apiEnter(handle, EV_END_GET_DATA, &anchor)) != RC_OK) return apiExit(call, rc);
    ApiSessionState* state = anchor->state;
    int drained = RC_OK;
    // The server may still be sending objects that were not fetched, and their verbs would be in
    // the way of the session's next request. After an EndTxn or a drain txnActive is false and the
    // flush is left out.
    if (state->get && state->get->txnActive && state->session) drained = cuFlushServerStream(state->session);
    // The retrieval is freed and the state machine finished even if the flush failed. The flush's
    // code is then returned ahead of the other one.
    apiFreeGet(state);
    int done = anFinishStateMachine(anchor);
    return apiExit(call, drained != RC_OK ? drained : done);
}
