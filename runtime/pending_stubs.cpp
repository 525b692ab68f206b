// Least versions of operations whose own modules have not landed yet. Each
// definition leaves this file when its module arrives; the file goes when
// it is empty.
#include "fileaccess/fileprim.h"
#include "jur/psinit.h"
#include "jur/psprivilege.h"
#include "runtime/memheap.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/optrecord.h"
#include "runtime/trace.h"
#include "session/commfunc.h"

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

// Trace sequence number and prefix-less output (until the trace module lands).
static uint16_t stubTraceSeq = 0;
uint16_t trGetSeqNum() { return stubTraceSeq; }
void trSetSeqNum(uint16_t number) { stubTraceSeq = number; }
int trPrint(const char* format, ...)
{
    va_list a; va_start(a, format); int n = vfprintf(stderr, format, a); va_end(a); return n;
}
