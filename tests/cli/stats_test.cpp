// The end-of-command statistics: the elapsed-time and compression values,
// the lines of both reports in their order, and the reports that are left
// out when the command did nothing.
#include "cli/clstats.h"
#include "cli/zqvccb.h"
#include "tests/support/clitest.h"

namespace {

using Stats = CliMessages;

// The high 32 bits go first: 5 becomes {0, 5}, and 2^32 + 5 becomes {1, 5}.
zqUint64_t u64(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v)}; }

// Runs either report with no session and returns what it printed; an empty string means that the
// report was left out.
std::string captured(void (*report)(zqvcStatVar, Sess_o*, int), const zqvcStatVar& s, int command)
{
    testing::internal::CaptureStdout();
    report(s, nullptr, command);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST_F(Stats, ElapsedTimeAndCompressionValues)
{
    char text[STAT_TEXT_LEN];
    // Fractions are cut off, not rounded: 3725.9 s is 1 h, 2 min and 5 s, and 59.99 stays 59.
    // Hours may outgrow two digits, as 360000 s gives 100.
    struct { double seconds; char sep; const char* want; } times[] = {
        {3725.9, ':', "01:02:05"}, {0.4, ':', "00:00:00"}, {59.99, '.', "00.00.59"}, {360000, ':', "100:00:00"},
    };
    for (const auto& t : times) {
        clsElapsedText(t.seconds * 1e6, t.sep, text);
        EXPECT_STREQ(text, t.want) << t.seconds;
    }
    // The percentage saved, kept within 0 to 99: 1000 to 500 gives 50, 100000 to 0 would be 100
    // but gives 99, and nothing before compression gives 0 without a division by zero.
    struct { uint64_t before, after; int want; } ratios[] = {
        {0, 0, 0}, {0, 10, 0}, {1000, 1000, 0}, {1000, 500, 50}, {100000, 999, 99}, {100000, 0, 99}, {1000, 10, 99},
    };
    for (const auto& r : ratios)
        EXPECT_EQ(clsCompressionPercent(u64(r.before), u64(r.after)), r.want) << r.before << " " << r.after;
}

TEST_F(Stats, InsertReportLinesInOrder)
{
    zqvcStatVar s{};
    GetTod(&s.startTime);
    s.inspected = 1234;
    s.sent = 17;
    s.updated = 2;
    s.rebound = 1;
    s.deleted = 3;
    s.failed = 4;
    // 3 MB in 1.5 s (the time is in microseconds) makes the expected 2,048.00 KB/sec; 4000 bytes
    // reduced to 1000 make the 75%.
    s.bytesTransferred = u64(3 * 1024 * 1024);
    s.dataTransferTime = 1.5e6;
    s.bytesBeforeCompression = u64(4000);
    s.bytesAfterCompression = u64(1000);
    std::string out = captured(DispInsertStats, s, CMD_INCREMENTAL);
    // The aggregate rate is given without its number, which depends on the time the test really
    // takes.
    const char* lines[] = {
        "\nQEL4952I Total number of objects inspected: 1,234\n", "QEL4954I Total number of objects backed up: 17\n",
        "QEL4958I Total number of objects updated: 2\n",        "QEL4960I Total number of objects rebound: 1\n",
        "QEL4957I Total number of objects deleted: 3\n",        "QEL4959I Total number of objects failed: 4\n",
        "QEL4961I Total number of bytes transferred: 3.00 MB\n", "QEL4963I Data transfer time: 1.50 sec\n",
        "QEL4966I Network data transfer rate: 2,048.00 KB/sec\n", "QEL4967I Aggregate data transfer rate: ",
        "QEL4968I Objects compressed by: 75%\n",                 "QEL4964I Elapsed processing time: 00:00:00\n",
    };
    size_t at = 0;
    for (const char* l : lines) {
        size_t p = out.find(l, at);
        // Must stop the test here: npos + 1 is 0, and the search would begin again at the top and
        // lose the order.
        ASSERT_NE(p, std::string::npos) << l << "\nin:\n" << out;
        at = p + 1;
    }
    std::string archive = captured(DispInsertStats, s, CMD_ARCHIVE);
    EXPECT_NE(archive.find("Total number of objects archived: 17"), std::string::npos) << archive;
}

TEST_F(Stats, ReportsLeftOutWhenNothingWasDone)
{
    zqvcStatVar s{};
    GetTod(&s.startTime);
    s.sent = 5;   // without an inspected object there is no backup report
    EXPECT_EQ(captured(DispInsertStats, s, CMD_SELECTIVE), "");
    // sent is still 5 here, and the restore report stays empty all the same; below it prints 0
    // objects restored, so it does not take its count from sent.
    EXPECT_EQ(captured(DispRestoreStats, s, CMD_RESTORE), "");

    s.failed = 3;   // a restore where every object failed still reports
    std::string out = captured(DispRestoreStats, s, CMD_RESTORE);
    EXPECT_NE(out.find("QEL4955I Total number of objects restored: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("QEL4959I Total number of objects failed: 3\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("inspected"), std::string::npos) << out;
    std::string ret = captured(DispRestoreStats, s, CMD_RETRIEVE);
    EXPECT_NE(ret.find("Total number of objects retrieved: 0"), std::string::npos) << ret;
}
