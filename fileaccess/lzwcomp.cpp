// The LZW coder: adaptive codes of 9 up to 12 bits in the manner of the
// classic compress program, in resumable steps over the caller's buffers.
#include "fileaccess/lzw.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

constexpr uint32_t HASH_EMPTY = 0xFFFFFFFFu;
constexpr int OUT_DONE = 1, OUT_FULL = 3;   // results of outputCode

enum : int { ST_START = 1, ST_RESUME = 2, ST_RESUME_CLEAR = 3, ST_RESUME_END = 4,
             ST_INPUT_USED = 5, ST_FINISHED = 6, ST_RUNNING = 0 };

struct CompState {
    int            hsize;                 // hash table entries for the largest width
    int            nBits, maxBits;
    int            maxCode;               // largest code of the current width
    int            limit;                 // 2 to the power of the largest width
    int            freeEnt;
    uint8_t*       out;                   // the caller's output buffer
    long           outSize, outLen;
    long           inPos;
    int            offset;                // bit position in the group
    uint8_t        group[CM_LZW_MAX_CMP_BITS + 2];   // room for a code's bits past the group end
    int            waitLen;               // bytes of a group waiting for room, 0 when none
    uint32_t*      htab;
    uint16_t*      codetab;
    int            hshift;
    int            ent;                   // the current prefix code
    int            state;
};

#define TRC(...) do { if (Trace[TR_COMPRESS]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_COMPRESS, __VA_ARGS__); } while (0)

// The table is sized for speed only: the codes depend on the strings seen,
// not on where the hash puts them, so the stream is the same for any size.
// A prime keeps every probe sequence covering the whole table; at most a
// quarter of it is ever filled.
constexpr int HASH_SIZE  = 18013;
constexpr int HASH_SHIFT = 6;        // (c << 6) ^ prefix stays below 2^14 < HASH_SIZE

void clearHash(CompState* s) { memset(s->htab, 0xFF, sizeof(uint32_t) * s->hsize); }

// Writes len bytes of the group when they fit, else keeps them waiting.
int putGroup(CompState* s, int len)
{
    if (s->outSize - s->outLen >= len) {
        memcpy(s->out + s->outLen, s->group, len);
        s->outLen += len;
        memset(s->group, 0, sizeof s->group);
        return OUT_DONE;
    }
    s->waitLen = len;
    return OUT_FULL;
}

// A waiting group goes out first: the caller has supplied a new buffer.
int putWaiting(CompState* s)
{
    if (s->waitLen == 0) return OUT_DONE;
    int len = s->waitLen;
    s->waitLen = 0;
    return putGroup(s, len);
}

// Puts one code into the group (-1 flushes the last partial group).
int outputCode(CompState* s, int code)
{
    if (putWaiting(s) == OUT_FULL) return OUT_FULL;
    if (code < 0) {
        if (s->offset == 0) return OUT_DONE;
        int len = (s->offset + 7) / 8;
        s->offset = 0;
        return putGroup(s, len);
    }
    int r = OUT_DONE;
    // Least significant bits first: a code of up to 12 bits spans at most 3 bytes.
    int byte = s->offset >> 3;
    uint32_t v = uint32_t(code) << (s->offset & 7);
    s->group[byte] |= uint8_t(v);
    s->group[byte + 1] |= uint8_t(v >> 8);
    s->group[byte + 2] |= uint8_t(v >> 16);
    s->offset += s->nBits;
    if (s->offset == s->nBits * 8) {
        s->offset = 0;
        r = putGroup(s, s->nBits);
    }
    if (s->freeEnt > s->maxCode || code == CM_LZW_CLEAR) {
        // The reader changes width at a group boundary: pad the partial group.
        if (s->offset > 0) {
            s->offset = 0;
            r = putGroup(s, s->nBits);
        }
        if (code == CM_LZW_CLEAR) {
            s->nBits = CM_LZW_MIN_BITS;
            s->maxCode = (1 << CM_LZW_MIN_BITS) - 1;
        } else {
            s->nBits++;
            s->maxCode = s->nBits == s->maxBits ? s->limit : (1 << s->nBits) - 1;
            TRC(22175, s->nBits);
        }
    }
    return r;
}

// The main loop over the input from inPos; sets the state and the status.
void compress(CompState* s, const uint8_t* in, long inLen, int* status)
{
    while (s->inPos < inLen) {
        int c = in[s->inPos++];
        uint32_t fcode = (uint32_t(c) << 16) + uint32_t(s->ent);
        int i = (c << s->hshift) ^ s->ent;
        if (s->htab[i] == fcode) { s->ent = s->codetab[i]; continue; }
        if (s->htab[i] != HASH_EMPTY) {
            int disp = i == 0 ? 1 : s->hsize - i;
            bool hit = false;
            for (;;) {
                i -= disp;
                if (i < 0) i += s->hsize;
                if (s->htab[i] == fcode) { hit = true; break; }
                if (s->htab[i] == HASH_EMPTY) break;
            }
            if (hit) { s->ent = s->codetab[i]; continue; }
        }
        int r = outputCode(s, s->ent);
        s->ent = c;
        if (s->freeEnt < s->limit) {
            s->codetab[i] = uint16_t(s->freeEnt++);
            s->htab[i] = fcode;
        } else {
            clearHash(s);
            s->freeEnt = CM_LZW_FIRST;
            TRC(22176);
            if (r == OUT_FULL) {
                s->state = ST_RESUME_CLEAR;
                *status = CM_STATUS_OUTPUT_FULL;
                TRC(22173);
                return;
            }
            r = outputCode(s, CM_LZW_CLEAR);
        }
        if (r == OUT_FULL) {
            s->state = ST_RESUME;
            *status = CM_STATUS_OUTPUT_FULL;
            TRC(22173);
            return;
        }
    }
    s->state = ST_INPUT_USED;
    *status = CM_STATUS_NEED_INPUT;
    TRC(22174);
}

void takeBuffer(CompState* s, uint8_t* out, long size)
{
    s->out = out;
    s->outSize = size;
    s->outLen = 0;
}

}  // namespace

cmObject* cmNewCompression()
{
    auto* obj = static_cast<cmObject*>(ZQ_CALLOC(1, sizeof(cmObject)));
    if (!obj) return nullptr;
    auto* s = static_cast<CompState*>(ZQ_CALLOC(1, sizeof(CompState)));
    if (!s) { ZQ_FREE(obj); return nullptr; }
    obj->cmInit = cmInitCompress;
    obj->cmData = cmCompressData;
    obj->cmEnd = cmEndCompress;
    obj->priv = s;
    return obj;
}

void cmDeleteCompression(cmObject* obj)
{
    if (!obj) return;
    cmEndCompress(obj);
    ZQ_FREE(obj->priv);
    ZQ_FREE(obj);
}

int cmInitCompress(cmObject* obj, int maxBits)
{
    auto* s = static_cast<CompState*>(obj->priv);
    if (maxBits < 10) maxBits = 9;
    else if (maxBits > 11) maxBits = 12;
    // The tables are kept between objects.
    if (!s->htab) {
        s->htab = static_cast<uint32_t*>(ZQ_MALLOC(sizeof(uint32_t) * HASH_SIZE));
        if (!s->htab) return RC_NO_MEMORY;
        s->codetab = static_cast<uint16_t*>(ZQ_MALLOC(sizeof(uint16_t) * HASH_SIZE));
        if (!s->codetab) { ZQ_FREE(s->htab); s->htab = nullptr; return RC_NO_MEMORY; }
    }
    s->hsize = HASH_SIZE;
    s->maxBits = maxBits;
    s->hshift = HASH_SHIFT;
    s->nBits = CM_LZW_MIN_BITS;
    s->maxCode = (1 << CM_LZW_MIN_BITS) - 1;
    s->limit = 1 << maxBits;
    s->freeEnt = CM_LZW_FIRST;
    s->offset = 0;
    s->waitLen = 0;
    memset(s->group, 0, sizeof s->group);
    s->inPos = 0;
    s->ent = 0;
    s->out = nullptr;
    s->outSize = s->outLen = 0;
    s->state = ST_START;
    clearHash(s);
    TRC(22160, maxBits);
    return RC_OK;
}

int cmCompressData(cmObject* obj, const uint8_t* input, long inputLength,
                   uint8_t* output, long outputSize, long* outputLength, int* status)
{
    auto* s = static_cast<CompState*>(obj->priv);
    if (!input) inputLength = 0;
    int state = s->state;
    s->state = ST_RUNNING;
    // A group is never split across buffers, so every new buffer must hold the widest one.
    if (state >= ST_START && state <= ST_RESUME_END && (!output || outputSize < CM_LZW_MAX_CMP_BITS)) {
        TRLOG(TR_COMPRESS, "cmCompressData: output buffer of %ld bytes is below %d\n",
              outputSize, CM_LZW_MAX_CMP_BITS);
        s->state = state;
        return RC_INTERNAL_ERROR;
    }
    switch (state) {
    case ST_START:
        TRC(22162);
        takeBuffer(s, output, outputSize);
        if (inputLength == 0) {
            TRC(22163);
            *outputLength = 0;
            *status = CM_STATUS_DONE;
            s->state = ST_FINISHED;
            return RC_NO_MORE_DATA;
        }
        s->out[0] = CM_MAGIC_1;
        s->out[1] = CM_MAGIC_2;
        s->out[2] = uint8_t(CM_FLAG_HEADER + s->maxBits);
        s->outLen = 3;
        s->ent = input[0];
        s->inPos = 1;
        compress(s, input, inputLength, status);
        break;
    case ST_RESUME:
        TRC(22164);
        takeBuffer(s, output, outputSize);
        compress(s, input, inputLength, status);
        break;
    case ST_RESUME_CLEAR:
        TRC(22165);
        takeBuffer(s, output, outputSize);
        if (outputCode(s, CM_LZW_CLEAR) == OUT_FULL) {   // cannot happen with a new buffer
            s->state = ST_RESUME;
            *status = CM_STATUS_OUTPUT_FULL;
            break;
        }
        compress(s, input, inputLength, status);
        break;
    case ST_RESUME_END:
        TRC(22166);
        takeBuffer(s, output, outputSize);
        outputCode(s, -1);
        *status = CM_STATUS_OUTPUT_FULL;
        s->state = ST_FINISHED;
        break;
    case ST_INPUT_USED:
        TRC(22167);
        if (inputLength == 0) {
            if (outputCode(s, s->ent) == OUT_FULL) {
                TRC(22169);
                s->state = ST_RESUME_END;
            } else if (outputCode(s, -1) == OUT_FULL) {
                TRC(22170);
                s->state = ST_RESUME_END;
            } else {
                TRC(22171);
                s->state = ST_FINISHED;
            }
            *status = CM_STATUS_OUTPUT_FULL;
            break;
        }
        TRC(22168);
        s->inPos = 0;
        compress(s, input, inputLength, status);
        break;
    case ST_FINISHED:
        TRC(22172);
        *outputLength = 0;
        *status = CM_STATUS_DONE;
        s->state = ST_FINISHED;
        return RC_NO_MORE_DATA;
    default:
        TRLOG(TR_COMPRESS, "cmCompressData: Invalid compress state: compressState = %d\n", state);
        s->state = state;
        return RC_INTERNAL_ERROR;
    }
    *outputLength = s->outLen;
    return RC_OK;
}

void cmEndCompress(cmObject* obj)
{
    auto* s = static_cast<CompState*>(obj->priv);
    if (!s || !s->htab) return;
    ZQ_FREE(s->htab);
    ZQ_FREE(s->codetab);
    s->htab = nullptr;
    s->codetab = nullptr;
    TRC(22161);
}
