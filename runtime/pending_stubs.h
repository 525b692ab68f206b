// Interfaces of modules that have not landed yet, as their owners describe
// them; the least versions are in pending_stubs.cpp. A declaration leaves
// this file when its module's own header arrives.
#pragma once
#include "runtime/retcodes.h"

#include <cstddef>
#include <cstdint>

// --- National language -------------------------------------------------------
extern char gStrOSAnyMatch[8];
extern char gStrOSExactMatch[8];

// --- Messages and trace ------------------------------------------------------
int  nlprintf(unsigned msgNum, ...);
int  trBegin(const char* name);
int  trEnable(const char* list);
int  trMaxLen(unsigned long max);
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
