// Interfaces of modules that have not landed yet, as their owners describe
// them; the least versions are in pending_stubs.cpp. A declaration leaves
// this file when its module's own header arrives.
#pragma once
#include "runtime/retcodes.h"

#include <cstddef>
#include <cstdint>

// Landed: the message family and the trace facility (their own headers).
#include "runtime/msgout.h"
#include "runtime/trace.h"

// --- National language -------------------------------------------------------
extern char gStrOSAnyMatch[8];
extern char gStrOSExactMatch[8];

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

// File primitives: a directory with its missing parents.
int fioBuildPath(const char* path);

// Session control (sign-on issue): the slots a session is made with.
struct Sess_o;
int GetPassword(Sess_o* sess);
int NegotiateSession(Sess_o* sess);
int PasswordExpiredGenerate(Sess_o* sess);
