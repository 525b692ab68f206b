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

// File specification (file-access issue; the record is the least version
// in fileaccess/fioattrib.h): making one and setting its parts.
struct fileSpec_t;
fileSpec_t* fmNewFileSpec(const char* fs, const char* hl, const char* ll);
void        fmDeleteFileSpec(fileSpec_t* spec);
int         fmSetfsID(fileSpec_t* spec, uint32_t fsID);
int         fmSetPathName(fileSpec_t* spec, const char* text);
int         fmSetFileName(fileSpec_t* spec, const char* text);

// Restore and miscellaneous verbs (a later verbs issue): the node's own
// registration.
struct Sess_o;
int cuOpenReg(Sess_o* sess, const char* password, const char* contact);
