// Pattern character sets (mxSetSpecialChars), the compiler (mxCompile) and
// the display of a compiled pattern (mxDisplayPattern).
#include "runtime/wildpat.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"

#include <cstring>

// Turns wildcard text into byte code and back, using a set of special characters chosen by
// platform code. The set must be filled before mxCompile, which reserves the header, emits one
// operation per wildcard or class and gathers ordinary characters into literals, all through an
// Emitter that refuses to pass the end of the caller's buffer. The Emitter also counts the minimum
// length and the frames, which go into the header only after the whole pattern was accepted.
// mxDisplayPattern walks the same operations and writes them with the characters of the platform
// it is given.
int mxSetSpecialChars(int platform, mxCharSet* set)
{
    char one = '?', sep = '/', sep2 = 0, dirWild = '.';
    int32_t flag = 1;
    switch (platform) {
    // These codes keep the flag already in the set, so the caller must have initialised it before
    // the call.
    case 11: case 21: one = '%'; sep = 0; dirWild = 0; flag = set->flag; break;
    case 12:                                                   break;
    case 13: case 14: case 22: sep = '\\'; sep2 = ':';         break;
    case 18:          sep = ':'; flag = 0;                     break;
    case 20:          sep2 = ':';                              break;
    case 23:          flag = 0;                                break;
    default:
        return RC_INVALID_KEYWORD;
    }
    set->matchOne    = one;
    set->matchAll    = '*';
    set->dirSep      = sep;
    set->dirSep2     = sep2;
    set->classOpen   = '[';
    set->classRange  = '-';
    set->classClose  = ']';
    set->classEscape = '\\';
    set->dirWild     = dirWild;
    set->netPrefix1  = '\\';
    set->netPrefix2  = '\\';
    set->reserved    = 0;
    set->flag        = flag;
    set->platform    = platform;
    return 0;
}

namespace {

constexpr unsigned MX_LIT_MAX = 0xFFFF;   // a longer literal continues in a new operation

// Writes the compiled form, checking every byte against the buffer size.
struct Emitter {
    unsigned char* out;
    size_t         size;
    size_t         used;
    size_t         litLenAt;   // length field of the open literal, 0 when none
    int            minLen;
    int            frames;

    bool put(unsigned char b)
    {
        if (used >= size)
            return false;
        out[used++] = b;
        return true;
    }
    bool op(unsigned char code)
    {
        // Every operation closes the open literal, so the next ordinary character starts a new one
        // with its own length field.
        litLenAt = 0;
        return put(code);
    }
    uint16_t litLen() const
    {
        uint16_t n;
        // Copied bytewise because the field can lie at an odd address: the first literal's length
        // is at offset 5, after the header and the code.
        memcpy(&n, out + litLenAt, sizeof n);
        return n;
    }
    // One character (size bytes) of a literal, opening one when none is open.
    bool literal(const char* p, int size)
    {
        // The check covers the whole character, so a double-byte one is never split: at length
        // 65534 two more bytes would make 65536, and a new literal is opened. Offset 0 can mean
        // "none" because the header occupies it.
        if (litLenAt == 0 || litLen() + (unsigned)size > MX_LIT_MAX) {
            if (!put(MX_OP_LITERAL) || !put(0) || !put(0))
                return false;
            litLenAt = used - 2;
        }
        for (int i = 0; i < size; i++)
            if (!put((unsigned char)p[i]))
                return false;
        uint16_t n = litLen() + size;
        memcpy(out + litLenAt, &n, sizeof n);
        return true;
    }
    bool literalEndsWith(char c) const
    {
        // False after a wildcard or class as well, since those close the literal.
        return litLenAt != 0 && litLen() > 0 && out[used - 1] == (unsigned char)c;
    }
};

// Character 65 is bit 1 of byte 8.
void setBit(unsigned char* bitmap, unsigned c)    { bitmap[c / 8] |= (unsigned char)(1u << (c % 8)); }
void clearBit(unsigned char* bitmap, unsigned c)  { bitmap[c / 8] &= (unsigned char)~(1u << (c % 8)); }

// The class after its opener; p is left behind the closer.
int compileClass(const char** pp, Emitter* e, const mxCharSet* cs)
{
    if (!e->op(MX_OP_CLASS))
        return RC_PATTERN_TOO_LONG;
    // The zeroed bitmap is reserved in full before any bit is set, so setBit and clearBit need no
    // bounds check.
    size_t bitmapAt = e->used;
    for (size_t i = 0; i < MX_CLASS_LEN; i++)
        if (!e->put(0))
            return RC_PATTERN_TOO_LONG;
    unsigned char* bitmap = e->out + bitmapAt;
    e->minLen++;

    const char* p = *pp;
    bool first = true;
    int prev = -1;
    for (;;) {
        if (*p == '\0')
            return RC_PATTERN_SYNTAX;
        if (nls.CharSize(p) == 2)
            return RC_PATTERN_DBCS_IN_CLASS;
        char c = *p;
        // In first place these two lose their special meaning: "[]a]" holds "]" and "a", while
        // "[]" runs into the terminator and is a syntax error.
        if (first && (c == cs->classRange || c == cs->classClose)) {
            // ordinary member right after the opener
        } else if (c == cs->classEscape) {
            c = *++p;
            if (c == '\0')
                return RC_PATTERN_SYNTAX;
            if (nls.CharSize(p) == 2)
                return RC_PATTERN_DBCS_IN_CLASS;
        } else if (c == cs->classRange) {
            c = *++p;
            if (c == cs->classEscape)
                c = *++p;
            if (c == '\0')
                return RC_PATTERN_SYNTAX;
            if (nls.CharSize(p) == 2)
                return RC_PATTERN_DBCS_IN_CLASS;
            // The start was already set as an ordinary member. For "a-d" this sets 97 to 100; a
            // descending range adds nothing.
            for (int m = prev; m >= 0 && m <= (unsigned char)c; m++)
                setBit(bitmap, (unsigned)m);
            // The end becomes the start of a directly following range, so "a-c-e" covers a to e.
            prev = (unsigned char)c;
            first = false;
            p++;
            continue;
        } else if (c == cs->classClose) {
            // Done last because a range can include a separator unnoticed: "+-9" spans 43 to 57
            // and so "/" at 47. A class must not match across directory levels.
            clearBit(bitmap, (unsigned char)cs->dirSep);
            clearBit(bitmap, (unsigned char)cs->dirSep2);
            *pp = p + 1;
            return 0;
        }
        setBit(bitmap, (unsigned char)c);
        prev = (unsigned char)c;
        first = false;
        p++;
    }
}

bool isDirWild(const char* p, const mxCharSet* cs)
{
    // The tests stop at the first mismatch, so nothing is read beyond the terminator.
    return cs->dirWild != 0 && p[0] == cs->dirWild && p[1] == cs->dirWild && p[2] == cs->dirWild;
}

}  // namespace

int mxCompile(const char* pattern, unsigned char* out, size_t outSize, size_t* used,
              const mxCharSet* cs)
{
    Emitter e{out, outSize, 0, 0, 0, 0};
    // Placeholder for the two counts, which are known only at the end.
    for (size_t i = 0; i < MX_HEADER_LEN; i++)
        if (!e.put(0))
            return RC_PATTERN_TOO_LONG;

    // A relative pattern matches below any directory: "/" "..." "/" in front.
    if (cs->flag && cs->dirSep != 0 && pattern[0] != cs->dirSep) {
        // The second separator stays open as a literal, so "a.c" continues it to "/a.c". It also
        // lets a relative pattern begin with "...", which needs a separator before it. minLen is
        // not raised for this prefix and remains a lower bound.
        if (!e.literal(&cs->dirSep, 1) || !e.op(MX_OP_LEVELS) || !e.literal(&cs->dirSep, 1))
            return RC_PATTERN_TOO_LONG;
        e.frames++;
    }

    const char* p = pattern;
    while (*p) {
        if (*p == cs->matchAll) {
            if (!e.op(MX_OP_RUN))
                return RC_PATTERN_TOO_LONG;
            e.frames++;
            p++;
        } else if (*p == cs->matchOne) {
            if (!e.op(MX_OP_ONE))
                return RC_PATTERN_TOO_LONG;
            e.minLen++;
            p++;
        } else if (isDirWild(p, cs)) {
            // With the flag off no prefix was emitted, so a leading "..." is allowed without a
            // separator before it.
            bool atStart = p == pattern && !cs->flag;
            if (!atStart) {
                if (!e.literalEndsWith(cs->dirSep))
                    return RC_DIRWILD_NO_SEP_BEFORE;
                // "/a/.../b" counts 3, drops to 2 and ends at 4, the length of "/a/b". The count
                // can be 0 here when only the uncounted prefix precedes.
                if (e.minLen > 0)
                    e.minLen--;       // that separator may also be the one after
            }
            if (!e.op(MX_OP_LEVELS))
                return RC_PATTERN_TOO_LONG;
            e.frames++;
            p += 3;
            if (*p == '\0')
                return RC_PATTERN_SYNTAX;
            // The separator is only checked, not consumed; the next round compiles it as a
            // literal, which also permits "/.../.../".
            if (*p != cs->dirSep)
                return RC_DIRWILD_NO_SEP_AFTER;
        } else if (*p == cs->classOpen) {
            p++;
            int rc = compileClass(&p, &e, cs);
            if (rc != 0)
                return rc;
        } else {
            // A double-byte character cut off by the end of the pattern is taken as one byte, so
            // that p does not step over the terminator.
            int size = nls.CharSize(p) == 2 && p[1] != '\0' ? 2 : 1;
            if (!e.literal(p, size))
                return RC_PATTERN_TOO_LONG;
            e.minLen++;
            p += size;
        }
    }
    if (!e.op(MX_OP_END))
        return RC_PATTERN_TOO_LONG;

    // On platform 12, "/a*.c" gives minLen 4, frames 1 and 16 bytes: header 4, literal 5, run 1,
    // literal 5, end 1.
    uint16_t minLen = (uint16_t)e.minLen, frames = (uint16_t)e.frames;
    memcpy(out, &minLen, sizeof minLen);
    memcpy(out + 2, &frames, sizeof frames);
    *used = e.used;
    return 0;
}

int mxDisplayPattern(const unsigned char* compiled, char* out, size_t outSize, int platform)
{
    // Zeroed first because some platform codes read the flag from the set.
    mxCharSet cs{};
    if (mxSetSpecialChars(platform, &cs) != 0)
        return RC_INVALID_KEYWORD;
    size_t n = 0;
    auto put = [&](char c) {
        if (n >= outSize)
            return false;
        out[n++] = c;
        return true;
    };
    const unsigned char* ip = compiled + MX_HEADER_LEN;
    for (;;) {
        bool ok = true;
        switch (*ip) {
        case MX_OP_LITERAL: {
            uint16_t len;
            memcpy(&len, ip + 1, sizeof len);
            for (unsigned i = 0; ok && i < len; i++)
                ok = put((char)ip[MX_LIT_HEADER + i]);
            ip += MX_LIT_HEADER + len;
            break;
        }
        case MX_OP_LEVELS:    ok = put('.') && put('.') && put('.'); ip++; break;
        case MX_OP_RUN:       ok = put(cs.matchAll); ip++; break;
        case MX_OP_ONE:       ok = put(cs.matchOne); ip++; break;
        case MX_OP_NETPREFIX: ok = put('#'); ip++; break;
        case MX_OP_CLASS:
            ok = put(cs.classOpen);
            // Members are listed singly in code order, so "[a-d]" is shown as "[abcd]". Character
            // 0 is left out, as it would end the text.
            for (unsigned c = 1; ok && c < 256; c++)
                if (ip[1 + c / 8] & (1u << (c % 8)))
                    ok = put((char)c);
            ok = ok && put(cs.classClose);
            ip += 1 + MX_CLASS_LEN;
            break;
        case MX_OP_END:
            // The terminator needs room too: "/a" takes an outSize of at least 3.
            return put('\0') ? 0 : RC_PATTERN_TOO_LONG;
        default:
            // The length of an unknown operation cannot be told, so the walk cannot continue past
            // it.
            return RC_INVALID_KEYWORD;
        }
        if (!ok)
            return RC_PATTERN_TOO_LONG;
    }
}
