// The end of a restore or retrieve: the stored transfer rate, the final
// status text, and the statistics sent as events when objects were
// restored or failed.
#include "gui/controllers/reststats.h"
#include "gui/controllers/estimation.h"
#include "messages/msgnames.h"
#include "runtime/numformat.h"
#include "runtime/trace.h"
#include "session/eventlog.h"
#include "session/sesscontrol.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Settles the figures of a finished run and passes them on. cgFinalStats hands the transfer rate
// to the estimation, updates the display and decides whether the totals are reported; logEvents
// formats them into pairs of message and text, which go to the event log and, with TR_STATS on,
// also to the trace. Both work on the shared status record, so its times and counts have to be
// final before logEvents reads them.
constexpr int STAT_TEXT = 35;

// A std::string cannot be built from a null pointer, so a null formatter result becomes an empty
// text.
std::string text(const char* t) { return t ? t : ""; }

}   // namespace

void DcgRestoreStats::cgFinalStats()
{
    elapsed();
    // The rate is measured without the time the user spent in dialogs.
    double full = status.elapsedMicro;
    // The estimation takes the whole status record, so the reduced time stands in it for that one
    // call only. With 90,000,000 elapsed and 30,000,000 in callbacks it sees 60,000,000; display
    // and events get the full 90,000,000 again.
    status.elapsedMicro = full - callbackMicro;
    DcgEstimation::cgStoreTransferRate(status);
    status.elapsedMicro = full;
    setStatus(aborted ? MSG_GUI_STATUS_STOPPED : MSG_GUI_STATUS_COMPLETED);
    update(RS_PROCESSED | RS_ELAPSED | RS_FILESPACE | RS_PATH | RS_NAME | RS_STATUS);
    if (status.restored == 0 && status.failed == 0) return;
    // Without a connected session the totals are still worked out when TR_STATS is on; cuLogEvent
    // then gets 0 instead of EVENT_SEND.
    bool connected = session && IsConnected(session);
    if (connected) session->sessFlushEvent(session);
    else if (!Trace[TR_STATS]) return;
    logEvents(connected ? EVENT_SEND : 0);
    if (connected) session->sessFlushVerb(session);
}

void DcgRestoreStats::logEvents(int flags)
{
    char restored[STAT_TEXT], failed[STAT_TEXT], bytes[STAT_TEXT], seconds[STAT_TEXT], rate[STAT_TEXT],
        aggregate[STAT_TEXT], time[NUM_TIME_TEXT_LEN] = "";
    numFormatNfTimeToString(&status.elapsed, time);
    // The transfer time goes in as whole hundredths of a second: 12,345,678 microseconds give
    // 1234, the rest cut off. The network rate divides the bytes by the transfer time, the
    // aggregate rate by the full elapsed time, dialogs included.
    std::vector<std::pair<unsigned, std::string>> lines = {
        {status.function == FUNC_RESTORE ? MSG_TOTAL_NUMBER_OBJECTS_RESTORED : MSG_TOTAL_NUMBER_OBJECTS_RETRIEVED,
         text(numFormatInt32ToString(int32_t(status.restored), restored, sizeof restored, 0))},
        {MSG_TOTAL_NUMBER_OBJECTS_FAILED, text(numFormatUint32ToString(status.failed, failed, sizeof failed, 0))},
        {MSG_TOTAL_NUMBER_BYTES_TRANSFERRED, text(numFormatUint64ToMegKB(status.bytesTransferred, bytes, sizeof bytes, 8))},
        {MSG_DATA_TRANSFER_TIME_SEC,
         text(numFormatUint32ToString(uint32_t(status.transferMicro / 10000.0), seconds, sizeof seconds, 2))},
        {MSG_NETWORK_DATA_TRANSFER_RATE, text(numCalcXferRate(status.bytesTransferred, status.transferMicro, rate, sizeof rate))},
        {MSG_AGGREGATE_DATA_TRANSFER_RATE,
         text(numCalcXferRate(status.bytesTransferred, status.elapsedMicro, aggregate, sizeof aggregate))},
        {MSG_ELAPSED_PROCESSING_TIME, time},
    };
    for (const auto& l : lines) cuLogEvent(flags, session, l.first, l.second.c_str());
    if (Trace[TR_STATS])
        for (const auto& l : lines) trNlsPrintf(__FILE__, __LINE__, l.first, l.second.c_str());
}
