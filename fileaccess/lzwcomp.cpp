// The LZW coder: adaptive codes of 9 up to 12 bits in the manner of the
// classic compress program, in resumable steps over the caller's buffers.
#include "fileaccess/lzw.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

constexpr int OUT_DONE = 1, OUT_FULL = 3;   // results of outputCode

enum : int { ST_START = 1, ST_RESUME = 2, ST_RESUME_CLEAR = 3, ST_RESUME_END = 4,
             ST_INPUT_USED = 5, ST_FINISHED = 6, ST_RUNNING = 0 };

// The code packer: the group being filled and the caller's output buffer.
// The main loop works on a copy held in locals, so that the output bytes it
// stores cannot be taken for stores into the state.
struct Packer {
    uint8_t*       out;                   // the caller's output buffer
    long           outSize, outLen;
    int            nBits;
    int            maxCode;               // largest code of the current width
    int            offset;                // bit position in the group
    int            waitLen;               // bytes of a group waiting for room, 0 when none
    uint8_t        group[CM_LZW_MAX_CMP_BITS + 4];   // room for a 4-byte store at the last code
};

struct CompState {
    int            maxBits;
    int            limit;                 // 2 to the power of the largest width
    int            freeEnt;
    long           inPos;
    Packer         pk;
    uint32_t*      htab;                  // (byte << 24 | prefix << 12 | code), 0 when empty
    int            ent;                   // the current prefix code
    int            state;
};

#define TRC(...) do { if (Trace[TR_COMPRESS]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_COMPRESS, __VA_ARGS__); } while (0)

// The table is sized for speed only: the codes depend on the strings seen,
// not on where the hash puts them, so the stream is the same for any size.
// 16384 entries of 4 bytes are at most a quarter filled (4096 codes); an
// entry holds its key and its code, so a hit costs one load. A code is
// never 0, so 0 marks an empty entry. The index is a mix of the byte
// (worked out beside the prefix's path through the loop) xor the prefix.
constexpr uint32_t HASH_SIZE  = 16384;
constexpr uint32_t HASH_MASK  = HASH_SIZE - 1;
constexpr uint32_t HASH_MULT  = 0x9E3779B1u;   // spreads the bytes of text over the whole table
constexpr int      HASH_DROP  = 32 - 14;
constexpr uint32_t CODE_MASK  = 0xFFF;

void clearHash(CompState* s) { memset(s->htab, 0, sizeof(uint32_t) * HASH_SIZE); }

// Writes len bytes of the group when they fit, else keeps them waiting.
inline int putGroup(Packer& p, int len)
{
    if (p.outSize - p.outLen >= len) {
        memcpy(p.out + p.outLen, p.group, len);
        p.outLen += len;
        memset(p.group, 0, sizeof p.group);
        return OUT_DONE;
    }
    p.waitLen = len;
    return OUT_FULL;
}

// A waiting group goes out first: the caller has supplied a new buffer.
int putWaiting(Packer& p)
{
    if (p.waitLen == 0) return OUT_DONE;
    int len = p.waitLen;
    p.waitLen = 0;
    return putGroup(p, len);
}

// Puts one code into the group (-1 flushes the last partial group);
// freeEnt is the next code the table gives.
inline int outputCode(Packer& p, int code, int freeEnt, int maxBits, int limit)
{
    if (code < 0) {
        if (p.offset == 0) return OUT_DONE;
        int len = (p.offset + 7) / 8;
        p.offset = 0;
        return putGroup(p, len);
    }
    int r = OUT_DONE;
    // Least significant bits first: a code of up to 12 bits spans at most 3 bytes.
    int byte = p.offset >> 3;
    uint32_t v;
    memcpy(&v, p.group + byte, 4);
    v |= uint32_t(code) << (p.offset & 7);
    memcpy(p.group + byte, &v, 4);
    p.offset += p.nBits;
    if (p.offset == p.nBits * 8) {
        p.offset = 0;
        r = putGroup(p, p.nBits);
    }
    if (freeEnt > p.maxCode || code == CM_LZW_CLEAR) [[unlikely]] {
        // The reader changes width at a group boundary: pad the partial group.
        if (p.offset > 0) {
            p.offset = 0;
            r = putGroup(p, p.nBits);
        }
        if (code == CM_LZW_CLEAR) {
            p.nBits = CM_LZW_MIN_BITS;
            p.maxCode = (1 << CM_LZW_MIN_BITS) - 1;
        } else {
            p.nBits++;
            p.maxCode = p.nBits == maxBits ? limit : (1 << p.nBits) - 1;
            TRC(MSG_CODE_WIDTH_GROWS_BITS, p.nBits);
        }
    }
    return r;
}

int outputCode(CompState* s, int code)
{
    if (putWaiting(s->pk) == OUT_FULL) return OUT_FULL;
    return outputCode(s->pk, code, s->freeEnt, s->maxBits, s->limit);
}

// The main loop over the input from inPos; sets the state and the status.
// A group waiting for room has gone out before it is entered.
void compress(CompState* s, const uint8_t* in, long inLen, int* status)
{
    Packer p = s->pk;
    uint32_t* const htab = s->htab;
    const int maxBits = s->maxBits, limit = s->limit;
    long pos = s->inPos;
    uint32_t ent = uint32_t(s->ent);
    int freeEnt = s->freeEnt;
    int stop = ST_INPUT_USED;
    while (pos < inLen) {
        uint32_t c = in[pos++];
        uint32_t key = (c << 12) | ent;
        uint32_t i = ((c * HASH_MULT) >> HASH_DROP) ^ ent;   // the byte's part is off the prefix's path
        uint32_t e = htab[i];
        if ((e >> 12) == key && e != 0) { ent = e & CODE_MASK; continue; }   // key 0 is also a key
        if (e != 0) {
            // Two keys meeting at one entry differ in their byte, so a step
            // made from the byte parts their probes; an odd step visits all.
            const uint32_t step = (c << 1) | 1;
            bool hit = false;
            for (;;) {
                i = (i + step) & HASH_MASK;
                e = htab[i];
                if (e == 0) break;
                if ((e >> 12) == key) { hit = true; break; }
            }
            if (hit) { ent = e & CODE_MASK; continue; }
        }
        int r = outputCode(p, int(ent), freeEnt, maxBits, limit);
        ent = c;
        if (freeEnt < limit) {
            htab[i] = (key << 12) | uint32_t(freeEnt++);
        } else {
            clearHash(s);
            freeEnt = CM_LZW_FIRST;
            TRC(MSG_STRING_TABLE_FULL_CLEARED);
            if (r == OUT_FULL) { stop = ST_RESUME_CLEAR; break; }
            r = outputCode(p, CM_LZW_CLEAR, freeEnt, maxBits, limit);
        }
        if (r == OUT_FULL) { stop = ST_RESUME; break; }
    }
    s->pk = p;
    s->inPos = pos;
    s->ent = int(ent);
    s->freeEnt = freeEnt;
    s->state = stop;
    if (stop == ST_INPUT_USED) {
        *status = CM_STATUS_NEED_INPUT;
        TRC(MSG_INPUT_USED_UP);
    } else {
        *status = CM_STATUS_OUTPUT_FULL;
        TRC(MSG_OUTPUT_BUFFER_FULL);
    }
}

void takeBuffer(CompState* s, uint8_t* out, long size)
{
    s->pk.out = out;
    s->pk.outSize = size;
    s->pk.outLen = 0;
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
    }
    s->maxBits = maxBits;
    s->limit = 1 << maxBits;
    s->freeEnt = CM_LZW_FIRST;
    memset(&s->pk, 0, sizeof s->pk);
    s->pk.nBits = CM_LZW_MIN_BITS;
    s->pk.maxCode = (1 << CM_LZW_MIN_BITS) - 1;
    s->inPos = 0;
    s->ent = 0;
    s->state = ST_START;
    clearHash(s);
    TRC(MSG_LARGEST_CODE_WIDTH_22160, maxBits);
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
        TRC(MSG_START_OBJECT);
        takeBuffer(s, output, outputSize);
        if (inputLength == 0) {
            TRC(MSG_OBJECT_EMPTY_NOTHING_COMPRESS);
            *outputLength = 0;
            *status = CM_STATUS_DONE;
            s->state = ST_FINISHED;
            return RC_NO_MORE_DATA;
        }
        s->pk.out[0] = CM_MAGIC_1;
        s->pk.out[1] = CM_MAGIC_2;
        s->pk.out[2] = uint8_t(CM_FLAG_HEADER + s->maxBits);
        s->pk.outLen = 3;
        s->ent = input[0];
        s->inPos = 1;
        compress(s, input, inputLength, status);
        break;
    case ST_RESUME:
        TRC(MSG_RESUMING_NEW_OUTPUT_22164);
        takeBuffer(s, output, outputSize);
        putWaiting(s->pk);   // a new buffer holds any group
        compress(s, input, inputLength, status);
        break;
    case ST_RESUME_CLEAR:
        TRC(MSG_RESUMING_SEND_CLEAR_CODE);
        takeBuffer(s, output, outputSize);
        if (outputCode(s, CM_LZW_CLEAR) == OUT_FULL) {   // cannot happen with a new buffer
            s->state = ST_RESUME;
            *status = CM_STATUS_OUTPUT_FULL;
            break;
        }
        compress(s, input, inputLength, status);
        break;
    case ST_RESUME_END:
        TRC(MSG_RESUMING_WRITE_LAST_GROUP);
        takeBuffer(s, output, outputSize);
        outputCode(s, -1);
        *status = CM_STATUS_OUTPUT_FULL;
        s->state = ST_FINISHED;
        break;
    case ST_INPUT_USED:
        TRC(MSG_RESUMING_AFTER_INPUT_USED);
        if (inputLength == 0) {
            if (outputCode(s, s->ent) == OUT_FULL) {
                TRC(MSG_END_DATA_LAST_CODE);
                s->state = ST_RESUME_END;
            } else if (outputCode(s, -1) == OUT_FULL) {
                TRC(MSG_END_DATA_LAST_GROUP);
                s->state = ST_RESUME_END;
            } else {
                TRC(MSG_END_DATA_WRITTEN);
                s->state = ST_FINISHED;
            }
            *status = CM_STATUS_OUTPUT_FULL;
            break;
        }
        TRC(MSG_MORE_INPUT_AFTER_INPUT);
        s->inPos = 0;
        compress(s, input, inputLength, status);
        break;
    case ST_FINISHED:
        TRC(MSG_STREAM_FINISHED_22172);
        *outputLength = 0;
        *status = CM_STATUS_DONE;
        s->state = ST_FINISHED;
        return RC_NO_MORE_DATA;
    default:
        TRLOG(TR_COMPRESS, "cmCompressData: Invalid compress state: compressState = %d\n", state);
        s->state = state;
        return RC_INTERNAL_ERROR;
    }
    *outputLength = s->pk.outLen;
    return RC_OK;
}

void cmEndCompress(cmObject* obj)
{
    auto* s = static_cast<CompState*>(obj->priv);
    if (!s || !s->htab) return;
    ZQ_FREE(s->htab);
    s->htab = nullptr;
    TRC(MSG_TABLES_FREED_22161);
}
