// The progress displays of zqvc's backup, archive and archive-delete
// commands: one line per object, the percentage indicator redrawn in place
// while a large object goes out, the counts of the command's statistics,
// the mount prompt, and Q Q to stop.
#pragma once
#include "cli/clperf.h"
#include "cli/clstats.h"
#include "runtime/timers.h"
#include "runtime/zqtypes.h"
#include "session/session.h"

#include <cstdint>

constexpr int PROGRESS_STYLES = 4;
// The indicator texts, used in turn.
extern const char* const progressStyles[PROGRESS_STYLES];
constexpr int PROGRESS_REDRAW_SECONDS = 3;

struct BackupProgress {
    zqvcStatVar*  stats;
    zqUint64_t    size;              // of the object being sent
    zqUint64_t    sent;              // of it so far
    int32_t       verbose;
    int32_t       stdoutRedirected;
    int32_t       lastMediaReply;
    uint32_t      operandFailures;   // failed objects of the current operand
    zqTimer_t*    indicatorTimer;
    int32_t       styleIndex;
    int32_t       screenRows, screenColumns;
    zqTimer_t*    keyTimer;
    int32_t*      backupRunFlag;     // cleared by every failed object
    Sess_o*       session;
    int32_t       perfActive;
    PerformanceCounterData perf;
};

// Fills the record from the control block and the options; false when a
// timer cannot be made.
bool cgInitBackupStatus(BackupProgress* progress);
void cgCleanupBackupStatus(BackupProgress* progress);
// The status callback of the transaction list (data: the BackupProgress).
int BackNotifyFunc(int kind, void* item, void* data);

// Shared with the restore display: the indicator drawn over itself, and
// the new-line that keeps it off a long object line.
void cgDrawIndicator(zqUint64_t done, zqUint64_t size, int32_t* styleIndex);
void cgBreakForIndicator(int printed, int columns);
// Blanks over the indicator, so that the status written next leaves none of it.
void cgEraseIndicator();
// Whether a report of the reconnect's waiting phase (2) begins an attempt,
// so that the wait is shown once per attempt; other phases start afresh.
bool cgReconnectAttemptBegins(int phase);
// The Q Q check: 101 when the user pressed Q twice, else 0.
int cgCheckQuit();
// Destroys a display's timers and ends its performance counters.
void cgReleaseDisplay(zqTimer_t** indicatorTimer, zqTimer_t** keyTimer, int32_t* perfActive,
                      PerformanceCounterData* perf);
