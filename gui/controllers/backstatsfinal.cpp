// The end of a backup, archive or archive delete run: the final status
// text, and the statistics logged as events (and traced) when objects
// were processed.
#include "gui/controllers/backstats.h"
#include "gui/controllers/estimation.h"
#include "messages/msgnames.h"
#include "runtime/int64.h"
#include "runtime/numformat.h"
#include "runtime/trace.h"
#include "session/eventlog.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int STAT_TEXT = 35;

// The formatted text is copied into a string before the local buffer goes out of scope. A null
// result becomes an empty text, as in the two helpers below.
std::string count(uint32_t value)
{
    char buf[STAT_TEXT];
    const char* t = numFormatInt32ToString(int32_t(value), buf, sizeof buf, 0);
    return t ? t : "";
}

std::string megKB(zqUint64_t value)
{
    char buf[STAT_TEXT];
    const char* t = numFormatUint64ToMegKB(value, buf, sizeof buf, 8);
    return t ? t : "";
}

std::string rate(zqUint64_t bytes, double microseconds)
{
    char buf[STAT_TEXT];
    const char* t = numCalcXferRate(bytes, microseconds, buf, sizeof buf);
    return t ? t : "";
}

}   // namespace

void DcgBackupStats::cgFinalStats()
{
    // The elapsed time is brought up to date first, because the stored transfer rate, the final
    // window update and the logged figures all read the snapshot.
    elapsed();
    DcgEstimation::cgStoreTransferRate(status);
    setStatusText(aborted ? MSG_GUI_STATUS_STOPPED : MSG_GUI_STATUS_COMPLETED);
    update(BS_PROCESSED | BS_ELAPSED | BS_FILESPACE | BS_PATH | BS_NAME | BS_RATES | BS_STATUS);
    // A run that inspected nothing still gets its final status text, but no statistics are logged.
    if (status.processed == 0) return;
    bool connected = session && IsConnected(session);
    // Without a connection the lines are still logged, only without EVENT_SEND. The flush comes
    // after the whole batch.
    logEvents(connected ? EVENT_SEND : 0);
    if (connected) session->sessFlushVerb(session);
}

void DcgBackupStats::logEvents(int flags)
{
    char seconds[STAT_TEXT];
    // Microseconds divided by 10000 are hundredths of a second, formatted with two decimals:
    // 12340000 becomes 1234 and reads as 12.34.
    const char* sec = numFormatUint32ToString(uint32_t(status.transferMicro / 10000.0), seconds, sizeof seconds, 2);
    char time[NUM_TIME_TEXT_LEN] = "";
    numFormatNfTimeToString(&status.elapsed, time);
    char percent[STAT_TEXT];
    snprintf(percent, sizeof percent, "%d", status.compression);

    // The order here is the order of the log. The two rates share the same bytes but not the same
    // time: 10 MB with 2 seconds of transfer in a run of 5 seconds gives 5 MB/s for the network
    // and 2 MB/s overall.
    std::vector<std::pair<unsigned, std::string>> lines = {
        {MSG_TOTAL_NUMBER_OBJECTS_INSPECTED, count(status.processed)},
        {status.function == FUNC_BACKUP_RUN ? MSG_TOTAL_NUMBER_OBJECTS_BACKED : MSG_TOTAL_NUMBER_OBJECTS_ARCHIVED,
         count(status.sent)},
        {MSG_TOTAL_NUMBER_OBJECTS_UPDATED, count(status.updated)},
        {MSG_TOTAL_NUMBER_OBJECTS_REBOUND, count(status.rebound)},
        {MSG_TOTAL_NUMBER_OBJECTS_DELETED, count(status.deleted)},
        {MSG_TOTAL_NUMBER_OBJECTS_FAILED, count(status.failed)},
        {MSG_TOTAL_NUMBER_BYTES_TRANSFERRED, megKB(status.bytesTransferred)},
        {MSG_DATA_TRANSFER_TIME_SEC, sec ? sec : ""},
        {MSG_NETWORK_DATA_TRANSFER_RATE, rate(status.bytesTransferred, status.transferMicro)},
        {MSG_AGGREGATE_DATA_TRANSFER_RATE, rate(status.bytesTransferred, status.elapsedMicro)},
        {MSG_OBJECTS_COMPRESSED, percent},
        {MSG_ELAPSED_PROCESSING_TIME, time},
    };
    for (const auto& l : lines) cuLogEvent(flags, session, l.first, l.second.c_str());
    if (!Trace[TR_STATS]) return;
    for (const auto& l : lines) {
        // The trace shows the byte count twice, first as a plain number and then in the scaled
        // form used by the log.
        if (l.first == MSG_TOTAL_NUMBER_BYTES_TRANSFERRED) {
            char plain[STAT_TEXT] = "";
            const char* p = numFormatUint64ToString(status.bytesTransferred, plain, sizeof plain);
            trNlsPrintf(__FILE__, __LINE__, l.first, p ? p : "");
        }
        trNlsPrintf(__FILE__, __LINE__, l.first, l.second.c_str());
        // The average goes to the trace only, right after the aggregate rate. Testing the sent
        // count avoids dividing by zero; 3000 bytes in 4 objects give 750.
        if (l.first == MSG_AGGREGATE_DATA_TRANSFER_RATE && status.sent > 0) {
            zqUint64_t average = Div64(status.sizeSum, zqUint64_t{0, status.sent}, nullptr);
            trNlsPrintf(__FILE__, __LINE__, MSG_AVERAGE_OBJECT_SIZE, megKB(average).c_str());
        }
    }
}
