// Interfaces of modules that have not landed yet, as their owners describe
// them; the least versions are in pending_stubs.cpp. A declaration leaves
// this file when its module's own header arrives.
#pragma once
#include "runtime/retcodes.h"

#include <cstddef>
#include <cstdint>

// --- Wildcard patterns -------------------------------------------------------
struct mxCharSet {
    char    chars[12];   // one, any, dirsep, drivesep, open, range, close, escape, dirwild, net1, net2, 0
    int32_t flag;        // directory wildcard on, relative patterns match anywhere
    int32_t platform;
};
constexpr int MX_PLATFORM_LOCAL = 12;
int mxSetSpecialChars(int platform, mxCharSet* set);
int mxCompile(const char* pattern, uint8_t* out, int outSize, int* used, const mxCharSet* set);
int mxMatch(const uint8_t* compiled, const char* name, const mxCharSet* set);
int mxDisplayPattern(const uint8_t* compiled, char* out, int outSize, int platform);

// --- National language -------------------------------------------------------
extern char gStrOSAnyMatch[8];
extern char gStrOSExactMatch[8];

// --- Messages and trace ------------------------------------------------------
int  nlprintf(unsigned msgNum, ...);
int  trBegin(const char* name);
int  trEnable(const char* list);
int  trMaxLen(unsigned long max);
int  trProcTestFlags(char* list);
void trStartTracing();
void trStopTracing();
int  trGetTraceState();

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
