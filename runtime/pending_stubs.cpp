// Least versions of operations whose own modules have not landed yet. Each
// definition leaves this file when its module arrives; the file goes when
// it is empty. Declarations that no landed header holds are in
// pending_stubs.h.
#include "runtime/pending_stubs.h"
#include "runtime/nlsinfo.h"
#include "runtime/trace.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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
void nlResetErrorLogName(const char*) {}
void nlNoteOptionFormat(int) {}

// --- National language --------------------------------------------------------
NlsInfoObject nls;
char gStrOSAnyMatch[8]   = "*";
char gStrOSExactMatch[8] = "?";
int nlsApplyDateFormat(NlsInfoObject*, int value) { return (value >= 0 && value <= 5) ? 0 : -1; }
int nlsApplyTimeFormat(NlsInfoObject*, int value) { return (value >= 0 && value <= 4) ? 0 : -1; }
int nlsApplyNumberFormat(NlsInfoObject*, int value) { return (value >= 1 && value <= 6) ? 0 : -1; }

// --- Start-up -------------------------------------------------------------------
int IsClusterServerRunning() { return 0; }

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

// --- Text utilities -------------------------------------------------------------
int Abbrev(const char* token, const char* keyword, int minLen)
{
    if (!token || !keyword || !*token) return 0;
    size_t t = strlen(token);
    if (t > strlen(keyword)) return 0;
    size_t n = t > (size_t)minLen ? t : (size_t)minLen;
    return strncmp(token, keyword, n) == 0 ? 1 : 0;
}

void GetToken(char** cursor, char* out)
{
    char* p = *cursor;
    while (*p && isspace((unsigned char)*p)) p++;
    while (*p && !isspace((unsigned char)*p)) *out++ = *p++;
    *out = '\0';
    *cursor = p;
}

int GetQuotedToken(char** cursor, char* out)
{
    char* p = *cursor;
    int rc = 0;
    while (*p && isspace((unsigned char)*p)) p++;
    if (*p == '"' || *p == '\'') {
        char q = *p++;
        while (*p && *p != q) *out++ = *p++;
        if (*p == q) p++;
        else rc = RC_TOKEN_QUOTE;
    } else {
        while (*p && !isspace((unsigned char)*p)) {
            if (*p == '"' || *p == '\'') { rc = RC_TOKEN_QUOTE; break; }
            *out++ = *p++;
        }
    }
    *out = '\0';
    *cursor = p;
    return rc;
}

char* StrUpper(char* text)
{
    for (char* p = text; p && *p; p++) *p = (char)toupper((unsigned char)*p);
    return text;
}

char* StrLower(char* text)
{
    for (char* p = text; p && *p; p++) *p = (char)tolower((unsigned char)*p);
    return text;
}

int utilParseToggle(char* text, int yesValue, int noValue)
{
    static const char* yes[] = {"YES","YE","Y","YUP","TRUE","T","ON","YOUBETCHA","OUI","SI",
                                "JA","1","COOL","AFFIRMATIVE","10-4","WAY","EXCELLENT","BODACIOUS","SURE"};
    static const char* no[]  = {"NO","N","NOPE","FALSE","F","OFF","OF","NOWAYMAN","NON","NEIN",
                                "0","UNCOOL","NEGATIVE","BOGUS"};
    if (!text) return TOGGLE_NONE;
    StrUpper(text);
    for (const char* w : yes) if (strcmp(w, text) == 0) return yesValue;
    for (const char* w : no)  if (strcmp(w, text) == 0) return noValue;
    return TOGGLE_NONE;
}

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
    if (strlen(pattern) + strlen(prefix) >= sizeof text) return RC_MX_BUFFER;
    strcpy(text, prefix);
    strcat(text, pattern);
    int minLen = 0, frames = 0;
    for (size_t i = 0; text[i]; i++) {
        char c = text[i];
        if (c == '[') {
            size_t j = i + 1;
            if (text[j] == ']' || text[j] == '-') j++;
            for (; text[j] && text[j] != ']'; j++)
                if (text[j] == '\\' && !text[++j]) return RC_MX_CLASS;
            if (!text[j]) return RC_MX_CLASS;
            i = j; minLen++;
        } else if (strncmp(text + i, "...", 3) == 0) {
            if (i == 0 || text[i - 1] != '/') return RC_MX_DIRWILD_SEP;
            if (!text[i + 3]) return RC_MX_CLASS;
            if (text[i + 3] != '/') return RC_MX_DIRWILD_END;
            i += 2; frames++; minLen--;
        } else if (c == '*') {
            frames++;
        } else {
            minLen++;
        }
    }
    int need = 4 + (int)strlen(text) + 1;
    if (need > outSize) return RC_MX_BUFFER;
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
    if ((int)strlen(text) + 1 > outSize) return RC_MX_BUFFER;
    memcpy(out, text, strlen(text) + 1);
    return 0;
}
