// Interfaces of modules that have not landed yet, as their owners describe
// them; the least versions are in pending_stubs.cpp. A declaration leaves
// this file when its module's own header arrives.
#pragma once
#include "runtime/nlsinfo.h"

#include <cstddef>
#include <cstdint>

// --- Text and keyword utilities ---------------------------------------------
// 1 when token abbreviates keyword: not empty, not longer, and equal in the
// first max(token length, minimum) characters. Case matters.
int   Abbrev(const char* token, const char* keyword, int minLen);
// Blank-delimited word at *cursor into out; the cursor ends after it.
void  GetToken(char** cursor, char* out);
// Like GetToken, but a word opened by a double or single quote runs to the
// same quote. 0, or 177 for a missing closing quote or a quote inside a word.
int   GetQuotedToken(char** cursor, char* out);
constexpr int RC_TOKEN_QUOTE = 177;
// Upper-cases text in place; the yes value for a yes word, the no value for
// a no word, else -9999.
int   utilParseToggle(char* text, int yesValue, int noValue);
constexpr int TOGGLE_NONE = -9999;
char* StrUpper(char* text);
char* StrLower(char* text);

// --- Wildcard patterns -------------------------------------------------------
struct mxCharSet {
    char    chars[12];   // one, any, dirsep, drivesep, open, range, close, escape, dirwild, net1, net2, 0
    int32_t flag;        // directory wildcard on, relative patterns match anywhere
    int32_t platform;
};
constexpr int MX_PLATFORM_LOCAL = 12;
constexpr int RC_MX_BUFFER      = 146;
constexpr int RC_MX_CLASS       = 147;
constexpr int RC_MX_DIRWILD_END = 148;
constexpr int RC_MX_DIRWILD_SEP = 149;
constexpr int RC_MX_DBCS        = 176;
int mxSetSpecialChars(int platform, mxCharSet* set);
int mxCompile(const char* pattern, uint8_t* out, int outSize, int* used, const mxCharSet* set);
int mxMatch(const uint8_t* compiled, const char* name, const mxCharSet* set);
int mxDisplayPattern(const uint8_t* compiled, char* out, int outSize, int platform);

// --- National language -------------------------------------------------------
extern char gStrOSAnyMatch[8];
extern char gStrOSExactMatch[8];

// --- Messages, error log, trace ----------------------------------------------
int  nlprintf(unsigned msgNum, ...);
void nlResetErrorLogName(const char* name);
// Notes that an option fixed a format, so the repository default is not
// applied over it: 1 date, 2 time, 3 number.
void nlNoteOptionFormat(int which);
int  trBegin(const char* name);
int  trEnable(const char* list);
int  trMaxLen(unsigned long max);
int  trProcTestFlags(char* list);
void trStartTracing();
void trStopTracing();
int  trGetTraceState();

// --- Start-up: file-subsystem record -----------------------------------------
int IsClusterServerRunning();

// --- Communication methods -----------------------------------------------------
struct commMethodRow {
    const char* keyword;
    uint16_t    minLen;
    uint16_t    code;
    const char* displayName;
    uint32_t    envMask;
};
// Ends with the row whose display name is "INVALID" and code 0.
extern const commMethodRow commMethodTable[];
