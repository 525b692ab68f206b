// The list entries that hang from the option record: include-exclude
// statements, directory and file-space excludes, domain and mount-point
// names; and the routines that free them with the record.
#pragma once
#include "runtime/options/optrecord.h"

#include <cstdint>

constexpr int OPT_PATTERN_BUF = 2048;   // compiled-pattern buffer
constexpr int OPT_PATTERN_MAX = 1023;   // longest pattern text

// Include-exclude statement modes and functions (row parameters 1 and 2).
constexpr int IE_INCLUDE = 1, IE_EXCLUDE = 2;
constexpr int IE_FUNC_ALL = 1, IE_FUNC_ARCHIVE = 2, IE_FUNC_BACKUP = 3,
              IE_FUNC_SPACEMGMT = 4, IE_FUNC_SPACEMGMT_IMPL = 5;

// One INCLUDE or EXCLUDE statement; the list runs from the last statement
// read to the first and is matched from the top down.
struct OptInclExcl {
    OptInclExcl* next;
    char*        mcName;        // INCLUDE: class, upper case, "" for none; excludes: null
    pmMgmtClass* mcP;           // resolved by management-class binding
    int32_t      lineNumber;    // of the INCLUDE statement in its file, 0 outside files
    int32_t      mode;          // IE_INCLUDE, IE_EXCLUDE
    int32_t      func;          // IE_FUNC_*
    uint8_t      source;
    char*        rawForm;       // the pattern as written
    uint8_t*     pattern;       // compiled
    int32_t      patternLen;
};

// One EXCLUDE.DIR or EXCLUDE.FS statement.
struct OptDirExcl {
    OptDirExcl*  next;
    int32_t      lineNumber;    // not filled on this platform
    uint8_t      source;
    char*        text;          // not filled on this platform
    uint8_t*     pattern;
    int32_t      patternLen;
};

// A DOMAIN, FILESPACE, VIRTUALMOUNTPOINT or AUTOMOUNT name; appended at the end.
struct DomainEntry {
    DomainEntry* next;
    char*        name;
};

void optFreeInclExclEntry(OptInclExcl* e);
void optFreeDirExclEntry(OptDirExcl* e);
void optFreeInclExclList(OptInclExcl** head);
void optFreeDirExclList(OptDirExcl** head);
void optFreeDomainList(DomainEntry** head);
// Every list, string and class name of the record; the heads become empty.
// The secret fields (PASSWORD, CRYPTKEY, CRYPTVECTOR, KEYRINGPASSWORD) are
// wiped.
void optFreeOptions(clientOptions* rec);
