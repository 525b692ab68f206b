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

// National-language object: the single-byte slots the text, pattern and
// code-page functions use, until the national-language module lands. Like
// the real one, `nls` starts empty and nlsInit fills it.
#include "runtime/nlsinfo.h"

#include <cctype>
#include <cstring>

NlsInfoObject nls;

static int   stubCharSize(const char*) { return 1; }
static char* stubCharAdv(const char* p) { return p && *p ? const_cast<char*>(p + 1) : const_cast<char*>(p); }
static int   stubIsSpace(const char* p) { return p && isspace((unsigned char)*p); }
static int   stubIsSBCSStr(const char*) { return 1; }
static char* stubStrChr(const char* s, int c)
{
    return s && *s ? const_cast<char*>(strchr(s, c)) : nullptr;
}
static char* stubStrUpper(char* s)
{
    for (char* p = s; p && *p; ++p) *p = (char)toupper((unsigned char)*p);
    return s;
}
static char* stubStrLower(char* s)
{
    for (char* p = s; p && *p; ++p) *p = (char)tolower((unsigned char)*p);
    return s;
}

int nlsInit()
{
    nls.envKind  = 1;
    nls.StrLen   = strlen;
    nls.StrCpy   = strcpy;
    nls.StrCmp   = strcmp;
    nls.StrNCmp  = strncmp;
    nls.StrChr   = stubStrChr;
    nls.StrUpper = stubStrUpper;
    nls.StrLower = stubStrLower;
    nls.CharAdv  = stubCharAdv;
    nls.CharSize = stubCharSize;
    nls.IsSpace  = stubIsSpace;
    nls.IsSBCSStr = stubIsSBCSStr;
    nls.IsAlpha  = isalpha;
    nls.IsLower  = islower;
    nls.IsUpper  = isupper;
    nls.ToLower  = tolower;
    nls.ToUpper  = toupper;
    return 0;
}

// Dates (until the date module lands): the local date, formatted month/day/year.
#include "runtime/zqtypes.h"
#include <ctime>

void dateLocal(nfDate* date)
{
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    unsigned year = 1900 + tm.tm_year;
    date->b[0] = (uint8_t)(year >> 8);
    date->b[1] = (uint8_t)year;
    date->b[2] = (uint8_t)(tm.tm_mon + 1);
    date->b[3] = (uint8_t)tm.tm_mday;
    date->b[4] = (uint8_t)tm.tm_hour;
    date->b[5] = (uint8_t)tm.tm_min;
    date->b[6] = (uint8_t)tm.tm_sec;
}

int dateFmt(const nfDate* date, char* dateText, char* timeText)
{
    if (dateText)
        snprintf(dateText, 12, "%02u/%02u/%04u", date->b[2] % 100u, date->b[3] % 100u,
                 (unsigned)(date->b[0] << 8 | date->b[1]) % 10000u);
    if (timeText)
        return snprintf(timeText, 12, "%02u:%02u:%02u", date->b[4], date->b[5], date->b[6]);
    return 0;
}

// Message family (until the message module lands): names the message only.
int nlsprintf(char* buffer, unsigned number, ...)
{
    return sprintf(buffer, "message %u", number);
}
