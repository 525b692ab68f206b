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
