// The statistics of one zqvc backup, archive, restore or retrieve command:
// the program-wide record the progress displays fill, and its report at
// the end of the command (standard output, and the server's activity log
// while the session is connected).
#pragma once
#include "runtime/zqtypes.h"
#include "session/session.h"

#include <cstdint>
#include <sys/time.h>

struct zqvcStatVar {
    double     dataTransferTime;   // microseconds spent sending or receiving object data
    double     elapsedTime;        // microseconds; set when the statistics are reported
    uint32_t   inspected;
    uint32_t   sent;
    uint32_t   restored;
    uint32_t   updated;
    uint32_t   deleted;
    uint32_t   rebound;
    uint32_t   failed;
    zqUint64_t bytesTransferred;
    zqUint64_t bytesBeforeCompression;
    zqUint64_t bytesAfterCompression;
    struct timeval startTime;
    struct timeval endTime;
};

extern zqvcStatVar zqvcStats;

// The exit code of a command that reached its end with objects failed.
constexpr int CLS_SOME_FAILED = 4;

// Clears the record and takes the start time: before every command.
void clsResetStats(zqvcStatVar* stats);
// After INCREMENTAL, SELECTIVE and ARCHIVE; nothing when nothing was inspected.
void DispInsertStats(zqvcStatVar stats, Sess_o* session, int commandCode);
// After RESTORE and RETRIEVE; nothing when nothing was restored or failed.
void DispRestoreStats(zqvcStatVar stats, Sess_o* session, int commandCode);
// The report that belongs to the command, if it has one.
void clsReportStats(const zqvcStatVar* stats, Sess_o* session, int commandCode);

// The value texts of the report, for its lines and for the tests.
constexpr int STAT_TEXT_LEN = 40;
void clsElapsedText(double microseconds, char timeSeparator, char* out);
int  clsCompressionPercent(zqUint64_t before, zqUint64_t after);
