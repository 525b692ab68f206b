// Timing instrumentation: accounting of scripted event sequences, the final
// tables and the elapsed-time stamp.
#include "runtime/instrument.h"
#include "runtime/trace.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The sleep lasts at least the given time but may last longer, so the tests take the lower bounds
// as firm and leave slack in the upper ones.
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The instrumentation writes through the trace's output; capture it.
struct Output {
    // Each Output needs one take(), which ends both captures: the test library aborts when a
    // stream is captured again while its capture is still open.
    Output() { testing::internal::CaptureStderr(); testing::internal::CaptureStdout(); }
    std::string take()
    {
        // Standard output comes first in the result whatever was written first, so the order of
        // text across the two streams means nothing.
        std::string out = testing::internal::GetCapturedStdout();
        return out + testing::internal::GetCapturedStderr();
    }
};

class Instrumentation : public ::testing::Test {
protected:
    // Trace output is possible: an active trace on standard error.
    void SetUp() override
    {
        // Trace is global and TearDown leaves it alone, so flags set by one test, such as
        // TR_INSTR_VERBOSE, are cleared here for the next.
        memset(Trace, 0, sizeof Trace);
        new_TraceObject();
        trStartTracing();
    }
    void TearDown() override { delete_TraceObject(); }
};

// Row totals are in microseconds: 120000 becomes 120.0.
double ms(const instrRow& row) { return row.total / 1000.0; }

TEST_F(Instrumentation, ClientServerAndNetworkSplit)
{
    Output out;
    trPrintInstr(INSTR_ENTRY);
    // An event charges the time since the one before it. In each round row 0 gets the 10 ms before
    // the send, row 2 the 20 ms of sending, row 1 the 60 ms of server work and row 3 the 15 ms of
    // receiving, so two rounds give at least 20, 40, 120 and 30 ms.
    for (int i = 0; i < 2; i++) {
        pause(10);
        trPrintInstr(INSTR_BEFORE_SEND);
        pause(20);
        trPrintInstr(INSTR_AFTER_SEND);
        pause(60);                                  // the server works
        trPrintInstr(INSTR_BEFORE_RECV);
        pause(15);
        trPrintInstr(INSTR_AFTER_RECV);
    }
    trPrintInstr(INSTR_EXIT);
    std::string text = out.take();

    const instrRow* r = acct_info_general;
    EXPECT_EQ(r[0].count, 3u);                      // two sends and the exit
    EXPECT_EQ(r[1].count, 2u);
    EXPECT_EQ(r[2].count, 2u);
    EXPECT_EQ(r[3].count, 2u);
    EXPECT_GE(ms(r[1]), 120.0);                     // after each send, before each receive
    EXPECT_LT(ms(r[1]), 120.0 + 60.0);
    EXPECT_GE(ms(r[2]), 40.0);
    EXPECT_LT(ms(r[2]), 100.0);
    EXPECT_GE(ms(r[3]), 30.0);
    EXPECT_GE(ms(r[0]), 20.0);
    EXPECT_NE(text.find("\n\nFinal Instrumentation statistics\n\nElapsed time:"), std::string::npos);
    EXPECT_NE(text.find("\nSection      Total Time(sec)  Average Time(msec)  Frequency used\n"),
              std::string::npos);
    EXPECT_NE(text.find("Server        "), std::string::npos);
    EXPECT_EQ(text.find("Times (sec)"), std::string::npos);   // not verbose
}

TEST_F(Instrumentation, ARowNeverChargedShowsAnAverageOfZero)
{
    Output out;
    trPrintInstr(INSTR_ENTRY);
    trPrintInstr(INSTR_EXIT);
    std::string text = out.take();
    // With a count of 0 there is nothing to divide by, yet the average must still print as 0.0.
    EXPECT_NE(text.find("Server          "
                        "    0.000" "      " "      0.0" "       " "        0\n"), std::string::npos)
        << text;
    EXPECT_EQ(acct_info_general[0].count, 1u);
}

TEST_F(Instrumentation, WrongEventsChangeNothing)
{
    trPrintInstr(INSTR_ENTRY);
    trPrintInstr(INSTR_BEFORE_SEND);
    instrRow before = acct_info_general[0];
    Output out;
    trPrintInstr(7);
    trPrintInstrDetail(20);
    trPrintInstrAPI(12);
    std::string text = out.take();
    EXPECT_NE(text.find("wrong state: 7 for trace INSTR_CLIENT\n"), std::string::npos);
    EXPECT_NE(text.find("wrong state: 20 for trace INSTR_CLIENT_DETAIL\n"), std::string::npos);
    EXPECT_NE(text.find("wrong state: 12 for trace INSTR_API\n"), std::string::npos);
    EXPECT_EQ(acct_info_general[0].count, before.count);
    EXPECT_EQ(acct_info_general[0].total, before.total);
}

TEST_F(Instrumentation, DetailedPhasesOfTheEngine)
{
    Output out;
    Trace[TR_INSTR_VERBOSE] = 1;
    // The time up to an event goes to the row that event selects: 1 charges row 1, 2 row 2, 7 row
    // 5, 8 row 6 and 19 row 12. The pauses of 10, 30, 5, 20 and 10 ms therefore land in five
    // different rows.
    trPrintInstrDetail(0);
    pause(10);
    trPrintInstrDetail(1);                          // before process dirs: setup time
    pause(30);
    trPrintInstrDetail(2);                          // after process dirs
    pause(5);
    trPrintInstrDetail(7);                          // before BeginTxn
    pause(20);
    trPrintInstrDetail(8);                          // after BeginTxn
    pause(10);
    trPrintInstrDetail(19);                         // exit: cleanup since the transaction row
    std::string text = out.take();

    const instrRow* r = acct_info_detail;
    EXPECT_EQ(r[1].count, 1u);
    EXPECT_GE(ms(r[1]), 10.0);
    EXPECT_EQ(r[2].count, 1u);
    EXPECT_GE(ms(r[2]), 30.0);
    EXPECT_LT(ms(r[2]), 60.0);
    EXPECT_EQ(r[5].count, 1u);                      // between the two phases
    EXPECT_GE(ms(r[5]), 5.0);
    EXPECT_EQ(r[6].count, 1u);
    EXPECT_GE(ms(r[6]), 20.0);
    EXPECT_EQ(r[12].count, 1u);
    EXPECT_GE(ms(r[12]), 10.0);
    // The whole sequence takes at least 75 ms, so a value below 40 shows that the exit charged the
    // time since event 8, not since the start.
    EXPECT_LT(ms(r[12]), 40.0);
    EXPECT_EQ(r[0].count, 0u);

    EXPECT_NE(text.find("Sample                   Current   Difference  Updated Section  Updated Time\n"),
              std::string::npos);
    EXPECT_NE(text.find("Before Process Dirs   "), std::string::npos);
    EXPECT_NE(text.find("\n\nFinal Detailed Instrumentation statistics\n\nElapsed time:"),
              std::string::npos);
    // Verbose lines for single events come before the final table, so the row count starts at its
    // title.
    std::istringstream lines(text.substr(text.find("Final Detailed")));
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        EXPECT_NE(line.rfind("Client        ", 0), 0u) << "row 0 is not shown";
        // A table row is recognised by its length, the column widths and gaps adding up to 55
        // characters. The comparison adds 1 or 0.
        rows += line.size() == 14 + 2 + 9 + 6 + 9 + 6 + 9;
    }
    EXPECT_EQ(rows, 12);

    Trace[TR_INSTR_CLIENT_DETAIL] = 1;
    trInstrDetailReset();
    EXPECT_EQ(Trace[TR_INSTR_CLIENT_DETAIL], 0);
}

TEST_F(Instrumentation, ProgrammingInterfaceCalls)
{
    // Each event charges the time since the previous one to its own row.
    Output out;
    trPrintInstrAPI(0);
    trPrintInstrAPI(1);                             // start txn: row 1
    pause(20);
    trPrintInstrAPI(3);                             // start send obj: row 2
    pause(30);
    trPrintInstrAPI(4);                             // end send obj: row 1
    trPrintInstrAPI(2);                             // end txn: row 0
    trPrintInstrAPI(11);                            // terminate: row 0
    std::string text = out.take();
    EXPECT_EQ(acct_info_api[2].count, 1u);
    EXPECT_GE(ms(acct_info_api[2]), 20.0);
    // Row 2 holds the 20 ms that ended at event 3. The 30 ms after it go to row 1 at event 4; if
    // row 2 took both, it would reach 50 and fail.
    EXPECT_LT(ms(acct_info_api[2]), 30.0 + 20.0);
    EXPECT_EQ(acct_info_api[1].count, 2u);
    EXPECT_GE(ms(acct_info_api[1]), 30.0);
    EXPECT_EQ(acct_info_api[0].count, 2u);
    EXPECT_EQ(acct_info_api[3].count, 0u);
    EXPECT_NE(text.find("In send object"), std::string::npos);
    EXPECT_NE(text.find("Final Instrumentation statistics"), std::string::npos);
}

TEST_F(Instrumentation, ElapsedTimeStamp)
{
    // The reset makes the next stamp the starting point, which is why the first line must show
    // zeros.
    trInstrReset();
    Output out;
    trPrintTime(0);
    pause(40);
    trPrintTime(0);
    trPrintTime(1);
    std::string text = out.take();
    std::istringstream lines(text);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first, "Time:     0.000 sec  Diff:       0.0 msec,");
    double elapsed = 0, diff = 0;
    ASSERT_EQ(sscanf(second.c_str(), "Time: %lf sec  Diff: %lf msec,", &elapsed, &diff), 2) << second;
    EXPECT_GE(elapsed, 0.040);
    EXPECT_GE(diff, 40.0);
    // The 2 stands for the line ends that getline removed, so a greater size means that
    // trPrintTime(1) added text of its own.
    EXPECT_GT(text.size(), first.size() + second.size() + 2);   // the message form wrote too

    // Writing trace output may change errno, and callers must not notice. The value is set before
    // the calls and read after take(), which has to run first to end the captures.
    errno = 4711;
    Output quiet;
    trPrintTime(0);
    trPrintInstr(INSTR_ENTRY);
    trPrintInstr(9);
    trPrintInstrDetail(0);
    trPrintInstrAPI(0);
    quiet.take();
    EXPECT_EQ(errno, 4711);
}

}  // namespace
