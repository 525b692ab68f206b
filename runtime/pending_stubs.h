// Declarations of the least versions in pending_stubs.cpp whose modules
// (and headers) have not landed yet. Each group leaves with its module.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Shared memory pools (runtime/mempool.h).
void  mpSetShmPoolBit(MemPool pool);
int   mpGetShmPoolID(MemPool pool);
void* mpGetShmPoolAddr(MemPool pool);

// Test flags and timing instruments.
struct trTestFlag {
    uint8_t  set;
    uint32_t value;
};
constexpr int TR_TEST_FLAGS = 48;
extern trTestFlag trTestVec[TR_TEST_FLAGS];
enum : int { TF_BUMPDAYS = 2, TF_DISABLENONBLOCKING = 22, TF_POLLDELAYTIME = 23, TF_MAXTCPRECVSIZE = 27 };
void trPrintInstr(int event);

// Message family: a message into a caller's buffer (0, or -1 with
// "?????"), and to the user.
int nlMessage(unsigned msgNum, char* buffer, ...);
int nlprintf(unsigned msgNum, ...);
int nlfprintf(FILE* stream, unsigned msgNum, ...);

// File primitives: a directory with its missing parents.
int fioBuildPath(const char* path);

// Option object (options issue): the client type, the server-supplied
// options and the keyword look-up.
struct optionObject;
enum cliType_t : int;
int optGetClientType(optionObject* obj, cliType_t* out);
int optApplyServerOption(optionObject* obj, int id, const char* value, int forced);
int optTypeFreeOptions(optionObject* obj, uint8_t sources);
int optGetOptionId(const char* token);
// Tests see what reached the option layer: id, value and force of each
// applied server option, and the sources freed.
struct optStubServerOption { int id; char value[256]; int forced; };
extern optStubServerOption optStubApplied[64];
extern int optStubAppliedCount;
extern int optStubFreedSources;

// Include-exclude and directory-exclude entries of the option record
// (options issue, runtime/optentries.h).
struct pmMgmtClass;
constexpr int IE_INCLUDE = 1, IE_EXCLUDE = 2;
constexpr int IE_FUNC_ALL = 1, IE_FUNC_ARCHIVE = 2, IE_FUNC_BACKUP = 3,
              IE_FUNC_SPACEMGMT = 4, IE_FUNC_SPACEMGMT_IMPL = 5;
struct OptInclExcl {
    OptInclExcl* next;
    char*        mcName;
    pmMgmtClass* mcP;
    int32_t      lineNumber;
    int32_t      mode;
    int32_t      func;
    uint8_t      source;
    char*        rawForm;
    uint8_t*     pattern;
    int32_t      patternLen;
};
struct OptDirExcl {
    OptDirExcl*  next;
    int32_t      lineNumber;
    uint8_t      source;
    char*        text;
    uint8_t*     pattern;
    int32_t      patternLen;
};

// Event form of the message family (messages issue, runtime/msgout.h).
struct NlsLogEventCtl {
    uint16_t msgNum;
    uint16_t textLen;
    uint8_t  eventSeverity;
    uint8_t  insertCount;
    uint8_t  flags;
};
enum : uint8_t { NL_EVT_NEWLINE = 0x01, NL_EVT_STDOUT = 0x02, NL_EVT_ERRLOG = 0x04, NL_EVT_EVENT = 0x08,
                 NL_EVT_HOOK = 0x20 };
int nlLogPrintf(NlsLogEventCtl* ctl, char* out, unsigned size, va_list args);

// Server patterns (text utilities issue, runtime/codepage_pattern.h).
void EncodePattern(char* buffer, size_t length);

// File specification (file-access issue): the fields and operations the
// verbs use.
struct fileSpec_t {
    MemPool  pool;
    uint32_t fsID;
    char*    fs;
    char*    hl;
    char*    ll;
    char     dirDelimiter;
};
fileSpec_t* fmNewFileSpec(const char* fs, const char* hl, const char* ll);
void        fmDeleteFileSpec(fileSpec_t* spec);
int         fmSetfsID(fileSpec_t* spec, uint32_t fsID);
int         fmSetPathName(fileSpec_t* spec, const char* text);
int         fmSetFileName(fileSpec_t* spec, const char* text);

// Attribute record (file-access issue): the binding fields.
struct Attrib {
    uint8_t      platform;
    uint8_t      fsType;
    uint8_t      attrVersion;
    zqUint64_t   size;
    uint16_t     objType;
    pmMgmtClass* mcP;        // management class the object is bound to
    uint32_t     mcNum;      // its number, sent with the object
    uint32_t     cgNum;      // number of its backup or archive copy group
    nfDate       insDate;
    uint8_t      flags;      // bits 0 to 2: binding state
    uint8_t      flags2;
};

// Restore and miscellaneous verbs (later verbs issue): the node's own
// registration.
struct Sess_o;
int cuOpenReg(Sess_o* sess, const char* password, const char* contact);
