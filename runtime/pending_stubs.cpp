// Least versions of operations whose own modules have not landed yet. Each
// definition leaves this file when its module arrives; the file goes when
// it is empty.
#include "fileaccess/fileprim.h"
#include "runtime/memheap.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/optrecord.h"
#include "runtime/pending_stubs.h"
#include "runtime/trace.h"

#include <cctype>
#include <cerrno>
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


// File primitives.
void fioMutexInit() {}
void fioMutexDestroy() {}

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
void trStartTracing() { stubTracing = 1; }
void trStopTracing() { stubTracing = 0; }
int  trGetTraceState() { return stubTracing; }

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

// Trace sequence number and prefix-less output (until the trace module lands).
static uint16_t stubTraceSeq = 0;
uint16_t trGetSeqNum() { return stubTraceSeq; }
void trSetSeqNum(uint16_t number) { stubTraceSeq = number; }
int trPrint(const char* format, ...)
{
    va_list a; va_start(a, format); int n = vfprintf(stderr, format, a); va_end(a); return n;
}

// Message family: until it lands every message is unavailable.
#include "runtime/pending_stubs.h"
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

// Session control: until the sign-on issue lands, the slots a session is
// made with.
#include "runtime/retcodes.h"
int GetPassword(Sess_o*) { return RC_AUTH_FAILURE; }
int NegotiateSession(Sess_o*) { return RC_SYSTEM_ERROR; }
int PasswordExpiredGenerate(Sess_o*) { return RC_SYSTEM_ERROR; }
