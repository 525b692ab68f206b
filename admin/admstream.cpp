/*
 * Turns a run of response verbs into one continuous byte sequence. admStreamRead copies from the
 * current verb and calls nextVerb when more is wanted and left is 0, so a number or text may
 * straddle verbs; the integer readers go through it. The stream only borrows a verb's bytes, which
 * must stay valid until they are used up.
 */
#include "admin/admstream.h"
#include "runtime/bigendian.h"

#include <cstring>

void admStreamInit(AdmStream* s, admNextVerb_t nextVerb, void* ctx)
{
    s->nextVerb = nextVerb;
    s->ctx = ctx;
    s->pos = nullptr;
    s->left = 0;
    s->recvError = 0;
}

int admStreamRead(AdmStream* s, void* dst, uint32_t count)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    while (count > 0) {
        if (s->left == 0) {
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            int rc = s->nextVerb(s->ctx, &data, &length);
            if (rc != 0) {
                // Bytes copied before the failure stay in dst, and a later good read does not
                // clear recvError.
                s->recvError = rc;
                s->pos = nullptr;
                s->left = 0;
                return rc;
            }
            s->pos = data;
            s->left = data ? length : 0;
            continue;   // an empty verb: fetch the next one
        }
        uint32_t n = count < s->left ? count : s->left;
        if (out) {
            memcpy(out, s->pos, n);
            out += n;
        }
        s->pos += n;
        s->left -= n;
        count -= n;
    }
    return 0;
}

int admStreamU8(AdmStream* s, uint8_t* v) { return admStreamRead(s, v, 1); }

int admStreamU16(AdmStream* s, uint16_t* v)
{
    uint8_t b[2];
    int rc = admStreamRead(s, b, 2);
    *v = rc == 0 ? GetTwo(b) : 0;
    return rc;
}

int admStreamU32(AdmStream* s, uint32_t* v)
{
    uint8_t b[4];
    int rc = admStreamRead(s, b, 4);
    *v = rc == 0 ? GetFour(b) : 0;
    return rc;
}
