// The end-of-command statistics.
#include "cli/clstats.h"
#include "cli/zqvccb.h"
#include "messages/msgnames.h"
#include "runtime/int64.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/numformat.h"
#include "runtime/timers.h"
#include "runtime/trace.h"
#include "session/eventlog.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <cstring>

// Holds the running command's counters in one global record and turns them into the closing
// report. clsResetStats has to run before the command, because the elapsed time is counted from
// the start it stores; afterwards clsReportStats picks DispInsertStats or DispRestoreStats by
// command code. Both work on a copy of the record: begin fixes the end time and where the lines
// go, the Report helpers format the values, and finish flushes the session if it was connected.
zqvcStatVar zqvcStats;

namespace {

// 10 keeps the bit of 2 and adds 8; begin picks it only for a connected session.
constexpr int FLAGS_STDOUT = 2, FLAGS_STDOUT_EVENT = 10;

struct Report {
    Sess_o* session;
    int     flags;
    void line(unsigned msg, const char* text) const
    {
        cuLogEvent(flags, session, msg, text);
        if (Trace[TR_STATS]) trNlsPrintf(__FILE__, __LINE__, msg, text);
    }
    void count(unsigned msg, uint32_t value) const
    {
        char buf[STAT_TEXT_LEN];
        const char* t = numFormatUint32ToString(value, buf, sizeof buf, 0);
        // A failed conversion leaves the value empty, but the line itself still appears.
        line(msg, t ? t : "");
    }
    void bytes(unsigned msg, zqUint64_t value) const
    {
        char buf[STAT_TEXT_LEN];
        const char* t = numFormatUint64ToMegKB(value, buf, sizeof buf, 0);
        line(msg, t ? t : "");
    }
    void seconds(unsigned msg, double microseconds) const
    {
        char buf[STAT_TEXT_LEN];
        // Dividing by 10000 leaves hundredths of a second: 12345678 microseconds become 1234,
        // passed with 2 where count passes 0. The quotient must fit 32 bits, which holds up to
        // about 497 days.
        const char* t = numFormatUint32ToString(uint32_t(microseconds / 10000.0), buf, sizeof buf, 2);
        line(msg, t ? t : "");
    }
    void rate(unsigned msg, zqUint64_t bytes, double microseconds) const
    {
        char buf[STAT_TEXT_LEN];
        const char* t = numCalcXferRate(bytes, microseconds, buf, sizeof buf);
        line(msg, t ? t : "");
    }
};

char timeSeparator()
{
    NlsGlobalObject* g = getNlsGlobalObjectHandle();
    return g && g->nlsInfoP && g->nlsInfoP->timeSep ? g->nlsInfoP->timeSep : ':';
}

// Steps 2 and 3 of both reports: where the lines go, and the times.
Report begin(zqvcStatVar& stats, Sess_o* session)
{
    bool connected = session && IsConnected(session);
    GetTod(&stats.endTime);
    // stats is the caller's copy, so the global record stays unchanged. The rate and elapsed lines
    // use this value and have to come after begin.
    stats.elapsedTime = SubTod(&stats.endTime, &stats.startTime);
    fputc('\n', stdout);
    return {connected ? session : nullptr, connected ? FLAGS_STDOUT_EVENT : FLAGS_STDOUT};
}

void finish(const Report& r)
{
    if (r.session) r.session->sessFlushVerb(r.session);
}

void elapsedLine(const Report& r, double microseconds)
{
    char text[STAT_TEXT_LEN];
    clsElapsedText(microseconds, timeSeparator(), text);
    r.line(14964, text);
}

} // namespace

// Fractions of a second are dropped and hours may exceed two digits: 3725900000 microseconds give
// 01:02:05, and 100 hours give 100:00:00. out must hold STAT_TEXT_LEN bytes.
void clsElapsedText(double microseconds, char sep, char* out)
{
    unsigned long s = (unsigned long)(microseconds / 1000000.0);
    snprintf(out, STAT_TEXT_LEN, "%02lu%c%02lu%c%02lu", s / 3600, sep, (s / 60) % 60, sep, s % 60);
}

int clsCompressionPercent(zqUint64_t before, zqUint64_t after)
{
    if (before.hi == 0 && before.lo == 0) return 0;
    uint32_t pct = Percent64(after, before);
    // A share of 0 counts as 1, which gives 99 and not 100. A share of 40 gives 60, and one of 120
    // gives -20.
    if (pct == 0) pct = 1;
    return 100 - int(pct);
}

void clsResetStats(zqvcStatVar* stats)
{
    // Clearing comes first, since it also wipes startTime.
    memset(stats, 0, sizeof *stats);
    GetTod(&stats->startTime);
}

void DispInsertStats(zqvcStatVar stats, Sess_o* session, int commandCode)
{
    if (stats.inspected == 0) return;
    Report r = begin(stats, session);
    TRACE(TR_TEST, "the time_sep is '%c'\n", timeSeparator());
    r.count(14952, stats.inspected);
    r.count(commandCode == CMD_ARCHIVE ? 14953 : 14954, stats.sent);
    r.count(14958, stats.updated);
    r.count(14960, stats.rebound);
    r.count(14957, stats.deleted);
    r.count(14959, stats.failed);
    r.bytes(14961, stats.bytesTransferred);
    r.seconds(14963, stats.dataTransferTime);
    r.rate(14966, stats.bytesTransferred, stats.dataTransferTime);
    r.rate(14967, stats.bytesTransferred, stats.elapsedTime);
    char pct[STAT_TEXT_LEN];
    snprintf(pct, sizeof pct, "%d", clsCompressionPercent(stats.bytesBeforeCompression, stats.bytesAfterCompression));
    r.line(14968, pct);
    elapsedLine(r, stats.elapsedTime);
    if (Trace[TR_STATS]) {
        char before[STAT_TEXT_LEN], after[STAT_TEXT_LEN];
        const char* b = numFormatUint64ToMegKB(stats.bytesBeforeCompression, before, sizeof before, 0);
        const char* a = numFormatUint64ToMegKB(stats.bytesAfterCompression, after, sizeof after, 0);
        trPrint("Total number of bytes pre-compress:  %8s\n", b ? b : "");
        trPrint("Total number of bytes post-compress: %8s\n", a ? a : "");
        if (stats.sent > 0) {
            // The halves are joined for the division and split again: hi 1 and lo 0 are
            // 4294967296, which over 2 objects gives hi 0 and lo 2147483648.
            uint64_t total = (uint64_t(stats.bytesBeforeCompression.hi) << 32) | stats.bytesBeforeCompression.lo;
            uint64_t avg = total / stats.sent;
            zqUint64_t average{uint32_t(avg >> 32), uint32_t(avg)};
            char text[STAT_TEXT_LEN];
            const char* t = numFormatUint64ToMegKB(average, text, sizeof text, 0);
            trNlsPrintf(__FILE__, __LINE__, MSG_AVERAGE_OBJECT_SIZE, t ? t : "");
        }
    }
    finish(r);
}

void DispRestoreStats(zqvcStatVar stats, Sess_o* session, int commandCode)
{
    // A run in which objects only failed still gets its report.
    if (stats.restored == 0 && stats.failed == 0) return;
    // begin tests the connection again after this flush, so if the session is lost here the lines
    // still reach standard output.
    if (session && IsConnected(session)) session->sessFlushEvent(session);
    Report r = begin(stats, session);
    r.count(commandCode == CMD_RESTORE ? 14955 : 14956, stats.restored);
    r.count(14959, stats.failed);
    r.bytes(14961, stats.bytesTransferred);
    r.seconds(14963, stats.dataTransferTime);
    r.rate(14966, stats.bytesTransferred, stats.dataTransferTime);
    r.rate(14967, stats.bytesTransferred, stats.elapsedTime);
    elapsedLine(r, stats.elapsedTime);
    finish(r);
}

void clsReportStats(const zqvcStatVar* stats, Sess_o* session, int commandCode)
{
    switch (commandCode) {
    case CMD_INCREMENTAL: case CMD_SELECTIVE: case CMD_ARCHIVE: DispInsertStats(*stats, session, commandCode); break;
    case CMD_RESTORE: case CMD_RETRIEVE: DispRestoreStats(*stats, session, commandCode); break;
    default: break;
    }
}
