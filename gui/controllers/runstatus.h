// The progress snapshots of a run, passed by value to the progress
// windows with a mask of what changed, and one failed object of a run.
#pragma once
#include "gui/controllers/treetypes.h"
#include "runtime/linklist.h"
#include "runtime/zqtypes.h"

#include <cstdint>

// One failed object: owned by the statistics, shown by the failed list.
struct FailedObjInfo {
    uint16_t msgNum;     // the message of the failure's return code
    char*    msgText;    // its text
    char*    fullName;   // the object's full name
};

constexpr int RS_FS_LEN = 1024, RS_PATH_LEN = 1024, RS_NAME_LEN = 257;

// Masks of a backup, archive or archive delete snapshot.
enum : unsigned {
    BS_PROCESSED = 0x1, BS_EXPIRED = 0x2, BS_SENT = 0x4, BS_FAILED = 0x8, BS_ELAPSED = 0x20,
    BS_FILESPACE = 0x40, BS_PATH = 0x80, BS_NAME = 0x100, BS_SIZE = 0x200, BS_BYTES = 0x400,
    BS_RATES = 0x800, BS_OBJECT_START = 0x1000, BS_PERCENT = 0x2000, BS_COMPRESSION = 0x4000,
    BS_ERROR = 0x8000, BS_STATUS = 0x10000, BS_UPDATED = 0x20000, BS_REBOUND = 0x40000,
    BS_DELETED = 0x80000,
    BS_ALL = 0xfefff,   // every value but the object start
};

struct DcgBackupStatus {
    cliFuncState_t function;
    uint32_t       processed;
    uint32_t       expired;
    uint32_t       sent;
    uint32_t       failed;
    LinkedList_t*  failedList;
    MemPool        failedPool;
    uint32_t       deleted;
    uint32_t       rebound;
    uint32_t       updated;
    nfDate         elapsed;            // hour, minute and second only
    double         elapsedMicro;
    double         transferMicro;      // the data transfer time
    zqUint64_t     bytesTransferred;
    zqUint64_t     objectSize;
    zqUint64_t     sentSum;            // committed objects' bytes after compression
    zqUint64_t     sizeSum;            // and before
    char           fileSpace[RS_FS_LEN];
    char           path[RS_PATH_LEN];
    char           name[RS_NAME_LEN];
    char           lastError[501];
    char           statusText[3586];
    uint32_t       objectPercent;
    int32_t        compression;
};

// Masks of a restore or retrieve snapshot.
enum : unsigned {
    RS_PROCESSED = 0x1, RS_ERROR = 0x2, RS_RESTORED = 0x4, RS_FAILED = 0x8, RS_ELAPSED = 0x20,
    RS_FILESPACE = 0x40, RS_PATH = 0x80, RS_NAME = 0x100, RS_SIZE = 0x200, RS_BYTES = 0x400,
    RS_RATES = 0x800, RS_OBJECT_START = 0x1000, RS_PERCENT = 0x2000, RS_STATUS = 0x4000,
    RS_ALL = 0x6fff,
};

struct DcgRestoreStatus {
    cliFuncState_t function;
    uint32_t       processed;
    uint32_t       restored;
    uint32_t       failed;
    LinkedList_t*  failedList;
    MemPool        failedPool;
    nfDate         elapsed;
    double         elapsedMicro;
    double         transferMicro;
    zqUint64_t     bytesTransferred;
    zqUint64_t     objectSize;
    char           fileSpace[RS_FS_LEN];
    char           path[RS_PATH_LEN];
    char           name[RS_NAME_LEN];
    char           lastError[500];
    char           statusText[3583];
    uint32_t       objectPercent;
};
