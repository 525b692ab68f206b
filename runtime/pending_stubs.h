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

// Message family: a message into a caller's buffer (0, or -1 with
// "?????"), and to the user.
int nlMessage(unsigned msgNum, char* buffer, ...);
int nlprintf(unsigned msgNum, ...);

// File primitives: a directory with its missing parents.
int fioBuildPath(const char* path);

// Session control (sign-on issue): the slots a session is made with.
struct Sess_o;
int GetPassword(Sess_o* sess);
int NegotiateSession(Sess_o* sess);
int PasswordExpiredGenerate(Sess_o* sess);
