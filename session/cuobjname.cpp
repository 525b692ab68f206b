// Object names in verb fields, with the name split on both sides.
#include "session/cuobjname.h"
#include "session/cufsauth.h"
#include "session/session.h"
#include "session/cuverbtext.h"
#include "session/verbframe.h"
#include "filedesc/filespec.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// A received name in two pieces: no zero byte inside (a C text would end
// there and name another object), and room for it and its terminating zero.
struct Piece {
    const uint8_t* head;
    size_t headLen;
    const uint8_t* tail;
    size_t tailLen;
    char* dst;
    size_t dstSize;
};

int check(const Piece& p)
{
    if ((p.headLen && memchr(p.head, 0, p.headLen)) || (p.tailLen && memchr(p.tail, 0, p.tailLen)))
        return RC_INVALID_VERB;
    if (p.dst && p.headLen + p.tailLen >= p.dstSize) return RC_NAME_TOO_LONG;
    return RC_OK;
}

void copy(const Piece& p)
{
    if (!p.dst) return;
    if (p.headLen) memcpy(p.dst, p.head, p.headLen);
    if (p.tailLen) memcpy(p.dst + p.headLen, p.tail, p.tailLen);
    p.dst[p.headLen + p.tailLen] = '\0';
}

// A name that does not fit: its head and "...", so that the object can be
// named when it is reported.
void copyCut(const Piece& p)
{
    if (!p.dst || p.dstSize == 0) return;
    if (p.headLen + p.tailLen < p.dstSize) {
        copy(p);
        return;
    }
    static const char kMark[] = "...";
    size_t room = p.dstSize > sizeof kMark ? p.dstSize - sizeof kMark : 0;
    size_t fromHead = p.headLen < room ? p.headLen : room;
    size_t fromTail = p.tailLen < room - fromHead ? p.tailLen : room - fromHead;
    if (fromHead) memcpy(p.dst, p.head, fromHead);
    if (fromTail) memcpy(p.dst + fromHead, p.tail, fromTail);
    memcpy(p.dst + fromHead + fromTail, kMark, p.dstSize > sizeof kMark ? sizeof kMark : 1);
    p.dst[p.dstSize - 1] = '\0';
}

// Both names are checked before either is copied: a protocol error (136)
// counts before a name that does not fit (119), which leaves both names
// cut to fit.
int take(const Piece& a, const Piece& b)
{
    int ra = check(a), rb = check(b);
    if (ra == RC_INVALID_VERB || rb == RC_INVALID_VERB) return RC_INVALID_VERB;
    if (ra != RC_OK || rb != RC_OK) {
        copyCut(a);
        copyCut(b);
        return RC_NAME_TOO_LONG;
    }
    copy(a);
    copy(b);
    return RC_OK;
}

} // namespace

int cuCheckObjName(const char* hl, const char* ll, uint8_t objType, size_t extra)
{
    size_t lh = hl ? strlen(hl) : 0, ln = ll ? strlen(ll) : 0;
    // The file-space root has neither path nor name: nothing to split.
    if (cuSplitsName(objType) && ln == 0 && lh != 0) return RC_INVALID_KEYWORD;
    if (lh + ln + extra > 0xFFFF) return RC_NAME_TOO_LONG;
    return RC_OK;
}

void cuPutObjName(uint8_t* verb, uint32_t fixedLength, uint32_t pathDesc, uint32_t nameDesc,
                  uint16_t* dataEnd, const char* hl, const char* ll, uint8_t objType)
{
    size_t lh = hl ? strlen(hl) : 0, ln = ll ? strlen(ll) : 0;
    uint16_t start = *dataEnd;
    // The bytes go in one after the other; the split only moves the border.
    verbPutVchar(verb, fixedLength, pathDesc, dataEnd, hl, uint16_t(lh));
    verbPutVchar(verb, fixedLength, nameDesc, dataEnd, ll, uint16_t(ln));
    if (cuSplitsName(objType) && ln > 0) {
        SetTwo(verb + pathDesc + 2, uint16_t(lh + 1));
        SetTwo(verb + nameDesc, uint16_t(start + lh + 1));
        SetTwo(verb + nameDesc + 2, uint16_t(ln - 1));
    }
}

int cuGetObjName(const uint8_t* verb, uint32_t fixedLength, uint32_t pathDesc, uint32_t nameDesc,
                 char* path, size_t pathSize, char* name, size_t nameSize)
{
    const uint8_t *p, *n;
    uint16_t lp, ln;
    uint32_t length = verbGetLength(verb);
    if (verbGetVchar(verb, length, fixedLength, pathDesc, &p, &lp) != RC_OK ||
        verbGetVchar(verb, length, fixedLength, nameDesc, &n, &ln) != RC_OK || (lp == 0 && ln != 0))
        return RC_INVALID_VERB;
    if (lp == 0) return take({p, 0, nullptr, 0, path, pathSize}, {n, 0, nullptr, 0, name, nameSize});   // the root
    // The name's first byte is taken from the path field itself, wherever
    // the name field lies.
    return take({p, lp - 1u, nullptr, 0, path, pathSize}, {p + lp - 1, 1, n, ln, name, nameSize});
}

void cuCutForReport(char* name)
{
    if (!name || strlen(name) <= CU_REPORT_NAME_MAX) return;
    memcpy(name + CU_REPORT_NAME_MAX - 3, "...", 4);
}

int cuGetFullObjName(const uint8_t* verb, uint32_t fixedLength, uint32_t desc, char delimiter,
                     char* path, size_t pathSize, char* name, size_t nameSize)
{
    const uint8_t* f;
    uint16_t lf;
    if (verbGetVchar(verb, verbGetLength(verb), fixedLength, desc, &f, &lf) != RC_OK || lf == 0)
        return RC_INVALID_VERB;
    size_t cut = lf;
    while (cut > 0 && f[cut - 1] != uint8_t(delimiter)) --cut;
    size_t at = cut ? cut - 1 : 0;   // the delimiter begins the file name
    return take({f, at, nullptr, 0, path, pathSize}, {f + at, lf - at, nullptr, 0, name, nameSize});
}

const char* cuSpecPath(const fileSpec_t* spec) { return spec && spec->hl ? spec->hl : ""; }
const char* cuSpecName(const fileSpec_t* spec) { return spec && spec->ll ? spec->ll : ""; }

int cuCheckObjVerb(Sess_o* s, const fileSpec_t* spec, uint8_t objType, size_t extra, const char* builder)
{
    if (!spec || spec->fsID == NULL_FSID) return cuMissingPart(builder, "fileSpec->fsID != NULL_FSID");
    const char* hl = cuSpecPath(spec);
    const char* ll = cuSpecName(spec);
    int rc = cuCheckObjName(hl, ll, objType, extra);
    if (rc == RC_OK && cuCheckRoom(s, uint32_t(extra + strlen(hl) + strlen(ll)), builder) != RC_OK)
        rc = RC_NAME_TOO_LONG;
    if (rc != RC_OK) TRLOG(TR_VERBINFO, "%s(): the name %s%s cannot be sent (%d).\n", builder, hl, ll, rc);
    return rc;
}

int cuMissingPart(const char* builder, const char* what)
{
    TRLOG(TR_VERBINFO, "%s(): %s does not hold.\n", builder, what);
    return RC_INVALID_KEYWORD;
}

int cuGetName(const uint8_t* verb, uint32_t fixedLength, uint32_t desc, int serverCodePage, char* dst,
              size_t dstSize)
{
    const uint8_t* t;
    uint16_t lt;
    if (verbGetVchar(verb, verbGetLength(verb), fixedLength, desc, &t, &lt) != RC_OK) return RC_INVALID_VERB;
    Piece p{t, lt, nullptr, 0, dst, dstSize};
    int rc = check(p);
    if (rc != RC_OK) return rc;
    copy(p);
    if (dst && serverCodePage) Cvt2ClientCS(serverCodePage, dst, lt);
    return RC_OK;
}

uint8_t* cuStartObjVerb(Sess_o* s, uint32_t fixedLength, const fileSpec_t* spec, uint8_t objType, uint16_t* dataEnd)
{
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, fixedLength);
    *dataEnd = 0;
    SetFour(buf + 4, spec->fsID);
    buf[8] = objType;
    cuPutObjName(buf, fixedLength, 9, 13, dataEnd, cuSpecPath(spec), cuSpecName(spec), objType);
    return buf;
}
