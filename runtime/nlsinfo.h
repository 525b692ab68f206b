// The national-language object: the table of string functions through which
// every module handles text that a user or the server may see, with the
// number separators and the date and time formats. One per process: `nls`.
#pragma once
#include <cstddef>

constexpr int NLS_FMT_LEN  = 12;   // date and time format strings
constexpr int NLS_AMPM_LEN = 6;

struct NlsInfoObject {
    int   envKind;                       // 1 = single-byte environment
    char  dateSep;                       // third character of the date format
    char  timeSep;                       // third character of the time format
    char  thousandsSep;
    char  decimalSep;
    char  decimalSepCopy;
    char  dateFmt[NLS_FMT_LEN];
    char  timeFmt[NLS_FMT_LEN];
    char  amText[NLS_AMPM_LEN];
    char  pmText[NLS_AMPM_LEN];
    int   codeSetState;

    size_t (*StrLen)(const char*);
    size_t (*StrLen2)(const char*);
    size_t (*StrLen3)(const char*);
    int    (*StrIsEmpty)(const char*);
    char*  (*StrCat)(char*, const char*);
    char*  (*StrNCat)(char*, const char*, size_t);
    char*  (*StrCpy)(char*, const char*);
    char*  (*StrNCpy)(char*, const char*, size_t);
    int    (*StrCmp)(const char*, const char*);
    int    (*StrNCmp)(const char*, const char*, size_t);
    char*  (*StrChr)(const char*, int);
    char*  (*StrrChr)(const char*, int);
    size_t (*StrSpn)(const char*, const char*);
    size_t (*StrCSpn)(const char*, const char*);
    char*  (*StrPBrk)(const char*, const char*);
    char*  (*StrStr)(const char*, const char*);
    char*  (*StrTok)(char*, const char*);
    char*  (*StrDup)(const char*);
    int    (*StriCmp)(const char*, const char*);
    char*  (*StrUpper)(char*);
    char*  (*StrLower)(char*);
    char*  (*CharAdv)(const char*);
    char*  (*CharBack)(const char* start, const char* pos);
    int    (*CharSize)(const char*);
    int    (*IsSpace)(const char*);
    int    (*IsSBCSStr)(const char*);
    int    (*InitCS)(void);
    int    (*CSSpace)(void);
    int    (*GetcType)(const char*);
    int    (*setDateFmt)(NlsInfoObject*);
    int    (*setTimeFmt)(NlsInfoObject*);
    int    (*IsAlpha)(int);
    int    (*IsLower)(int);
    int    (*IsUpper)(int);
    int    (*ToLower)(int);
    int    (*ToUpper)(int);
};

extern NlsInfoObject nls;

// The any-match and exact-match wildcard texts of this platform, set with
// the option defaults.
extern char gStrOSAnyMatch[8];
extern char gStrOSExactMatch[8];

NlsInfoObject* newNlsInfoObject();          // zero-fills nls and returns it
// Every slot, then the formats of the option record (the first of each table
// without one) and number format 1; 0.
int  initNlsInfoObject(NlsInfoObject* obj);
int  nlsInit();                             // the slots of nls only
void destroyNlsInfoObject(NlsInfoObject* obj);
int  nlsTerm();

// The two format slots: apply the date_format or time_format value of the
// option record (0 when there is none yet); 0.
int  setDateFmt(NlsInfoObject* obj);
int  setTimeFmt(NlsInfoObject* obj);

// The same with a given value: 0 to 5 dates, 0 to 4 times; 0 when applied,
// -1 for another value, which leaves the format string. Either way the
// separator becomes the third character of the format, and a time format
// call clears the AM and PM texts first (value 4 sets "AM" and "PM").
int  nlsApplyDateFormat(NlsInfoObject* obj, int value);
int  nlsApplyTimeFormat(NlsInfoObject* obj, int value);
// Number formats 1 to 6 as thousands and decimal separators; 0 when applied,
// -1 for a value outside 1 to 6 (nothing changes).
int  nlsApplyNumberFormat(NlsInfoObject* obj, int value);
