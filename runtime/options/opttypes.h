// The option module's shared vocabulary: value types, rules and transforms
// of the option table, platform, client and valid-mode masks, source bits,
// the table row, the option object with its slots and its private data.
#pragma once
#include "runtime/options/optrecord.h"
#include "runtime/wildpat.h"

#include <cstdint>
#include <cstdio>

// Option ids run from 101 to 440; 999 is the end row and "no such option".
constexpr int OPT_ID_LIMIT   = 1000;   // size of the per-id arrays
constexpr int OPT_ID_LAST    = 999;
constexpr int OPT_TOKEN_LEN  = 1024;   // keyword and token buffers
constexpr int OPT_LINE_LEN   = 1024;   // options-file line buffer, newline included

// Value types of the table's `type` column.
enum optValueType : uint32_t {
    zqInt8Type = 0, zqUint8Type = 1, zqInt16Type = 2, zqUint16Type = 3,
    zqInt32Type = 4, zqUint32Type = 5, zqBoolType = 6, charType = 7,
    uCharType = 8, charPtrType = 9, OptInclExclPtrType = 10,
    FSnameEntryPtrType = 11, DomainEntryPtrType = 12, OptDirExclPtrType = 13,
    enumType = 14, OptionErrorNodePtrType = 15, pmMgmtClassPtrType = 16,
    nwPasswordEntryPtrType = 17,
};

// How a value is checked and stored.
enum optRule : uint32_t {
    ruleNone = 0, ruleToggle = 1, ruleNotNull = 2, ruleStringLength = 3,
    ruleIsDigit = 4, ruleMinimum = 5, ruleMinMax = 6, ruleDefMinMax = 7,
    ruleQuotedStringLength = 8, ruleAlphaNumeric = 9, ruleAbsolutePath = 10,
    ruleFunction = 11, ruleDialMode = 12, ruleCommMethod = 13, ruleFormat = 14,
    ruleIpxAddress = 15, ruleIpxSocket = 16, ruleHostCommand = 17,
    ruleTcpBufferSize = 18, rulePasswordAccess = 19, ruleIncludeExclude = 20,
    ruleShortOptForm = 21, ruleIcsServerName = 22, ruleFileSysInfo = 23,
    ruleErrorLogName = 24, ruleOptFile = 25, ruleLast = 26,
};

// Conversion applied when a value is stored.
enum optTransform : uint32_t {
    transformNone = 0, transformBaudRate = 1, transformDialMode = 2,
    transformFileSize = 3, transformKilobyteToByte = 4, transformModeName = 5,
    transformFullSpace = 6, transformTcpWindowSize = 7, transformReplace = 8,
    transformScheduleCmd = 9, transformNoUpper = 10, transformTraceFileLength = 11,
    transformDateFormat = 12, transformNumberFormat = 13, transformTimeFormat = 14,
    transformPhoneNumber = 15, transformQuietVerbose = 16,
    transformSchedCompleteAction = 17, transformSchedMode = 18,
    transformTestFlag = 19, transformTraceFlag = 20, transformTraceFile = 21,
    transformErrorLog = 22, transformIcsServerName = 23,
    transformNwIgnoreCompressBit = 24, transformLast = 25,
};

// Platform mask. A row applies when its mask is ENV_ANY or shares a bit with
// the object's (ENV_SVR4 | ENV_LARGEBUFFERS). ENV_OTHER marks the rows of the
// maker's other operating systems: accepted, without effect here.
constexpr uint32_t ENV_ANY          = 0xFFFFFFFFu;
constexpr uint32_t ENV_OTHER        = 0x00000001u;
constexpr uint32_t ENV_SVR4         = 0x00000010u;
constexpr uint32_t ENV_LARGEBUFFERS = 0x04000000u;
constexpr uint32_t ENV_THIS_BUILD   = ENV_SVR4 | ENV_LARGEBUFFERS;

// Client-mask bits, one per cliType_t (types 5 and 6 take 64 and 32).
constexpr uint16_t CLIENT_BACKUP    = 0x0001;
constexpr uint16_t CLIENT_ADMIN     = 0x0002;
constexpr uint16_t CLIENT_GUIBACKUP = 0x0004;
constexpr uint16_t CLIENT_GUIADMIN  = 0x0008;
constexpr uint16_t CLIENT_GUISCHED  = 0x0010;
constexpr uint16_t CLIENT_SPACEMGT  = 0x0020;
constexpr uint16_t CLIENT_API       = 0x0040;
constexpr uint16_t CLIENT_DICAD     = 0x0080;
constexpr uint16_t CLIENT_DIAGENT   = 0x0100;
constexpr uint16_t CLIENT_ANY       = 0xFFFF;

// Valid modes: the kind of file an option may stand in (row) and the kind
// being read (object). Only the row's low byte is tested.
constexpr uint32_t VALID_COMBINED    = 1;
constexpr uint32_t VALID_SYSTEM      = 2;
constexpr uint32_t VALID_USER        = 4;
constexpr uint32_t VALID_INCLEXCL    = 8;
constexpr uint32_t VALID_DFSINCLEXCL = 16;
constexpr uint32_t VALID_ANY         = 255;

// Source bits: where a stored value came from.
constexpr uint8_t SRC_DEFAULT     = 0x00;
constexpr uint8_t SRC_FILE        = 0x01;
constexpr uint8_t SRC_SERVER      = 0x02;
constexpr uint8_t SRC_SERVERFORCE = 0x04;
constexpr uint8_t SRC_APPL        = 0x08;
constexpr uint8_t SRC_EDITOR      = 0x10;
constexpr uint8_t SRC_UPDUSER     = 0x20;
constexpr uint8_t SRC_UPDSYS      = 0x40;
constexpr uint8_t SRC_NONE        = 0x80;   // object's current source: none chosen
constexpr uint8_t SRC_ANY         = 0xFF;

// Callback kinds.
constexpr int OPT_CHECK_ONLY = 0;
constexpr int OPT_STORE      = 1;

// A row's field is addressed by its offset; rows without a field of this
// build carry OPT_NO_FIELD.
constexpr uint32_t OPT_NO_FIELD = 0xFFFFFFFFu;

struct optionObject;
struct optionTableEntry;
struct optError;
struct optSharedTable;

// The callback of a row: checks the value at *value (advancing the cursor)
// and, with kind 1, stores it. keyword is reused as the token buffer
// (OPT_TOKEN_LEN bytes). Returns 0 or a return code.
typedef int (*optCallBack_t)(optionObject* obj, char** value, char* keyword,
                             int lineNumber, const optionTableEntry* row,
                             int kind, uint8_t source);

// When the defaults step stores a row's default: never (the field is left
// alone), always, or only when the record is cleared.
enum optDefaultWhen : uint8_t { OPT_DEFAULT_NONE = 0, OPT_DEFAULT_ALWAYS = 1, OPT_DEFAULT_ON_CLEAR = 2 };

// A row's default: a number, or for a character field a text.
struct optDefault {
    uint8_t     when;          // optDefaultWhen
    int64_t     number;
    const char* text;
};

// One row of the option table.
struct optionTableEntry {
    uint32_t      id;
    uint32_t      offset;        // of the field in clientOptions
    uint32_t      type;          // optValueType
    uint32_t      arraySize;     // character arrays: size with the zero; else 0
    uint32_t      environment;   // platform mask
    uint16_t      clientType;    // client mask
    uint16_t      validMode;     // low byte tested
    uint32_t      rule;          // optRule
    int32_t       parm1;
    int32_t       parm2;
    uint32_t      transform;     // optTransform
    optCallBack_t callback;
    optDefault    dflt;          // what optSetOptionDefaults stores
};

// Private data of the option object.
struct optPrivateData {
    cliType_t     clitype;
    uint32_t      clientType;        // client bit, 0xFFFF after optSetClientTypeAny
    uint32_t      validMode;
    uint32_t      environment;
    uint8_t       source;            // current source byte for stores
    int32_t       optionsAllocated;  // the object owns the record
    int32_t       GetAllLocal;       // local file systems wanted in the domain
    int32_t       gotSpecChars;
    int32_t       hitInclExcl;
    mxCharSet     charSet;           // pattern characters of this platform
    int32_t       gotAllLocal;       // ALL-LOCAL given in DOMAIN
    DomainEntry*  LastNotAllLocal;   // last domain entry named explicitly
    int32_t       refreshLocal;      // the domain holds added local file systems
    int32_t       reserved;
    int32_t       entries;           // rows of the option table
    uint8_t*      sourceArray;       // OPT_ID_LIMIT source bytes
    const optionTableEntry** rowIndex;   // OPT_ID_LIMIT rows by id
    struct optListIndex* listIndex[4];   // duplicate indexes of the lists (optlistindex.h)
    int32_t       nodeNameSet;
    int32_t       preparsedNodeName;
    int32_t       preparsedClusterNode;
};

// The option object: record, keyword table, operation slots, private data.
// Other modules call the operations only through the slots.
struct optionObject {
    clientOptions*  options;
    optSharedTable* shTab;

    optionObject* (*new_optionObject)(cliType_t, clientOptions*);
    void  (*delete_optionObject)(optionObject*);
    int   (*optGetClientType)(optionObject*, cliType_t*);
    int   (*optSetClientType)(optionObject*, int);
    int   (*optSetClientTypeAny)(optionObject*);
    int   (*optGetEnvironmentType)(optionObject*, uint32_t*);
    int   (*optGetValidMode)(optionObject*, uint32_t*);
    int   (*optSetValidMode)(optionObject*, uint32_t);
    clientOptions*  (*optGetOptionP)(optionObject*);
    optSharedTable* (*optGetShTabP)(optionObject*);

    void* unusedSlot;

    int   (*optEnvVarInit)(optionObject*);
    int   (*optNwEnvVarInit)(optionObject*, void*);
    int   (*optDisplay)(optionObject*);
    int   (*optDispInclExclList)(optionObject*, const char*);
    int   (*optPrintToScreen)(optionObject*, int, const char*, int);
    int   (*optValidateOptionStr)(optionObject*, const char*, int, uint8_t);
    int   (*optValidateAnyOptionStr)(optionObject*, const char*, int, uint8_t);
    int   (*optValidateOption)(optionObject*, char*, char*, int, int, uint8_t);
    int   (*optSetVerifier)(optionObject*, char*);
    int   (*optSetOptionDefaults)(optionObject*, int);
    FILE* (*optOpenUserOptionFile)(optionObject*, char*, const char*);
    FILE* (*optOpenSystemOptionFile)(optionObject*, char*, const char*);
    int   (*optProcessOptions)(optionObject*, int, char*, uint8_t, optError*);
    int   (*optAddIncludeExcludeEntry)(optionObject*, int, const char*, int, int);
    int   (*optGetLocalFS)(optionObject*);
    int   (*optPrintPrivateData)(optionObject*, FILE*);
    int   (*optPrintOptions)(optionObject*, FILE*);
    int   (*optIsOptServerForced)(optionObject*, int, int*);
    int   (*optApplyServerOption)(optionObject*, int, const char*, int);
    int   (*optResetMethods)(optionObject*);
    int   (*optGetSourceEntry)(optionObject*, int, uint8_t*);
    int   (*optAddDirExcludeEntry)(optionObject*, const char*);
    int   (*optAddFsExcludeEntry)(optionObject*, const char*);
    int   (*optCheckFsExclude)(optionObject*, const char*);
    int   (*optCheckNodeName)(optionObject*, const char*);
    int   (*optCheckUser)(optionObject*);
    int   (*optFSNotAllLocal)(optionObject*, const char*);
    int   (*optRefreshLocal)(optionObject*);
    int   (*optTypeFreeOptions)(optionObject*, uint8_t);
    int   (*optSetPreparsedClusterNode)(optionObject*);
    int   (*optSetPreparsedNodename)(optionObject*);

    optPrivateData* priv;
};

// True when the object, its private data and (where used) its record exist.
inline bool optObjOk(const optionObject* o) { return o && o->priv && o->options; }
