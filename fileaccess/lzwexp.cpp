// The LZW expander: reads the coder's stream (and the older packing) with
// codes up to 16 bits wide, in resumable steps over the caller's buffers.
// A code the string table cannot yet hold marks a corrupt stream in the
// current packing: it is refused, never restored as data.
#include "fileaccess/lzw.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// Turns an LZW stream back into bytes over as many calls of cmExpandData as it takes, keeping its
// progress in an ExpState so that a call can end wherever input or output runs out. cmInitExpand
// must run first; it provides the tables and expects the 3-byte header next. loadGroup brings in
// the codes in groups of nBits bytes. fastCodes decodes what it can straight into the caller's
// buffer, and mainLoop takes the other codes one at a time through a stack that reverses each
// string. Both add table entries in the same way, so either can go on from the other.
enum : int { ST_HEADER = 1, ST_FIRST = 2, ST_MORE_INPUT = 3, ST_NEW_OUTPUT = 4, ST_FINISHED = 5,
             ST_RUNNING = 0 };
enum : int { CODE_NEED_INPUT = -2, CODE_END = -1 };

// in and out point into the caller's buffers and are used across calls: the input must stay in
// place while the state is ST_NEW_OUTPUT, and the output while it is ST_MORE_INPUT.
struct ExpState {
    int       nBits, maxBits, streamBits;
    int       clearFlag;
    int       tableBits;                    // width the tables were allocated for
    // A code from 256 up stands for the string of prefix[code] followed by the byte suffix[code].
    uint16_t* prefix;
    uint8_t*  suffix;
    uint16_t* lens;                         // string length of each code, 0 when never set
    uint8_t*  stack;
    const uint8_t* in;
    long      inLen, inPos;
    int       atEnd;                        // the caller said the input has ended
    int       maxCode, limit, freeEnt;
    uint8_t   group[CM_LZW_MAX_EXP_BITS + 3];   // zero bytes behind the group for code extraction
    int       groupBits;                    // last bit position at which a full code starts, plus one
    int       offset;                       // bit position in the group
    int       groupFill;                    // bytes of a group being collected
    int       groupPending;                 // collecting a group whose width is already decided
    long      sp;
    // First byte of the last string and that string's code; a code equal to freeEnt is built from
    // these two.
    int       finchar, oldcode;
    uint8_t*  out;
    long      outSize, outLen;
    int       older;                        // older packing
    uint8_t   saved[CM_LZW_MAX_EXP_BITS];
    uint8_t   carry[CM_LZW_MAX_EXP_BITS];
    int       carryLen, carryPos;
    long      groupsAtWidth;
    long      codesRead;
    uint8_t   header[3];
    int       headerLen;
    int       state;
};

#define TRC(...) do { if (Trace[TR_COMPRESS]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_COMPRESS, __VA_ARGS__); } while (0)

// Zeroing tableBits along with the pointers makes cmInitExpand allocate again and a second
// cmEndExpand do nothing.
void freeTables(ExpState* s)
{
    ZQ_FREE(s->suffix);
    ZQ_FREE(s->prefix);
    ZQ_FREE(s->stack);
    ZQ_FREE(s->lens);
    s->lens = nullptr;
    s->suffix = nullptr;
    s->prefix = nullptr;
    s->stack = nullptr;
    s->tableBits = 0;
}

// Entries from 256 up keep their old contents. That does no harm after a clear, because freeEnt
// drops back and a code above it is refused or replaced before the tables are read.
void resetLiterals(ExpState* s)
{
    for (int i = 0; i < 256; i++) {
        s->prefix[i] = 0;
        s->suffix[i] = uint8_t(i);
        s->lens[i] = 1;
    }
}

// Collects one group of the current width from the carry-over and the input.
int fillGroup(ExpState* s)
{
    int want = s->nBits;
    while (s->groupFill < want && s->carryPos < s->carryLen)
        s->group[s->groupFill++] = s->carry[s->carryPos++];
    long avail = s->inLen - s->inPos;
    long take = want - s->groupFill < avail ? want - s->groupFill : avail;
    if (take > 0) {
        memcpy(s->group + s->groupFill, s->in + s->inPos, take);
        s->groupFill += int(take);
        s->inPos += take;
    }
    // The bytes collected so far stay in group, and the next call goes on from groupFill.
    if (s->groupFill < want && !s->atEnd) return CODE_NEED_INPUT;
    if (s->groupFill == 0) return CODE_END;
    memset(s->group + s->groupFill, 0, sizeof s->group - s->groupFill);
    // Eight codes fill a group. At 9 bits this gives 72 - 8 = 64, so codes start at 0, 9 and so on
    // up to 63; a 3-byte tail gives 16 and holds two codes.
    s->groupBits = s->groupFill * 8 - (s->nBits - 1);
    s->offset = 0;
    s->groupFill = 0;
    s->groupPending = 0;
    if (s->older && ++s->groupsAtWidth == (1L << (s->maxBits - 4)))
        memcpy(s->saved, s->group, s->nBits);
    return 0;
}

// Makes ready the group the next code is in; 0 when one is.
int loadGroup(ExpState* s)
{
    // A group ends at a clear code, after its last code, or when the table outgrows the width. The
    // coder pads to a group boundary in such cases, so the bits left over are skipped.
    if (!s->groupPending && (s->clearFlag || s->offset >= s->groupBits || s->freeEnt > s->maxCode)) {
        if (s->atEnd && s->inPos >= s->inLen && s->carryPos >= s->carryLen) return CODE_END;
        // When freeEnt reaches 512 with maxCode 511, the next group has 10-bit codes and maxCode
        // 1023. At 12 of 12 bits maxCode is 4096, which freeEnt cannot pass, so the width stays.
        if (s->freeEnt > s->maxCode) {
            s->nBits++;
            s->maxCode = s->nBits == s->maxBits ? s->limit : (1 << s->nBits) - 1;
            s->groupsAtWidth = 0;
        }
        if (s->clearFlag) {
            s->nBits = CM_LZW_MIN_BITS;
            s->maxCode = (1 << CM_LZW_MIN_BITS) - 1;
            s->clearFlag = 0;
            s->groupsAtWidth = 0;
        }
        // Set before the bytes are there: if fillGroup runs short, the next call skips this block
        // and does not widen the codes a second time.
        s->groupPending = 1;
    }
    if (s->groupPending) {
        int r = fillGroup(s);
        if (r != 0) return r;
        if (s->offset >= s->groupBits) return CODE_END;   // a tail too short for a code
    }
    return 0;
}

// A code of 16 bits starting at bit 7 of a byte ends within 23 bits, so three bytes are enough.
// With 9-bit codes, the one at offset 9 starts in byte 1 and is shifted down by 1.
int getCode(ExpState* s)
{
    int r = loadGroup(s);
    if (r != 0) return r;
    int byte = s->offset >> 3;
    uint32_t bits = s->group[byte] | (uint32_t(s->group[byte + 1]) << 8) | (uint32_t(s->group[byte + 2]) << 16);
    s->offset += s->nBits;
    s->codesRead++;
    return int((bits >> (s->offset - s->nBits - byte * 8)) & ((1u << s->nBits) - 1));
}

// The older packing carries the tail of the clear code's group over into
// the following groups, unless it repeats the group saved at this width.
void olderClear(ExpState* s)
{
    int n = (s->maxBits < s->nBits ? s->maxBits : s->nBits) - 2;
    if (n <= 0 || memcmp(s->group + 2, s->saved + 2, n) == 0) return;
    memcpy(s->carry, s->group + 2, n);
    s->carryLen = n;
    s->carryPos = 0;
}

void takeOutput(ExpState* s, uint8_t* out, long size)
{
    s->out = out;
    s->outSize = size;
    s->outLen = 0;
}

// A result of 0 lets mainLoop go on with freeEnt in place of the code; any other ends the stream.
int outOfSequence(ExpState* s, int code)
{
    TRLOG(TR_COMPRESS, "The %ldth code was found to be out of sequence.\n"
          "The code (%d) was greater than (%d), the next available slot in the string table.\n",
          s->codesRead, code, s->freeEnt);
    return s->older ? 0 : RC_NOT_COMPRESSED;
}

// The codes of the loaded group whose strings fit the output, written
// straight into it from their ends along the prefix chain; stops at the
// group's end, a width change, a clear code, a code out of sequence or a
// string that does not fit, all left to the general path. Works on locals,
// so that the output bytes it stores cannot be taken for the state's.
void fastCodes(ExpState* s)
{
    if (s->groupPending || s->clearFlag || s->sp > 0) return;
    const uint16_t* const prefix = s->prefix;
    const uint8_t* const suffix = s->suffix;
    uint16_t* const lens = s->lens;
    uint16_t* const wprefix = s->prefix;
    uint8_t* const wsuffix = s->suffix;
    uint8_t* const out = s->out;
    const long outSize = s->outSize;
    long outLen = s->outLen;
    const int nBits = s->nBits, groupBits = s->groupBits, maxCode = s->maxCode, limit = s->limit;
    const uint32_t mask = (1u << nBits) - 1;
    int offset = s->offset, freeEnt = s->freeEnt, oldcode = s->oldcode, finchar = s->finchar;
    long codes = 0;
    uint8_t group[sizeof s->group];
    memcpy(group, s->group, sizeof group);
    while (offset < groupBits && freeEnt <= maxCode) {
        uint32_t bits;
        memcpy(&bits, group + (offset >> 3), 4);
        int code = int((bits >> (offset & 7)) & mask);
        // offset has not moved yet, so getCode meets the same code again.
        if (code > freeEnt || code == CM_LZW_CLEAR) break;
        // A code equal to freeEnt names the entry about to be made: the last string plus its own
        // first byte. For the input aaa the coder sends 97 and then the new code for aa; the
        // length here is 1 + 1.
        long len = code == freeEnt ? long(lens[oldcode]) + 1 : long(lens[code]);
        if (len <= 1 && code >= 256) break;    // a length never set
        if (len > outSize - outLen) break;
        uint8_t* const first = out + outLen;
        uint8_t* p = first + len - 1;
        int c = code;
        if (code == freeEnt) {
            *p-- = uint8_t(finchar);
            c = oldcode;
        }
        while (c >= 256 && p > first) {
            *p-- = suffix[c];
            c = prefix[c];
        }
        // outLen and offset are unchanged, so the general path decodes this code again over the
        // bytes just stored.
        if (c >= 256 || p != first) break;     // the chain disagrees with its length
        *p = uint8_t(c);
        finchar = c;
        outLen += len;
        offset += nBits;
        codes++;
        // The new entry is the previous string plus the first byte of this one, so it is made
        // before oldcode moves on. A full table takes no more entries until a clear code.
        if (freeEnt < limit) {
            wprefix[freeEnt] = uint16_t(oldcode);
            wsuffix[freeEnt] = uint8_t(finchar);
            lens[freeEnt] = uint16_t(lens[oldcode] + 1);
            freeEnt++;
        }
        oldcode = code;
    }
    s->outLen = outLen;
    s->offset = offset;
    s->freeEnt = freeEnt;
    s->oldcode = oldcode;
    s->finchar = finchar;
    s->codesRead += codes;
}

int mainLoop(ExpState* s, int* status)
{
    long stackSize = 1L << s->tableBits;
    for (;;) {
        // The stack holds a string last byte first, so it is copied from the top down. It must be
        // empty before the next code is read; what does not fit waits here for a new buffer.
        if (s->sp > 0) {
            long n = s->outSize - s->outLen < s->sp ? s->outSize - s->outLen : s->sp;
            uint8_t* o = s->out + s->outLen;
            const uint8_t* top = s->stack + s->sp;
            for (long k = 0; k < n; k++) o[k] = *--top;
            s->outLen += n;
            s->sp -= n;
            if (s->sp > 0) {
                s->state = ST_NEW_OUTPUT;
                *status = CM_STATUS_OUTPUT_FULL;
                return RC_OK;
            }
        }
        int r = loadGroup(s);
        if (r == 0) {
            fastCodes(s);
            if (s->offset >= s->groupBits || s->freeEnt > s->maxCode) continue;   // the next group
        }
        int code = r != 0 ? r : getCode(s);
        if (code == CODE_NEED_INPUT) {
            s->state = ST_MORE_INPUT;
            *status = CM_STATUS_NEED_INPUT;
            return RC_OK;
        }
        if (code == CODE_END) {
            // The caller still has to collect this buffer; the call after it reports
            // CM_STATUS_DONE.
            s->state = ST_FINISHED;
            *status = CM_STATUS_OUTPUT_FULL;
            return RC_OK;
        }
        if (code == CM_LZW_CLEAR) {
            resetLiterals(s);
            if (s->older) olderClear(s);
            s->clearFlag = 1;
            // The next code adds an entry that joins on to a string from before the clear. In the
            // clear code's own slot it is out of reach, since that code is tested for first.
            s->freeEnt = CM_LZW_CLEAR;
            continue;
        }
        if (code > s->freeEnt) {
            int rc = outOfSequence(s, code);
            if (rc) return rc;
            code = s->freeEnt;
        }
        int incode = code;
        if (code == s->freeEnt) {
            s->stack[s->sp++] = uint8_t(s->finchar);
            code = s->oldcode;
        }
        while (code >= 256) {
            if (s->sp >= stackSize) return RC_NOT_COMPRESSED;   // only a corrupt chain gets this deep
            s->stack[s->sp++] = s->suffix[code];
            code = s->prefix[code];
        }
        if (s->sp >= stackSize) return RC_NOT_COMPRESSED;
        s->finchar = s->suffix[code];
        s->stack[s->sp++] = uint8_t(s->finchar);
        if (s->freeEnt < s->limit) {
            s->prefix[s->freeEnt] = uint16_t(s->oldcode);
            s->suffix[s->freeEnt] = uint8_t(s->finchar);
            s->lens[s->freeEnt] = uint16_t(s->lens[s->oldcode] + 1);
            s->freeEnt++;
        }
        // code has been walked down to a literal by now; incode still stands for the whole string.
        s->oldcode = incode;
    }
}

// Null or empty input marks the end of the stream for good, so a caller must not pass it merely
// because no input is ready yet.
void takeInput(ExpState* s, const uint8_t* input, long inputLength)
{
    s->in = input;
    s->inLen = input ? inputLength : 0;
    s->inPos = 0;
    if (s->inLen == 0) s->atEnd = 1;
}

}  // namespace

// The zeroed state has no tables yet; cmInitExpand must run before the first cmExpandData. Returns
// null, with nothing left allocated, when memory runs out.
cmObject* cmNewExpansion()
{
    auto* obj = static_cast<cmObject*>(ZQ_CALLOC(1, sizeof(cmObject)));
    if (!obj) return nullptr;
    auto* s = static_cast<ExpState*>(ZQ_CALLOC(1, sizeof(ExpState)));
    if (!s) { ZQ_FREE(obj); return nullptr; }
    obj->cmInit = cmInitExpand;
    obj->cmData = cmExpandData;
    obj->cmEnd = cmEndExpand;
    obj->priv = s;
    return obj;
}

void cmDeleteExpansion(cmObject* obj)
{
    if (!obj) return;
    cmEndExpand(obj);
    ZQ_FREE(obj->priv);
    ZQ_FREE(obj);
}

// Can be called again for another stream: tables that are wide enough are reused, narrower ones
// are replaced. The width is held to 9 to 16, so 8 becomes 9 and 20 becomes 16.
int cmInitExpand(cmObject* obj, int maxBits)
{
    auto* s = static_cast<ExpState*>(obj->priv);
    if (maxBits < 10) maxBits = 9;
    else if (maxBits > 15) maxBits = 16;
    if (s->tableBits < maxBits) {
        freeTables(s);
        long n = 1L << maxBits;
        s->suffix = static_cast<uint8_t*>(ZQ_MALLOC(n));
        s->prefix = static_cast<uint16_t*>(ZQ_MALLOC(n * sizeof(uint16_t)));
        s->stack = static_cast<uint8_t*>(ZQ_MALLOC(n));
        s->lens = static_cast<uint16_t*>(ZQ_CALLOC(n, sizeof(uint16_t)));
        if (!s->suffix || !s->prefix || !s->stack || !s->lens) {
            freeTables(s);
            return RC_NO_MEMORY;
        }
        s->tableBits = maxBits;
    }
    s->maxBits = maxBits;
    s->streamBits = 0;
    s->nBits = CM_LZW_MIN_BITS;
    s->maxCode = (1 << CM_LZW_MIN_BITS) - 1;
    s->limit = 1 << maxBits;
    s->freeEnt = CM_LZW_FIRST;
    s->clearFlag = 0;
    s->groupBits = s->offset = s->groupFill = s->groupPending = 0;
    s->sp = 0;
    s->finchar = s->oldcode = 0;
    s->in = nullptr;
    s->inLen = s->inPos = 0;
    s->atEnd = 0;
    s->out = nullptr;
    s->outSize = s->outLen = 0;
    s->older = 0;
    s->carryLen = s->carryPos = 0;
    s->groupsAtWidth = 0;
    s->codesRead = 0;
    s->headerLen = 0;
    s->state = ST_HEADER;
    TRC(MSG_LARGEST_CODE_WIDTH_20350, maxBits);
    return RC_OK;
}

// The state tells what the last call ran short of, and so which arguments count now. ST_NEW_OUTPUT
// takes only the output buffer. ST_MORE_INPUT takes only the input and goes on filling the old
// buffer, so *outputLength then includes the bytes already in it.
int cmExpandData(cmObject* obj, const uint8_t* input, long inputLength,
                 uint8_t* output, long outputSize, long* outputLength, int* status)
{
    auto* s = static_cast<ExpState*>(obj->priv);
    int state = s->state;
    s->state = ST_RUNNING;
    int rc = RC_OK;
    if ((state == ST_HEADER || state == ST_FIRST || state == ST_NEW_OUTPUT) && (!output || outputSize < 1)) {
        TRLOG(TR_COMPRESS, "cmExpandData: no output buffer\n");
        s->state = state;
        return RC_INTERNAL_ERROR;
    }
    switch (state) {
    case ST_HEADER: {
        takeOutput(s, output, outputSize);
        takeInput(s, input, inputLength);
        while (s->headerLen < 3 && s->inPos < s->inLen) s->header[s->headerLen++] = s->in[s->inPos++];
        if (s->headerLen < 3) {
            if (!s->atEnd) { s->state = ST_HEADER; *status = CM_STATUS_NEED_INPUT; break; }
            // No bytes at all is an empty stream and ends well; one or two bytes cannot be a
            // header.
            if (s->headerLen == 0) { s->state = ST_FINISHED; *status = CM_STATUS_OUTPUT_FULL; break; }
            s->state = ST_HEADER;
            return RC_NOT_COMPRESSED;
        }
        if (s->header[0] != CM_MAGIC_1 || s->header[1] != CM_MAGIC_2) {
            s->state = ST_HEADER;
            return RC_NOT_COMPRESSED;
        }
        s->older = (s->header[2] & CM_FLAG_CURRENT) == 0;
        s->streamBits = s->header[2] & CM_WIDTH_MASK;
        if (s->streamBits > s->maxBits || s->streamBits < CM_LZW_MIN_BITS) {
            TRC(MSG_STREAM_CODE_WIDTH_EXCEEDS, s->streamBits, s->maxBits);
            s->state = ST_HEADER;
            // With maxBits 12, a stream of 14 bits is too wide for this object, while one of 5 is
            // no valid stream.
            return s->streamBits > s->maxBits ? RC_COMPRESS_TOO_WIDE : RC_NOT_COMPRESSED;
        }
        // The reader must stop widening where the coder did, or it would cut later codes at the
        // wrong bits.
        if (s->streamBits < s->maxBits) {
            TRC(MSG_STREAM_CODE_WIDTH_BITS, s->streamBits);
            s->maxBits = s->streamBits;
        }
        s->limit = 1 << s->maxBits;
        resetLiterals(s);
        s->freeEnt = CM_LZW_FIRST;
    }
        [[fallthrough]];
    case ST_FIRST: {
        // When control falls through from the header, the buffers are already taken and inPos is
        // past the header bytes.
        if (state == ST_FIRST) {
            takeOutput(s, output, outputSize);
            takeInput(s, input, inputLength);
        }
        int code = getCode(s);
        if (code == CODE_NEED_INPUT) { s->state = ST_FIRST; *status = CM_STATUS_NEED_INPUT; break; }
        if (code == CODE_END) { s->state = ST_FINISHED; *status = CM_STATUS_OUTPUT_FULL; break; }
        if (code > 255 && !s->older) {   // nothing is in the string table yet
            rc = outOfSequence(s, code);
            break;
        }
        // The first code has no string before it and so makes no table entry; its byte goes on the
        // stack for mainLoop to write.
        s->finchar = s->oldcode = code;
        s->stack[s->sp++] = uint8_t(code);
        rc = mainLoop(s, status);
        break;
    }
    case ST_MORE_INPUT:
        TRC(MSG_RESUMING_MORE_INPUT);
        takeInput(s, input, inputLength);
        rc = mainLoop(s, status);
        break;
    case ST_NEW_OUTPUT:
        TRC(MSG_RESUMING_NEW_OUTPUT_20355);
        takeOutput(s, output, outputSize);
        rc = mainLoop(s, status);
        break;
    case ST_FINISHED:
        TRC(MSG_STREAM_FINISHED_20357);
        *outputLength = 0;
        *status = CM_STATUS_DONE;
        s->state = ST_FINISHED;
        return RC_NO_MORE_DATA;
    default:
        TRNLSLOG(TR_COMPRESS, MSG_INVALID_EXPANSION_STATE, state);
        s->state = state;
        return RC_INTERNAL_ERROR;
    }
    if (rc != RC_OK) {
        // Bytes this call has already stored in the buffer are not reported.
        s->state = ST_FINISHED;   // a corrupt stream yields nothing more
        *outputLength = 0;
        return rc;
    }
    *outputLength = s->outLen;
    return RC_OK;
}

void cmEndExpand(cmObject* obj)
{
    auto* s = static_cast<ExpState*>(obj->priv);
    if (!s || !s->tableBits) return;
    freeTables(s);
    TRC(MSG_TABLES_FREED_20351);
}
