// Declarations of the least versions in pending_stubs.cpp whose modules
// (and headers) have not landed yet. Each group leaves with its module.
#pragma once

// Landed: the message family and the trace facility (their own headers).
#include "runtime/msgout.h"
#include "runtime/trace.h"

// File primitives: a directory with its missing parents.
int fioBuildPath(const char* path);

// Session control (sign-on issue): the slots a session is made with.
struct Sess_o;
int GetPassword(Sess_o* sess);
int NegotiateSession(Sess_o* sess);
int PasswordExpiredGenerate(Sess_o* sess);

#include "runtime/retcodes.h"

#include <cstddef>
#include <cstdint>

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
