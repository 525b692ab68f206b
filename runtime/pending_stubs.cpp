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
