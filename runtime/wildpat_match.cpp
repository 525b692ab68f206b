// The matcher of compiled patterns (mxMatch): literals, classes and single
// characters step forward; "*" and "..." push a frame and backtrack through
// matchto, which finds where the rest of the pattern may start.
#include "runtime/wildpat.h"
#include "runtime/memheap.h"
#include "runtime/nlsinfo.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

constexpr int MX_STACK_FRAMES = 32;   // deeper patterns take one heap block

struct mxFrame {
    int                  matched;   // offset from start where the rest begins
    int                  start;
    const unsigned char* next;      // operation after the frame's own
    unsigned char        op;
    bool                 settled;   // a later frame covers every longer match
};

struct Name {
    const char* text;
    int         len;
    char        sep;
};

uint16_t get16(const unsigned char* p)
{
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Whether the operations from p up to end include a literal with the separator.
bool crossesLevel(const unsigned char* p, const unsigned char* end, char sep)
{
    while (p < end) {
        if (*p == MX_OP_LITERAL) {
            int len = get16(p + 1);
            if (memchr(p + MX_LIT_HEADER, sep, (size_t)len))
                return true;
            p += MX_LIT_HEADER + len;
        } else {
            p += *p == MX_OP_CLASS ? 1 + MX_CLASS_LEN : 1;
        }
    }
    return false;
}

bool inClass(const unsigned char* bitmap, unsigned char c)
{
    return bitmap[c / 8] & (1u << (c % 8));
}

int charSize(const Name& n, int pos)
{
    int size = nls.CharSize(n.text + pos);
    return size == 2 && pos + 1 < n.len ? 2 : 1;
}

// The offset from start at which the next operation may begin, at or after
// start + offset; -1 when there is none.
int matchto(const Name& n, int start, int offset, const unsigned char* next, unsigned char kind,
            const mxCharSet* cs)
{
    int q = start + offset;
    if (q > n.len)
        return -1;
    if (kind == MX_OP_NETPREFIX) {
        const char* s = n.text + q;
        if (n.len - q >= 2 && s[0] == cs->netPrefix1 && s[1] == cs->netPrefix2) {
            // server name, separator, share name: up to the second separator
            const char* stop = n.text + n.len;
            const char* sep = (const char*)memchr(s + 2, n.sep, (size_t)(stop - s - 2));
            if (sep)
                sep = (const char*)memchr(sep + 1, n.sep, (size_t)(stop - sep - 1));
            return sep ? (int)(sep - n.text) - start : -1;
        }
        if (n.len - q >= 2 && s[1] == cs->dirSep2)
            return offset + 2;
        return -1;
    }
    if (kind == MX_OP_RUN) {
        switch (*next) {
        case MX_OP_END:
            return memchr(n.text + q, n.sep, (size_t)(n.len - q)) ? -1 : n.len - start;
        case MX_OP_LITERAL: {
            unsigned char c = next[MX_LIT_HEADER];
            for (; q < n.len; q++) {
                if ((unsigned char)n.text[q] == c)
                    return q - start;
                if (n.text[q] == n.sep)
                    return -1;
            }
            return -1;
        }
        case MX_OP_CLASS:
            for (; q < n.len; q++) {
                if (inClass(next + 1, (unsigned char)n.text[q]))
                    return q - start;
                if (n.text[q] == n.sep)
                    return -1;
            }
            return -1;
        case MX_OP_ONE:
        case MX_OP_RUN:
            return offset;
        default:
            break;
        }
    } else if (kind == MX_OP_LEVELS && *next == MX_OP_LITERAL) {
        const void* hit = memchr(n.text + q, next[MX_LIT_HEADER], (size_t)(n.len - q));
        return hit ? (int)((const char*)hit - n.text) - start : -1;
    }
    TRLOG(TR_GENERAL, "matchto: We cannot be here (in matchto)");
    return -1;
}

}  // namespace

int mxMatch(const unsigned char* compiled, const char* name, const mxCharSet* cs)
{
    Name n{name, (int)strlen(name), cs->dirSep};
    int minLen = get16(compiled);
    int frameCount = get16(compiled + 2);
    if (n.len < minLen)
        return 0;

    mxFrame stackFrames[MX_STACK_FRAMES];
    mxFrame* frames = stackFrames;
    if (frameCount > MX_STACK_FRAMES) {
        frames = (mxFrame*)ZQ_MALLOC(sizeof(mxFrame) * (size_t)frameCount);
        if (frames == nullptr)
            return 0;
    }

    const unsigned char* ip = compiled + MX_HEADER_LEN;
    int pos = 0;
    int depth = 0;
    int result = 0;
    for (;;) {
        bool ok;
        switch (*ip) {
        case MX_OP_LITERAL: {
            int len = get16(ip + 1);
            ok = pos + len <= n.len && memcmp(n.text + pos, ip + MX_LIT_HEADER, (size_t)len) == 0;
            if (ok) {
                pos += len;
                ip += MX_LIT_HEADER + len;
            }
            break;
        }
        case MX_OP_ONE:
            ok = pos < n.len && n.text[pos] != n.sep;
            if (ok) {
                pos += charSize(n, pos);
                ip++;
            }
            break;
        case MX_OP_CLASS:
            ok = pos < n.len && inClass(ip + 1, (unsigned char)n.text[pos]);
            if (ok) {
                pos++;
                ip += 1 + MX_CLASS_LEN;
            }
            break;
        case MX_OP_END:
            ok = pos == n.len;
            if (ok) {
                result = 1;
                goto done;
            }
            break;
        case MX_OP_RUN:
        case MX_OP_LEVELS:
        case MX_OP_NETPREFIX: {
            ok = false;
            if (depth >= frameCount)       // a damaged header; fail safely
                break;
            mxFrame* f = &frames[depth];
            f->op = *ip;
            f->next = ip + 1;
            f->settled = false;
            // Two runs in one level, or two "..." with no run between: whatever
            // a longer older one reaches, the newer one reaches from here, so
            // the older one need not grow again. Keeps "*a*a*a..." polynomial.
            if (depth > 0) {
                mxFrame* older = &frames[depth - 1];
                if (older->op == f->op && f->op != MX_OP_NETPREFIX &&
                    (f->op == MX_OP_LEVELS || !crossesLevel(older->next, ip, n.sep)))
                    older->settled = true;
            }
            // "..." starts on the separator before it, so it can match no level.
            f->start = f->op == MX_OP_LEVELS && pos > 0 ? pos - 1 : pos;
            f->matched = matchto(n, f->start, 0, f->next, f->op, cs);
            if (f->matched >= 0) {
                depth++;
                pos = f->start + f->matched;
                ip = f->next;
                ok = true;
            }
            break;
        }
        default:
            TRLOG(TR_GENERAL, "mxCompile: We cannot be here -- flagbyte = %.2X", *ip);
            goto done;
        }
        if (ok)
            continue;

        // Backtrack: the newest frame that can still grow takes one more character.
        for (;;) {
            if (depth == 0)
                goto done;
            mxFrame* f = &frames[depth - 1];
            int end = f->start + f->matched;
            if (f->settled || end >= n.len || (f->op == MX_OP_RUN && n.text[end] == n.sep)) {
                depth--;
                continue;
            }
            int offset = matchto(n, f->start, f->matched + charSize(n, end), f->next, f->op, cs);
            if (offset < 0) {
                depth--;
                continue;
            }
            f->matched = offset;
            pos = f->start + offset;
            ip = f->next;
            break;
        }
    }
done:
    if (frames != stackFrames)
        ZQ_FREE(frames);
    return result;
}
