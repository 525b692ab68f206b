// The privilege object ExtP: the running program's own file, the owner id
// that a set-user-id program may switch to in nested enable and disable
// pairs, and whether the process may use the stored password. Also the
// prompt test, the session pool and the clean-up at exit.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>

struct ExtP {
    uint32_t realUid;      // getuid() at start-up
    uint32_t ownerUid;     // owner of the program file
    uint32_t ownerGid;     // group of the program file
    uint32_t nesting;      // enables open
    uint32_t setUid;       // the program file has the set-user-id bit
    uint32_t switchUid;    // enable and disable switch the effective user id
    uint32_t authorized;   // the process may use the stored password
};

// Full path of the running program's file (from "/proc/self/exe", never
// from the caller's PATH). 0 and a new heap copy in *pathOut; -1 when no
// executable regular file is found. The name is only traced.
int psWhoAmI(const char* progName, char** pathOut);

// Builds a privilege object from the program path, drops the effective
// user id to the real one (a failed drop ends the program), and cuts the
// path after its last "/". psInitialization keeps both in the system
// information record.
ExtP* psExtPConstructor(char* progPath);

// The process's privilege object, or null before psInitialization.
ExtP* psGetExtP();

// Directory of the program file with a trailing "/" ("" before
// psInitialization).
const char* psGetProgramDir();

// Open and close one level of raised privilege; only the outermost pair
// switches. 1 when the effective user id was switched, 0 when nothing had
// to switch, -1 when raising failed (logged; the caller goes on as its user).
// A failed drop back ends the program. errno is kept.
int psExtPEnable();
int psExtPDisable();

int  psGetpswdA();   // the authorized flag; 0 without a privilege object
void psSetpswdA();

// 1 when paths and settings may be taken from the caller's environment: not
// so in a program that runs with more privilege than its caller (set-user-id
// run by another user, or any secure execution). The password folder and
// the system options file then come from trusted places only.
int psCallerEnvTrusted();

// 0 when the process's group is the terminal's foreground group, else 137.
int psCanPrompt();

// The session's pool: units + 25 KB chunks; shared memory when asked.
MemPool psCreateSessionPool(int units, int shared);

void psGetApiPath();      // nothing on this platform
void psCleanUpatExit();   // frees the program path and the privilege object of the record
