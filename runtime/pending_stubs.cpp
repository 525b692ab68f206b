// Least versions of operations whose own modules have not landed yet. Each
// definition leaves this file when its module arrives; the file goes when
// it is empty.
#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrib.h"
#include "runtime/memheap.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/optrecord.h"
#include "runtime/pending_stubs.h"
#include "runtime/trace.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/mempool.h"
#include "runtime/textutil_case.h"
#include "session/session.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>


// File primitives.
void fioMutexInit() {}
void fioMutexDestroy() {}

// --- National language: the wildcard texts of this platform. -----------------
char gStrOSAnyMatch[8]   = "*";
char gStrOSExactMatch[8] = "?";

// --- Communication methods: the table as data. ----------------------------------
const commMethodRow commMethodTable[] = {
    { "TCPIP",      3,  1, "TCP/IP",        0xFFFFFFFFu },
    { "SNALU6.2",   3,  6, "SNA LU6.2",     0x00000001u },
    { "IPXSPX",     3,  7, "IPX/SPX",       0x00000001u },
    { "NETBIOS",    4,  8, "NETBIOS",       0x00000001u },
    { "NAMEDPIPES", 4,  9, "Named Pipe",    0x00000001u },
    { "SHAREDMEM",  5, 11, "Shared Memory", 0x00000001u },
    { "",           0,  0, "INVALID",       0 },
};
// Directory builder of the file primitives: until they land.
int fioBuildPath(const char* path)
{
    if (!path || !*path || !strchr(path, '/')) return -1;
    // Tries the full path first and climbs only on failure. For "/a/b/c" with only "/a" present,
    // this mkdir fails, the recursive call creates "/a/b", and the last mkdir creates "/a/b/c".
    if (mkdir(path, 0777) == 0 || errno == EEXIST) return 0;
    char parent[4096];
    size_t n = strnlen(path, sizeof parent - 1);
    memcpy(parent, path, n);
    parent[n] = '\0';
    char* slash = strrchr(parent, '/');
    // Ends the recursion: when the last slash is the first character, the parent is the root and
    // there is nothing left to create above.
    if (!slash || slash == parent) return -1;
    *slash = '\0';
    if (fioBuildPath(parent) != 0) return -1;
    return (mkdir(path, 0777) == 0 || errno == EEXIST) ? 0 : -1;
}

// File specification (until the file-access issue lands): its own pool.
fileSpec_t* fmNewFileSpec(const char* fs, const char* hl, const char* ll)
{
    MemPool pool = mpCreate(4);
    if (pool == MEMPOOL_INVALID) return nullptr;
    // The structure lives in the same pool as its strings, so the pool owns the whole
    // specification and one mpDestroy releases it.
    fileSpec_t* spec = static_cast<fileSpec_t*>(mpAlloc(pool, sizeof(fileSpec_t)));
    if (!spec) {
        mpDestroy(pool);
        return nullptr;
    }
    memset(spec, 0, sizeof *spec);
    spec->pool = pool;
    spec->dirDelimiter = '/';
    spec->fs = mpStrDup(pool, fs ? fs : "");
    spec->hl = mpStrDup(pool, hl ? hl : "");
    spec->ll = mpStrDup(pool, ll ? ll : "");
    return spec;
}
void fmDeleteFileSpec(fileSpec_t* spec)
{
    // The pool holds spec itself, so the pointer and all strings reached through it are invalid
    // afterwards.
    if (spec) mpDestroy(spec->pool);
}
int fmSetfsID(fileSpec_t* spec, uint32_t fsID)
{
    spec->fsID = fsID;
    return 0;
}
int fmSetPathName(fileSpec_t* spec, const char* text)
{
    // The former text is not freed here but left to the pool. fullName is reset because it would
    // no longer agree with the changed part.
    spec->hl = mpStrDup(spec->pool, text ? text : "");
    spec->fullName = nullptr;
    return spec->hl ? 0 : RC_NO_MEMORY;
}
int fmSetFileName(fileSpec_t* spec, const char* text)
{
    spec->ll = mpStrDup(spec->pool, text ? text : "");
    spec->fullName = nullptr;
    return spec->ll ? 0 : RC_NO_MEMORY;
}

// The node's own registration (until the later verbs issue lands): OpenReg
// in a transaction of its own. Only the session's slots are called, so that
// programs without sessions link without session control.
namespace {
// Writes the four leading bytes of a verb: the total length in bytes 0 and 1, the code, then the
// constant 0xA5.
void stubHeader(uint8_t* v, uint8_t code, uint16_t length)
{
    SetTwo(v, length);
    v[2] = code;
    v[3] = 0xA5;
}
// Appends a text behind the fixed part and describes it at desc by offset and length, the offset
// counting from the end of the fixed part. With fixed 12, a password of 8 characters gets offset 0
// and length 8 and starts at byte 12; a contact "ann" then gets offset 8 and length 3 and starts
// at byte 20. The text is converted to the server's character set in place, and end moves on for
// the next field.
void stubField(uint8_t* v, uint32_t fixed, uint32_t desc, uint16_t* end, const char* text, size_t n, int cp)
{
    SetTwo(v + desc, *end);
    SetTwo(v + desc + 2, uint16_t(n));
    memcpy(v + fixed + *end, text, n);
    Cvt2ServerCS(cp, reinterpret_cast<char*>(v + fixed + *end), n);
    *end = uint16_t(*end + n);
}
} // namespace

int cuOpenReg(Sess_o* s, const char* password, const char* contact)
{
    constexpr uint8_t kBeginTxn = 18, kEndTxn = 19, kOpenReg = 221;
    constexpr uint32_t kFixed = 12;
    size_t lp = password ? strlen(password) : 0, lc = contact ? strlen(contact) : 0;
    // Checked before anything is sent, so a bad length opens no transaction. A null password
    // counts as length 0 and is refused, and 64 characters plus the zero just fill pw.
    if (lp < 1 || lp > 64 || lc > 255) return RC_PASSWORD_LENGTH;
    char pw[65];
    memcpy(pw, password, lp + 1);
    StrUpper(pw);
    int cp = s->sessGetUint8(s, 10);
    // The trace gets asterisks in place of the password.
    if (Trace[TR_VERBINFO]) trNlsTracePoint(__FILE_NAME__, __LINE__, TR_VERBINFO, 20130, "****");
    uint8_t begin[4];
    stubHeader(begin, kBeginTxn, 4);
    int rc = s->sessSendVerb(s, begin);
    if (rc != 0) {
        memset(pw, 0, sizeof pw);
        TRNLSLOG(TR_VERBINFO, 20131, rc);
        return rc;
    }
    uint8_t* buf = s->sessGetBufferP(s);
    memset(buf, 0, kFixed);
    uint16_t end = 0;
    stubField(buf, kFixed, 4, &end, pw, lp, cp);
    stubField(buf, kFixed, 8, &end, contact ? contact : "", lc, cp);
    memset(pw, 0, sizeof pw);
    // The header comes last because the length is known only once both texts are appended: 12 plus
    // 11 gives 23 in the example at stubField.
    stubHeader(buf, kOpenReg, uint16_t(kFixed + end));
    rc = s->sessSendVerb(s, buf);
    // Done before rc is tested, so the password is cleared from the session's buffer whether or
    // not the send succeeded.
    memset(buf + kFixed, 0, end);
    if (rc != 0) {
        TRNLSLOG(TR_VERBINFO, 20133, rc);
        return rc;
    }
    // The session's buffer is reused for the end verb, of which only 6 bytes count, and then
    // receives the reply.
    stubHeader(buf, kEndTxn, 6);
    buf[4] = 1;
    buf[5] = 0;
    rc = s->sessSendVerb(s, buf);
    if (rc == 0) rc = s->sessRecvVerb(s, buf);
    if (rc != 0) {
        TRNLSLOG(TR_VERBINFO, 20134, rc);
        return rc;
    }
    // The length test must come before bytes 4 and 5 are read, since a shorter reply would leave
    // old buffer contents there.
    if (buf[2] != kEndTxn || GetTwo(buf) < 6) return RC_INVALID_VERB;
    // A 1 in byte 4 means success. Otherwise byte 5 is the return code, so 51 there returns 51; a
    // zero becomes RC_INVALID_VERB, so that a refused transaction is not reported as 0.
    if (buf[4] != 1) return buf[5] ? int(buf[5]) : int(RC_INVALID_VERB);
    return 0;
}
