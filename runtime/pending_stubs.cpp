// Least versions of operations whose own modules have not landed yet. Each
// definition leaves this file when its module arrives; the file goes when
// it is empty.
#include "runtime/optrecord.h"
#include "runtime/trace.h"

#include <cstdio>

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
int trNlsPrintf(const char*, unsigned, unsigned, ...) { return 0; }
int trNlsTracePoint(const char*, unsigned, int, unsigned, ...) { return 0; }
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

// Big-endian packing: until runtime/int64.h lands.
#include "runtime/pending_stubs.h"
void SetTwo(unsigned char* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
uint16_t GetTwo(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }
void SetFour(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
uint32_t GetFour(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Memory pools: until runtime/mempool.h lands. Each pool is a chain of heap
// chunks with a 16-byte header; shared pools stay private here.
#include "runtime/memheap.h"
#include <cstring>
namespace {
struct StubChunk { StubChunk* next; long used; long size; long pad; };
constexpr int kStubPools = 512;
struct StubPool { bool inUse; long chunkSize; StubChunk* first; };
StubPool stubPools[kStubPools];
char stubEmpty[1] = "";
}
MemPool mpCreate(int kb)
{
    for (int h = 1; h < kStubPools; ++h)
        if (!stubPools[h].inUse) {
            stubPools[h] = {true, kb < 2 ? 2048L : long(kb) * 1024, nullptr};
            return h;
        }
    return MEMPOOL_INVALID;
}
void* mpAlloc(MemPool h, long size)
{
    if (h < 1 || h >= kStubPools || !stubPools[h].inUse || size < 1) return nullptr;
    long n = (size + 7) & ~7L;
    StubPool& p = stubPools[h];
    StubChunk* c = p.first;
    while (c && c->size - c->used < n) c = c->next;
    if (!c) {
        long payload = n > p.chunkSize - long(sizeof(StubChunk)) ? n : p.chunkSize - long(sizeof(StubChunk));
        c = static_cast<StubChunk*>(ZQ_MALLOC(sizeof(StubChunk) + size_t(payload)));
        if (!c) return nullptr;
        *c = {nullptr, 0, payload, 0};
        StubChunk** tail = &p.first;
        while (*tail) tail = &(*tail)->next;
        *tail = c;
    }
    void* piece = reinterpret_cast<char*>(c + 1) + c->used;
    c->used += n;
    return piece;
}
char* mpStrDup(MemPool h, const char* text)
{
    if (!*text) return stubEmpty;
    char* s = static_cast<char*>(mpAlloc(h, long(strlen(text)) + 1));
    if (s) strcpy(s, text);
    return s;
}
void mpDestroy(MemPool h)
{
    if (h < 1 || h >= kStubPools || !stubPools[h].inUse) return;
    for (StubChunk* c = stubPools[h].first; c;) { StubChunk* n = c->next; ZQ_FREE(c); c = n; }
    stubPools[h] = {false, 0, nullptr};
}
void  mpSetShmPoolBit(MemPool) {}
int   mpGetShmPoolID(MemPool) { return -1; }
void* mpGetShmPoolAddr(MemPool h)
{
    return (h >= 1 && h < kStubPools) ? stubPools[h].first : nullptr;
}

// Timers and waits: until the dates module lands.
#include <ctime>
struct zqTimer_t { double start; double duration; int running; };
static double stubNow()
{
    timespec ts; clock_gettime(CLOCK_MONOTONIC, &ts); return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}
zqTimer_t* zqCreateTimer()
{
    zqTimer_t* t = static_cast<zqTimer_t*>(ZQ_MALLOC(sizeof(zqTimer_t)));
    if (t) *t = {stubNow(), 0, 0};
    return t;
}
void zqDestroyTimer(zqTimer_t* t) { if (t) ZQ_FREE(t); }
void zqStartTimer(zqTimer_t* t, uint32_t s) { *t = {stubNow(), double(s), 1}; }
double zqElapsedTime(zqTimer_t* t) { return t ? stubNow() - t->start : 0; }
int zqHasTimerPopped(zqTimer_t* t)
{
    if (!t || !t->running || t->duration <= 0 || zqElapsedTime(t) < t->duration) return 0;
    t->start = stubNow();
    return 1;
}
double zqTimeRemaining(zqTimer_t* t)
{
    if (!t || !t->running) return 0;
    double r = t->duration - zqElapsedTime(t);
    return r > 0 ? r : 0;
}
int psDelay(long us)
{
    if (us <= 0) return 0;
    timespec ts{0, us * 1000};
    nanosleep(&ts, nullptr);
    return 0;
}
int psKeyhit(char*) { return 0; }

// Test flags and instruments: until the textutil module lands.
trTestFlag trTestVec[TR_TEST_FLAGS];
void trPrintInstr(int) {}

// Hashed name: until the textutil module lands (not the real CRC).
void utGenerateHashedName(const char* name, char* out)
{
    uint32_t h = 0xFFFFFFFFu;
    for (int i = 0; i < 64 && name[i]; ++i) h = h * 31u + uint8_t(name[i]);
    for (int i = 0; i < 8; ++i) { out[i] = char('0' + h % 10); h /= 10; }
    out[8] = '\0';
}

// Messages: until the msgs module lands every message is unavailable.
int nlMessage(unsigned, char* buffer, ...) { strcpy(buffer, "?????"); return -1; }

// Directory builder: until the file-access module lands.
#include <cerrno>
#include <sys/stat.h>
int fioBuildPath(const char* path)
{
    if (!path || !*path || !strchr(path, '/')) return -1;
    if (mkdir(path, 0777) == 0 || errno == EEXIST) return 0;
    char parent[4096];
    strncpy(parent, path, sizeof parent - 1);
    parent[sizeof parent - 1] = '\0';
    char* slash = strrchr(parent, '/');
    if (!slash || slash == parent) return -1;
    *slash = '\0';
    if (fioBuildPath(parent) != 0) return -1;
    return (mkdir(path, 0777) == 0 || errno == EEXIST) ? 0 : -1;
}

// Program type: until the option object lands.
static int stubCliType = 0;
int  optStubGetClientType() { return stubCliType; }
void optStubSetClientType(int type) { stubCliType = type; }

// Session control: until the sign-on issue lands.
#include "runtime/retcodes.h"
int GetPassword(Sess_o*) { return RC_AUTH_FAILURE; }
int NegotiateSession(Sess_o*) { return RC_SYSTEM_ERROR; }
int PasswordExpiredGenerate(Sess_o*) { return RC_SYSTEM_ERROR; }
int nlprintf(unsigned msgNum, ...) { return printf("message %u\n", msgNum); }

// National-language object: until the core module lands, plain single-byte
// functions for what the session layer uses.
#include "runtime/nlsinfo.h"
#include <cctype>
static char* stubStrUpper(char* s)
{
    for (char* p = s; *p; ++p) *p = char(toupper(static_cast<unsigned char>(*p)));
    return s;
}
NlsInfoObject nls = [] {
    NlsInfoObject n{};
    n.StrUpper = stubStrUpper;
    n.StrLen = strlen;
    return n;
}();
