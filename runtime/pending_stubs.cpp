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

// Client type of the option object: until it lands, tests may choose one.
static cliType_t stubClientType = ctCLBackup;
void optStubSetClientType(cliType_t type) { stubClientType = type; }
int optGetClientType(optionObject*, cliType_t* out) { *out = stubClientType; return 0; }

// The national-language object (string table `nls`): the least the message
// object needs until its module lands: the formats, separators and StrDup.
#include "runtime/memheap.h"
#include "runtime/nlsinfo.h"
#include <cstring>

NlsInfoObject nls;

static char* stubStrDup(const char* s) { return s ? ZQ_STRDUP(s) : nullptr; }

int nlsApplyDateFormat(NlsInfoObject* obj, int value)
{
    static const char* const fmts[] = { "%m/%d/%Y", "%m/%d/%Y", "%d-%m-%Y", "%Y-%m-%d", "%d.%m.%Y", "%Y.%m.%d" };
    if (value >= 0 && value <= 5) strcpy(obj->dateFmt, fmts[value]);
    obj->dateSep = obj->dateFmt[2];
    return 0;
}

int nlsApplyTimeFormat(NlsInfoObject* obj, int value)
{
    static const char* const fmts[] = { "%H:%M:%S", "%H:%M:%S", "%H,%M,%S", "%H.%M.%S", "%I:%M:%S%p" };
    obj->amText[0] = obj->pmText[0] = '\0';
    if (value >= 0 && value <= 4) strcpy(obj->timeFmt, fmts[value]);
    if (value == 4) { strcpy(obj->amText, "AM"); strcpy(obj->pmText, "PM"); }
    obj->timeSep = obj->timeFmt[2];
    return 0;
}

int nlsApplyNumberFormat(NlsInfoObject* obj, int value)
{
    static const char seps[][2] = { {',', '.'}, {',', ','}, {' ', ','}, {' ', '.'}, {'.', ','}, {'\'', ','} };
    if (value < 1 || value > 6) return -1;
    obj->thousandsSep = seps[value - 1][0];
    obj->decimalSep = obj->decimalSepCopy = seps[value - 1][1];
    return 0;
}

static int stubSetDateFmt(NlsInfoObject* obj)
{
    clientOptions* rec = optGetThreadOptionP();
    return nlsApplyDateFormat(obj, rec ? rec->date_format : 0);
}
static int stubSetTimeFmt(NlsInfoObject* obj)
{
    clientOptions* rec = optGetThreadOptionP();
    return nlsApplyTimeFormat(obj, rec ? rec->time_format : 0);
}

NlsInfoObject* newNlsInfoObject() { memset(&nls, 0, sizeof nls); return &nls; }
int initNlsInfoObject(NlsInfoObject* obj)
{
    obj->envKind = 1;
    obj->StrLen = obj->StrLen2 = obj->StrLen3 = strlen;
    obj->StrDup = stubStrDup;
    obj->setDateFmt = stubSetDateFmt;
    obj->setTimeFmt = stubSetTimeFmt;
    nlsApplyDateFormat(obj, 0);
    nlsApplyTimeFormat(obj, 0);
    nlsApplyNumberFormat(obj, 1);
    return 0;
}
void destroyNlsInfoObject(NlsInfoObject*) {}
