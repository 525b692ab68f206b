// The progress display of zqvc's restore and retrieve commands and the
// questions the restore engine asks: a file exists, the disk is full,
// access is denied, an interrupted restore cannot be restarted.
#pragma once
#include "cli/clperf.h"
#include "cli/clstats.h"
#include "engine/restobj.h"
#include "filespace/corrstab.h"
#include "runtime/timers.h"

#include <cstdint>

constexpr int RESTORE_OPNAME_LEN = 41;

struct RestoreProgress {
    char           opName[RESTORE_OPNAME_LEN];
    zqUint64_t     size;
    zqUint64_t     received;
    int32_t        styleIndex;
    zqTimer_t*     indicatorTimer;
    zqTimer_t*     keyTimer;
    int32_t        verbose;
    int32_t        perfActive;
    PerformanceCounterData perf;
    zqvcStatVar*   stats;
    int32_t        retrieve;       // the command is RETRIEVE
    corrSTable_t*  serverTable;    // names the source file spaces (may be none)
};

// Clears the record and takes the verbose flag from the options.
void cgInitRestoreStatus(RestoreProgress* progress);
// Frees what a restore that ended without its finish notice left.
void cgCleanupRestoreStatus(RestoreProgress* progress);
// The restore engine's status callback (userData: the RestoreProgress).
int RestNotifyFunc(int kind, rCallBackData* cb, void* userData, int rc, zqUint64_t count, double seconds,
                   int dataMode);
