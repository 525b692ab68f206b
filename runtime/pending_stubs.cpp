// Least versions of operations whose own modules have not landed yet. Each
// definition leaves this file when its module arrives; the file goes when
// it is empty.
#include "fileaccess/fileprim.h"
#include "jur/psinit.h"
#include "jur/psprivilege.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/optrecord.h"
#include "runtime/pending_stubs.h"
#include "runtime/trace.h"
#include "session/commfunc.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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

// Memory pools: each piece its own heap block, chained to its pool.
namespace {
constexpr int STUB_POOLS = 512;                 // entry 0 unused, as in the real table
struct StubPiece { StubPiece* next; long pad; };  // keeps the payload 16-byte aligned
StubPiece* stubPools[STUB_POOLS];
bool stubInUse[STUB_POOLS];
char stubEmpty[1];
bool stubValid(MemPool p) { return p > 0 && p < STUB_POOLS && stubInUse[p]; }
}  // namespace

void mpPoolInit()
{
    memset(stubPools, 0, sizeof stubPools);
    memset(stubInUse, 0, sizeof stubInUse);
}
int mpCreate(int)
{
    for (int p = 1; p < STUB_POOLS; ++p)
        if (!stubInUse[p]) { stubInUse[p] = true; stubPools[p] = nullptr; return p; }
    return MEMPOOL_INVALID;
}
void* mpAlloc(MemPool pool, long size)
{
    if (!stubValid(pool) || size < 1) return nullptr;
    StubPiece* piece = static_cast<StubPiece*>(ZQ_MALLOC(sizeof(StubPiece) + (size_t)size));
    if (!piece) return nullptr;
    piece->next = stubPools[pool];
    stubPools[pool] = piece;
    return piece + 1;
}
char* mpStrDup(MemPool pool, const char* text)
{
    if (!*text) return stubValid(pool) ? stubEmpty : nullptr;
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(mpAlloc(pool, (long)n));
    if (copy) memcpy(copy, text, n);
    return copy;
}
void mpDestroy(MemPool pool)
{
    if (!stubValid(pool)) return;
    for (StubPiece* p = stubPools[pool]; p;) {
        StubPiece* next = p->next;
        ZQ_FREE(p);
        p = next;
    }
    stubPools[pool] = nullptr;
    stubInUse[pool] = false;
}
void mpDestroyAll()
{
    for (int p = 1; p < STUB_POOLS; ++p) mpDestroy(p);
}

// Communication layer: no methods are loaded yet.
void commInitGlobalFuncTable() {}
void commGlobalTerminate() {}
void commMutexInit() {}
void commMutexDestroy() {}

// File primitives.
void fioMutexInit() {}
void fioMutexDestroy() {}

// Privilege layer: a path given with a "/" must name an executable file;
// no PATH search.
struct ExtP { int realUid; };
int psWhoAmI(const char* programName, char** path)
{
    if (!programName || !*programName) return 0;
    struct stat st;
    if (!strchr(programName, '/') || access(programName, X_OK) != 0 ||
        stat(programName, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    *path = ZQ_STRDUP(programName);
    return 0;
}
ExtP* psExtPConstructor(char* programPath)
{
    ExtP* p = static_cast<ExtP*>(ZQ_CALLOC(1, sizeof(ExtP)));
    if (p) p->realUid = (int)getuid();
    if (programPath) {
        char* slash = strrchr(programPath, '/');
        if (slash) slash[1] = '\0';
    }
    return p;
}
void psCleanUpatExit() { psUnInitialization(); }

// Message family (until the message module lands): names the message only.
int nlsprintf(char* buffer, unsigned number, ...)
{
    return sprintf(buffer, "message %u", number);
}

// --- Trace switches: class names and ALL only, no aggregates. ---------------
static const struct { const char* name; int code; } stubClasses[] = {
    {"ADMIN",2},{"API",3},{"AUDIT",4},{"COMM",5},{"COMMDETAIL",6},{"COMMFULL",7},
    {"COMPRESS",8},{"CONFIG",9},{"DIRDETAIL",10},{"DIROPS",11},{"ENTER",13},
    {"ERROR",14},{"EXIT",15},{"FILELISTS",16},{"FILEOPS",17},{"FIOATTRIBS",18},
    {"FS",19},{"GENERAL",20},{"INCR",21},{"MEMORY",28},{"MESSAGES",29},{"NLS",30},
    {"POLICY",33},{"PREFIX",34},{"SESSION",35},{"SESSVERB",36},{"TIMESTAMP",40},
    {"TXN",42},{"VERBINFO",44},{"TEST",48},{"STATS",49},{"OPTIONS",9},
};
static int stubTracing = 0;

int trEnable(const char* list)
{
    char buf[1024];
    snprintf(buf, sizeof buf, "%s", list ? list : "");
    for (char* tok = strtok(buf, " \t"); tok; tok = strtok(nullptr, " \t")) {
        unsigned char on = 1;
        if (*tok == '-') { on = 0; tok++; }
        for (char* p = tok; *p; p++) *p = (char)toupper((unsigned char)*p);
        if (strcmp(tok, "ALL") == 0) {
            for (int c = 0; c < TR_CLASS_COUNT; c++)
                if (c != TR_TIMESTAMP && c != TR_PREFIX) Trace[c] = on;
            continue;
        }
        bool known = false;
        for (const auto& c : stubClasses)
            if (strcmp(c.name, tok) == 0) { Trace[c.code] = on; known = true; }
        if (!known) return -1;
    }
    stubTracing = 1;
    return 0;
}
int  trBegin(const char* name) { return (name && strlen(name) > 1023) ? -1 : 0; }
int  trMaxLen(unsigned long) { return 0; }
int  trProcTestFlags(char*) { return 0; }
void trStartTracing() { stubTracing = 1; }
void trStopTracing() { stubTracing = 0; }
int  trGetTraceState() { return stubTracing; }

// --- Messages: the number only, until the repository reader lands. ----------
int nlprintf(unsigned msgNum, ...)
{
    return printf("(message %u)\n", msgNum);
}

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

// --- Wildcard patterns: the pattern text is kept and matched directly. ----------
// Layout: 16-bit minimum length, 16-bit frame count, the text with its zero.
int mxSetSpecialChars(int platform, mxCharSet* set)
{
    if (platform != MX_PLATFORM_LOCAL || !set) return 109;
    memset(set, 0, sizeof *set);
    memcpy(set->chars, "?*/\0[-]\\.\\\\", 11);
    set->flag = 1;
    set->platform = platform;
    return 0;
}

int mxCompile(const char* pattern, uint8_t* out, int outSize, int* used, const mxCharSet* set)
{
    char text[4200];
    const char* prefix = (set && set->flag && pattern[0] != '/') ? "/.../" : "";
    if (strlen(pattern) + strlen(prefix) >= sizeof text) return RC_PATTERN_TOO_LONG;
    strcpy(text, prefix);
    strcat(text, pattern);
    // codeSize follows the byte code's sizes: 4-byte header, literal runs of
    // 3 + n bytes, classes of 33, one byte per wildcard and for the end.
    int minLen = 0, frames = 0, codeSize = 4 + 1;
    bool inLiteral = false;
    for (size_t i = 0; text[i]; i++) {
        char c = text[i];
        if (c == '[') {
            size_t j = i + 1;
            if (text[j] == ']' || text[j] == '-') j++;
            for (; text[j] && text[j] != ']'; j++)
                if (text[j] == '\\' && !text[++j]) return RC_PATTERN_SYNTAX;
            if (!text[j]) return RC_PATTERN_SYNTAX;
            i = j; minLen++; codeSize += 33; inLiteral = false;
        } else if (strncmp(text + i, "...", 3) == 0) {
            if (i == 0 || text[i - 1] != '/') return RC_DIRWILD_NO_SEP_BEFORE;
            if (!text[i + 3]) return RC_PATTERN_SYNTAX;
            if (text[i + 3] != '/') return RC_DIRWILD_NO_SEP_AFTER;
            i += 2; frames++; minLen--; codeSize += 1; inLiteral = false;
        } else if (c == '*' || c == '?') {
            if (c == '*') frames++; else minLen++;
            codeSize += 1; inLiteral = false;
        } else {
            minLen++;
            codeSize += inLiteral ? 1 : 4;
            inLiteral = true;
        }
    }
    int need = 4 + (int)strlen(text) + 1;
    if (codeSize > outSize || need > outSize) return RC_PATTERN_TOO_LONG;
    if (minLen < 0) minLen = 0;
    memcpy(out, &minLen, 2);
    memcpy(out + 2, &frames, 2);
    memcpy(out + 4, text, strlen(text) + 1);
    if (used) *used = need;
    return 0;
}

static bool classHas(const char** pp, unsigned char c)
{
    const char* p = *pp + 1;
    bool hit = false, first = true;
    int prev = -1;
    for (; *p && (first || *p != ']'); first = false) {
        int m = (unsigned char)*p;
        if (*p == '\\') m = (unsigned char)*++p;
        else if (*p == '-' && prev >= 0 && p[1] && p[1] != ']') {
            int hi = (unsigned char)(p[1] == '\\' ? p[2] : p[1]);
            if (c >= prev && c <= hi) hit = true;
            p += p[1] == '\\' ? 3 : 2;
            prev = -1;
            continue;
        }
        if (m == c) hit = true;
        prev = m;
        p++;
    }
    *pp = *p ? p + 1 : p;
    return hit && c != '/';
}

static bool matchFrom(const char* p, const char* n, const char* start)
{
    for (;;) {
        if (strncmp(p, "...", 3) == 0) {
            const char* from = (n > start && n[-1] == '/') ? n - 1 : n;
            for (const char* k = from; ; k++) {
                if (matchFrom(p + 3, k, start)) return true;
                if (!*k) return false;
            }
        }
        switch (*p) {
        case '\0': return *n == '\0';
        case '*':
            for (const char* k = n; ; k++) {
                if (matchFrom(p + 1, k, start)) return true;
                if (!*k || *k == '/') return false;
            }
        case '?':
            if (!*n || *n == '/') return false;
            p++; n++; break;
        case '[':
            if (!*n || !classHas(&p, (unsigned char)*n)) return false;
            n++; break;
        default:
            if (*p != *n) return false;
            p++; n++;
        }
    }
}

int mxMatch(const uint8_t* compiled, const char* name, const mxCharSet*)
{
    uint16_t minLen;
    memcpy(&minLen, compiled, 2);
    if (strlen(name) < minLen) return 0;
    return matchFrom((const char*)compiled + 4, name, name) ? 1 : 0;
}

int mxDisplayPattern(const uint8_t* compiled, char* out, int outSize, int platform)
{
    if (platform != MX_PLATFORM_LOCAL) return 109;
    const char* text = (const char*)compiled + 4;
    if ((int)strlen(text) + 1 > outSize) return RC_PATTERN_TOO_LONG;
    memcpy(out, text, strlen(text) + 1);
    return 0;
}
