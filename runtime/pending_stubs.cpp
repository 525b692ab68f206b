// Least versions of operations whose own modules have not landed yet. Each
// definition leaves this file when its module arrives; the file goes when
// it is empty.
#include "fileaccess/fileprim.h"
#include "runtime/memheap.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/optrecord.h"
#include "runtime/trace.h"
#include "runtime/mempool.h"
#include "runtime/pending_stubs.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "session/session.h"

#include <cstdio>
#include <cstring>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

unsigned char Trace[TR_CLASS_COUNT];

static int vreport(const char* file, unsigned line, const char* format, va_list args)
{
    fprintf(stderr, "%-10s(%4u): ", file, line);
    int n = vfprintf(stderr, format, args);
    fputc('\n', stderr);
    return n;
}

int trPrintf(const char* file, unsigned line, const char* format, ...)
{
    va_list a; va_start(a, format); int n = vreport(file, line, format, a); va_end(a); return n;
}
int trTracePoint(const char* file, unsigned line, int cls, const char* format, ...)
{
    if (!Trace[cls]) return 0;
    va_list a; va_start(a, format); int n = vreport(file, line, format, a); va_end(a); return n;
}
int trLogPrintf(const char* file, unsigned line, int, const char* format, ...)
{
    va_list a; va_start(a, format); int n = vreport(file, line, format, a); va_end(a); return n;
}
// Until the repository reader lands, numbered messages show only their number.
int trNlsPrintf(const char* file, unsigned line, unsigned msgNum, ...)
{
    return fprintf(stderr, "%-10s(%4u): message %u\n", file, line, msgNum);
}
int trNlsTracePoint(const char* file, unsigned line, int cls, unsigned msgNum, ...)
{
    if (!Trace[cls]) return 0;
    return fprintf(stderr, "%-10s(%4u): message %u\n", file, line, msgNum);
}
int trNlsLogPrintf(const char* file, unsigned line, int, unsigned msgNum, ...)
{
    fprintf(stderr, "%-10s(%4u): message %u\n", file, line, msgNum);
    return 0;
}
int trNlsvLogPrintf(const char* file, unsigned line, int, unsigned msgNum, va_list)
{
    fprintf(stderr, "%-10s(%4u): message %u\n", file, line, msgNum);
    return 0;
}

// Option object: until it lands, tests may hand the runtime a record of their own.
optionObject* optionObjectP = nullptr;
static clientOptions* stubRecord = nullptr;
void optStubSetRecord(clientOptions* record) { stubRecord = record; }
optionObject* optGetThreadOptionObjectP() { return optionObjectP; }
clientOptions* optGetThreadOptionP() { return stubRecord; }

// Client type of the option object: until it lands, tests may choose one.
static cliType_t stubClientType = ctCLBackup;
void optStubSetClientType(cliType_t type) { stubClientType = type; }
int optGetClientType(optionObject*, cliType_t* out) { *out = stubClientType; return 0; }


// File primitives.
void fioMutexInit() {}
void fioMutexDestroy() {}

// Message family (until the message module lands): names the message only.
int nlsprintf(char* buffer, unsigned number, ...)
{
    return sprintf(buffer, "message %u", number);
}

// Test flags and timing instruments: until their module lands.
#include "runtime/pending_stubs.h"
trTestFlag trTestVec[TR_TEST_FLAGS];
void trPrintInstr(int) {}

// Message family: until it lands every message is unavailable.
int nlMessage(unsigned, char* buffer, ...) { strcpy(buffer, "?????"); return -1; }
int nlprintf(unsigned msgNum, ...) { return printf("message %u\n", msgNum); }

// Directory builder of the file primitives: until they land.
int fioBuildPath(const char* path)
{
    if (!path || !*path || !strchr(path, '/')) return -1;
    if (mkdir(path, 0777) == 0 || errno == EEXIST) return 0;
    char parent[4096];
    size_t n = strnlen(path, sizeof parent - 1);
    memcpy(parent, path, n);
    parent[n] = '\0';
    char* slash = strrchr(parent, '/');
    if (!slash || slash == parent) return -1;
    *slash = '\0';
    if (fioBuildPath(parent) != 0) return -1;
    return (mkdir(path, 0777) == 0 || errno == EEXIST) ? 0 : -1;
}

// Option object, server-supplied options (until the options issue lands):
// the calls are recorded for the tests; the keyword look-up knows the full
// keywords of the include and exclude options.
optStubServerOption optStubApplied[64];
int optStubAppliedCount = 0;
int optStubFreedSources = 0;
int optApplyServerOption(optionObject*, int id, const char* value, int forced)
{
    if (optStubAppliedCount < 64) {
        optStubServerOption& o = optStubApplied[optStubAppliedCount++];
        o.id = id;
        snprintf(o.value, sizeof o.value, "%s", value);
        o.forced = forced;
    }
    return 0;
}
int optTypeFreeOptions(optionObject*, uint8_t sources)
{
    optStubFreedSources |= sources;
    return 0;
}
int optGetOptionId(const char* token)
{
    static const struct { const char* keyword; int id; } rows[] = {
        {"EXCLUDE", 187}, {"EXCLUDE.BACKUP", 188}, {"EXCLUDE.DIR", 189}, {"EXCLUDE.FILE", 190},
        {"EXCLUDE.FILE.BACKUP", 191}, {"EXCLUDE.FILE.SPACEMGMT", 192}, {"EXCLUDE.FS", 193},
        {"EXCLUDE.SPACEMGMT", 194}, {"INCLUDE", 223}, {"INCLUDE.FILE", 224}, {"DOMAIN", 167},
    };
    for (const auto& r : rows)
        if (strcmp(token, r.keyword) == 0) return r.id;
    return 999;
}

// Message family (until the messages issue lands): a message to a stream
// by its number, and the event form with the message's own text filled by
// vsnprintf (plain texts only) and no insert items.
int nlfprintf(FILE* stream, unsigned msgNum, ...) { return fprintf(stream, "message %u\n", msgNum); }
int nlLogPrintf(NlsLogEventCtl* ctl, char* out, unsigned size, va_list args)
{
    NlsMessage* m = GetMsg(ctl->msgNum);
    if (!m) return 0;
    static char text[NL_MSGBUF_LEN];
    const char* body = m->text;
    int n = body[0] ? vsnprintf(text, sizeof text, body, args) : snprintf(text, sizeof text, "message %u", ctl->msgNum);
    if (n < 0) return 0;
    if (n >= int(sizeof text)) n = int(sizeof text) - 1;
    static const uint8_t eventSeverity[8] = {0, 7, 0, 0, 2, 3, 4, 5};
    ctl->textLen = uint16_t(n);
    if (ctl->flags & NL_EVT_EVENT) {
        ctl->eventSeverity = eventSeverity[m->severity & 7];
        ctl->insertCount = 0;
        if (unsigned(n) > size) return 0;
    }
    memcpy(out, text, size_t(n));
    return n;
}

// Server patterns (until the text utilities' code-page patterns land).
void EncodePattern(char* buffer, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (buffer[i] == '*') buffer[i] = char(0x18);
        else if (buffer[i] == '?') buffer[i] = char(0x19);
    }
}

// File specification (until the file-access issue lands): its own pool.
fileSpec_t* fmNewFileSpec(const char* fs, const char* hl, const char* ll)
{
    MemPool pool = mpCreate(4);
    if (pool == MEMPOOL_INVALID) return nullptr;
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
    if (spec) mpDestroy(spec->pool);
}
int fmSetfsID(fileSpec_t* spec, uint32_t fsID)
{
    spec->fsID = fsID;
    return 0;
}
int fmSetPathName(fileSpec_t* spec, const char* text)
{
    spec->hl = mpStrDup(spec->pool, text ? text : "");
    return spec->hl ? 0 : RC_NO_MEMORY;
}
int fmSetFileName(fileSpec_t* spec, const char* text)
{
    spec->ll = mpStrDup(spec->pool, text ? text : "");
    return spec->ll ? 0 : RC_NO_MEMORY;
}

// The node's own registration (until the later verbs issue lands): OpenReg
// in a transaction of its own. Only the session's slots are called, so that
// programs without sessions link without session control.
namespace {
void stubHeader(uint8_t* v, uint8_t code, uint16_t length)
{
    SetTwo(v, length);
    v[2] = code;
    v[3] = 0xA5;
}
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
    if (lp < 1 || lp > 64 || lc > 255) return RC_PASSWORD_LENGTH;
    char pw[65];
    memcpy(pw, password, lp + 1);
    StrUpper(pw);
    int cp = s->sessGetUint8(s, 10);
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
    stubHeader(buf, kOpenReg, uint16_t(kFixed + end));
    rc = s->sessSendVerb(s, buf);
    memset(buf + kFixed, 0, end);
    if (rc != 0) {
        TRNLSLOG(TR_VERBINFO, 20133, rc);
        return rc;
    }
    stubHeader(buf, kEndTxn, 6);
    buf[4] = 1;
    buf[5] = 0;
    rc = s->sessSendVerb(s, buf);
    if (rc == 0) rc = s->sessRecvVerb(s, buf);
    if (rc != 0) {
        TRNLSLOG(TR_VERBINFO, 20134, rc);
        return rc;
    }
    if (buf[2] != kEndTxn || GetTwo(buf) < 6) return RC_INVALID_VERB;
    if (buf[4] != 1) return buf[5] ? int(buf[5]) : int(RC_INVALID_VERB);
    return 0;
}
