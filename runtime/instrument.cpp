// The elapsed-time stamp and the three accounting families of the timing
// instrumentation, with their event and row tables and final reports.
#include "runtime/instrument.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstring>
#include <ctime>


// Turns numbered events into time per row. Event 0 of a family notes the start time and zeroes its
// rows; each later event looks up its row in the event table and adds the time passed; the last
// one also prints the totals. The client and API families share one routine that measures from the
// previous event, while the detailed family measures from a time kept in the rows. Times are held
// in microseconds and converted only for printing.
const instrEvent st_info_general[INSTR_CLIENT_EVENTS] = {
    {"Entry               ", 0, 0}, {"Before Network Send ", 0, 0}, {"After Network Send  ", 2, 0},
    {"Before Network Recv ", 1, 0}, {"After Network Recv  ", 3, 0}, {"Exit                ", 0, 0},
};

// A Before event charges the Transaction row (5) and starts the clock of its phase's row; the
// matching After event charges the phase and restarts the clock of row 5. Pairs must not nest: two
// Before events in a row would both charge row 5 from the same starting time.
const instrEvent st_info_detail[INSTR_DETAIL_EVENTS] = {
    {"Entry               ", 0, 1},
    {"Before Process Dirs ", 5, 2},  {"After Process Dirs  ", 2, 5},
    {"Before Solve Tree   ", 5, 3},  {"After Solve Tree    ", 3, 5},
    {"Before Compute      ", 5, 4},  {"After Compute       ", 4, 5},
    {"Before BeginTxn Verb", 5, 6},  {"After BeginTxn Verb ", 6, 5},
    {"Before File I/O     ", 5, 7},  {"After File I/O      ", 7, 5},
    {"Before Compression  ", 5, 8},  {"After Compression   ", 8, 5},
    {"Before Data Verb    ", 5, 9},  {"After Data Verb     ", 9, 5},
    {"Before Confirm Verb ", 5, 10}, {"After Confirm Verb  ", 10, 5},
    {"Before EndTxn Verb  ", 5, 11}, {"After EndTxn Verb   ", 11, 5},
    {"Exit                ", 12, 0},
};

const instrEvent st_info_api[INSTR_API_EVENTS] = {
    {"Session init       ", 0, 0}, {"Start txn          ", 1, 0}, {"End txn            ", 0, 0},
    {"Start send obj     ", 2, 0}, {"End send obj       ", 1, 0}, {"Start query        ", 3, 0},
    {"End query          ", 0, 0}, {"Start get data     ", 4, 0}, {"End get data       ", 0, 0},
    {"Start get obj      ", 5, 0}, {"End get obj        ", 4, 0}, {"Terminate          ", 0, 0},
};

instrRow acct_info_general[INSTR_CLIENT_ROWS] = {
    {"Client        ", 0, 0, 0}, {"Server        ", 0, 0, 0},
    {"Network Send  ", 0, 0, 0}, {"Network Recv  ", 0, 0, 0},
};

instrRow acct_info_detail[INSTR_DETAIL_ROWS] = {
    {"Client        ", 0, 0, 0}, {"Client Setup  ", 0, 0, 0}, {"Process Dirs  ", 0, 0, 0},
    {"Solve Tree    ", 0, 0, 0}, {"Compute       ", 0, 0, 0}, {"Transaction   ", 0, 0, 0},
    {"BeginTxn Verb ", 0, 0, 0}, {"File I/O      ", 0, 0, 0}, {"Compression   ", 0, 0, 0},
    {"Data Verb     ", 0, 0, 0}, {"Confirm Verb  ", 0, 0, 0}, {"EndTxn Verb   ", 0, 0, 0},
    {"Client Cleanup", 0, 0, 0},
};

instrRow acct_info_api[INSTR_API_ROWS] = {
    {"In session    ", 0, 0, 0}, {"In transaction", 0, 0, 0}, {"In send object", 0, 0, 0},
    {"In query      ", 0, 0, 0}, {"In get data   ", 0, 0, 0}, {"In get object ", 0, 0, 0},
};

namespace {

// Texts of the tables.
const char kDashes[]        = "------------------------------------------------------------------\n";
const char kTimesHeading[]  = "\nTimes (sec) and difference from previous time (msec):\n";
const char kColumns[]       = "Sample                   Current   Difference  Updated Section  Updated Time\n";
// No line end here: finalTable adds the colon and the elapsed seconds.
const char kFinal[]         = "\n\nFinal Instrumentation statistics\n\nElapsed time";
const char kFinalDetail[]   = "\n\nFinal Detailed Instrumentation statistics\n\nElapsed time";
const char kSections[]      = "\nSection      Total Time(sec)  Average Time(msec)  Frequency used\n";

constexpr int INSTR_MSG_LEN = 3584;   // a buffer of the message family

// The time base is shared by the elapsed-time stamp and INSTR_CLIENT; the
// client and API families share the previous event time.
struct {
    bool   restart = true;
    double base = 0;        // microseconds on the monotonic clock
    double prevStamp = 0;
    double apiStart = 0;
    double prevEvent = 0;
    double detailStart = 0;
    int    prevDetail = -1;  // none since Entry
} timing;

// The monotonic clock is not moved when the system time is set, so differences do not turn
// negative. 2 s and 500000 ns give 2000500.0.
double nowMicros()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

// Keeps the system error number across a traced call.
struct ErrnoKeeper {
    int saved = errno;
    // Runs on every way out, the early returns included, so a caller can trace between a failing
    // call and its look at errno.
    ~ErrnoKeeper() { errno = saved; }
};

void zeroRows(instrRow* rows, int n)
{
    for (int i = 0; i < n; i++)
        rows[i].total = rows[i].last = 0, rows[i].count = 0;
}

void headings()
{
    if (!Trace[TR_INSTR_VERBOSE])
        return;
    trPrint("%s", kTimesHeading);
    trPrint("%s", kColumns);
    trPrint("%s", kDashes);
}

void finalTable(const char* heading, double now, const instrRow* rows, int first, int n,
                const char* rowFormat)
{
    trPrint("%s: %9.3lf sec\n", heading, now / 1e6);
    trPrint("%s", kSections);
    trPrint("%s", kDashes);
    for (int i = first; i < n; i++) {
        // A row without events would divide by zero. 6000 microseconds over 3 events average 2.0
        // msec.
        double average = rows[i].count ? rows[i].total / 1000.0 / rows[i].count : 0.0;
        trPrint(rowFormat, rows[i].name, rows[i].total / 1e6, average, rows[i].count);
    }
}

// INSTR_CLIENT and INSTR_API: each event charges the time since the
// previous one to its row.
void accountEvent(unsigned event, const instrEvent* events, instrRow* rows, int rowCount,
                  double start, bool last)
{
    // Both now and prevEvent count from start, so the row totals add up to the elapsed time as
    // long as the other family does not run in between. With client events 1 at 1000 and 2 at
    // 4000, Client gets 1000 and Network Send 3000.
    double now = nowMicros() - start;
    const instrEvent& ev = events[event];
    instrRow& row = rows[ev.row];
    double diff = now - timing.prevEvent;
    row.count++;
    row.total += diff;
    timing.prevEvent = now;
    if (Trace[TR_INSTR_VERBOSE])
        trPrint("%s: %9.3lf   %9.1lf    %s   %9.3lf\n", ev.name, now / 1e6, diff / 1e3, row.name,
                row.total / 1e6);
    if (last)
        finalTable(kFinal, now, rows, 0, rowCount, "%s  %9.3lf      %9.1lf       %9u\n");
}

}  // namespace

void trPrintTime(int msgForm)
{
    ErrnoKeeper keep;
    double now = nowMicros(), elapsed = 0, diff = 0;
    // The first stamp after a restart sets the base and prints zeros. With the base at 1000000,
    // stamps at 1250000 and 1300000 show 0.250 sec and 250.0 msec, then 0.300 sec and 50.0 msec.
    if (timing.restart) {
        timing.base = now;
        timing.prevStamp = 0;
        timing.restart = false;
    } else {
        elapsed = now - timing.base;
        diff = elapsed - timing.prevStamp;
        timing.prevStamp = elapsed;
    }
    if (msgForm) {
        char text[INSTR_MSG_LEN];
        text[0] = '\0';
        nlsprintf(text, MSG_ELAPSED_S_MS_SINCE, elapsed / 1e6, diff / 1e3);
        // Printed through "%s", so a percent sign in the message text is not taken as a
        // conversion.
        trPrint("%s", text);
    } else {
        trPrint("Time: %9.3lf sec  Diff: %9.1lf msec,\n", elapsed / 1e6, diff / 1e3);
    }
}

// Only sets the flag; the base itself moves at the next stamp, unless an INSTR_CLIENT entry comes
// first and clears the flag.
void trInstrReset()
{
    timing.restart = true;
}

void trPrintInstr(unsigned event)
{
    ErrnoKeeper keep;
    // The event indexes the table directly, so this test must come before any use; being unsigned,
    // it needs no check below zero.
    if (event >= INSTR_CLIENT_EVENTS) {
        trPrint("wrong state: %u for trace INSTR_CLIENT\n", event);
        return;
    }
    if (event == INSTR_ENTRY) {
        timing.base = nowMicros();           // also the stamps' time base
        // Left true, the next stamp would move the base forward, and later client events, measured
        // from the same base, would come out too small.
        timing.restart = false;
        timing.prevStamp = 0;
        timing.prevEvent = 0;
        zeroRows(acct_info_general, INSTR_CLIENT_ROWS);
        headings();
        return;
    }
    accountEvent(event, st_info_general, acct_info_general, INSTR_CLIENT_ROWS, timing.base,
                 event == INSTR_EXIT);
}

void trPrintInstrAPI(unsigned event)
{
    ErrnoKeeper keep;
    if (event >= INSTR_API_EVENTS) {
        trPrint("wrong state: %u for trace INSTR_API\n", event);
        return;
    }
    if (event == 0) {
        // The API family has a start of its own, so the stamps' base is left alone.
        timing.apiStart = nowMicros();
        timing.prevEvent = 0;
        zeroRows(acct_info_api, INSTR_API_ROWS);
        headings();
        return;
    }
    accountEvent(event, st_info_api, acct_info_api, INSTR_API_ROWS, timing.apiStart,
                 event == INSTR_API_EVENTS - 1);
}

void trPrintInstrDetail(unsigned event)
{
    ErrnoKeeper keep;
    if (event >= INSTR_DETAIL_EVENTS) {
        trPrint("wrong state: %u for trace INSTR_CLIENT_DETAIL\n", event);
        return;
    }
    if (event == 0) {
        timing.detailStart = nowMicros();
        timing.prevDetail = -1;
        zeroRows(acct_info_detail, INSTR_DETAIL_ROWS);
        headings();
        return;
    }
    constexpr int SETUP_ROW = 1, TXN_ROW = 5;
    constexpr unsigned EXIT_EVENT = INSTR_DETAIL_EVENTS - 1;
    double now = nowMicros() - timing.detailStart;
    const instrEvent& ev = st_info_detail[event];
    // The first event after Entry charges Client Setup, whatever its table row; that row's last
    // time is still 0, so it gets all the time since Entry.
    int charged = timing.prevDetail < 0 ? SETUP_ROW : ev.row;
    // Exit charges Client Cleanup, whose own last time is never set, so it measures from the end
    // of the last phase, kept in the Transaction row. If Process Dirs runs from 2000 to 5000 and
    // Exit comes at 5500, Setup gets 2000, Process Dirs 3000 and Cleanup 500.
    double base = event == EXIT_EVENT ? acct_info_detail[TXN_ROW].last : acct_info_detail[charged].last;
    instrRow& row = acct_info_detail[charged];
    row.count++;
    row.total += now - base;
    acct_info_detail[ev.lastRow].last = now;
    timing.prevDetail = (int)event;
    if (Trace[TR_INSTR_VERBOSE])
        trPrint("%s  %9.3lf   %9.1lf    %s   %9.3lf\n", ev.name, now / 1e6, (now - base) / 1e3,
                row.name, row.total / 1e6);
    // The table starts at row 1 because row 0 is named only by Entry, which returns before
    // anything is charged.
    if (event == EXIT_EVENT)
        finalTable(kFinalDetail, now, acct_info_detail, 1, INSTR_DETAIL_ROWS,
                   "%s  %9.3lf      %9.1lf      %9u\n");
}

// The rows and the start time stay as they are until the next Entry.
void trInstrDetailReset()
{
    Trace[TR_INSTR_CLIENT_DETAIL] = 0;
}
