// Least versions of operations whose own modules have not landed yet. Each
// definition leaves this file when its module arrives; the file goes when
// it is empty.
#include "fileaccess/fileprim.h"
#include "runtime/memheap.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/optrecord.h"
#include "runtime/trace.h"

#include <cerrno>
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
