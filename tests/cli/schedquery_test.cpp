// QUERY SCHEDULE against schedules seeded at the loopback server: every
// field printed, the message for a node without schedules, and the field
// formats on their own.
#include "cli/clschedquery.h"
#include "tests/support/signontest.h"

namespace {

// NIGHTLY fills the fields and WEEKLY leaves out options, priority, window, period and expiration,
// so the defaults are printed too: without an expiration the line reads "Never". The duration is
// in minutes, so 90 prints as 1 Hour 30 Minutes. "window = 1 3" prints as the Period line and
// "period = 2 2" as the Recurrence line.
const char* kSchedules = R"(
[schedule ALPHA NIGHTLY]
description = every night
action = 6
options = -quiet
objects = touch /tmp/marker
duration = 90
priority = 3
window = 1 3
period = 2 2
days = 0
expiration = 2025-01-02 03:04:05

[schedule ALPHA WEEKLY]
description = on sundays
action = 5
objects = macro.txt
duration = 1
days = 1
)";

struct SchedQuery : Scenario {
    std::string run(const std::string& config, int* rc)
    {
        start(scenarioConfig("", config));
        Sess_o* s = alphaSession();
        // Capturing starts once the session is up, so the returned text holds just what
        // QuerySchedules prints.
        testing::internal::CaptureStdout();
        *rc = QuerySchedules(s);
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST_F(SchedQuery, ListsTheSeededSchedules)
{
    int rc = -9;
    std::string out = run(kSchedules, &rc);
    EXPECT_EQ(rc, 0);
    for (const char* line : {"Schedule Name: NIGHTLY\n", "Description: every night\n", "Schedule Style: Command\n",
                             "Options: -quiet\n", "Objects: touch /tmp/marker\n", "Priority: 3\n",
                             "Duration: 1 Hour 30 Minutes\n", "Period: 1 Week  \n", "Recurrence: 2 Days \n",
                             "Day of Week: Any\n", "Expiration: 01/02/2025 03:04\n", "Schedule Name: WEEKLY\n",
                             "Schedule Style: Macro\n", "Duration: 1 Minute\n", "Day of Week: Sunday\n",
                             "Expiration: Never\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
    // An absent WEEKLY would give npos and pass here; the loop above has already ruled that out.
    EXPECT_LT(out.find("NIGHTLY"), out.find("WEEKLY"));
    EXPECT_EQ(out.find("No schedules"), std::string::npos);
    EXPECT_TRUE(journalHas("ALPHA")) << server.journal();
}

TEST_F(SchedQuery, NodeWithoutSchedules)
{
    int rc = -9;
    std::string out = run("", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("No schedules are defined for this node."), std::string::npos) << out;
}

TEST(SchedFormats, IntervalsDaysAndDates)
{
    // The trailing blanks belong to the expected text: two after "1 Week" and "1 Year", one after
    // the other counted units. Zero takes the plural, and units 7 and 8 ignore the value 9.
    struct Interval {
        uint32_t value, unit;
        const char* text;
    } intervals[] = {
        {1, 0, "1 Minute "}, {5, 0, "5 Minutes "}, {1, 1, "1 Hour "}, {2, 2, "2 Days "}, {1, 3, "1 Week  "},
        {3, 3, "3 Weeks "}, {1, 6, "1 Year  "}, {0, 4, "0 Months "}, {9, 7, "Indefinite"}, {9, 8, "On Demand"},
        {9, 12, "(Unknown unit 12)"},
    };
    char buf[SCHED_FIELD_TEXT];
    for (const auto& c : intervals) {
        showInterval(c.value, c.unit, buf);
        EXPECT_STREQ(buf, c.text) << c.value << " " << c.unit;
    }
    // Saturday is 99, not 7, which is Unknown; 102 is the first code past the weekend.
    struct Day {
        uint32_t code;
        const char* text;
    } days[] = {{0, "Any"}, {1, "Sunday"}, {2, "Monday"}, {6, "Friday"}, {7, "Unknown"}, {99, "Saturday"},
                {100, "Weekday"}, {101, "Weekend"}, {102, "Unknown"}};
    for (const auto& c : days) {
        showDayOfWeek(c.code, buf);
        EXPECT_STREQ(buf, c.text) << c.code;
    }
    // The year is two bytes, high byte first: 0x07 * 256 + 0xe8 = 2024. Seconds are dropped. A
    // year of 0xffff and an all-zero date both print as Never.
    nfDate d{{0x07, 0xe8, 3, 5, 9, 7, 30}}, never{{0xff, 0xff, 12, 31, 23, 59, 59}}, zero{};
    CsShowDate(&d, buf);
    EXPECT_STREQ(buf, "03/05/2024 09:07");
    CsShowDate(&never, buf);
    EXPECT_STREQ(buf, "Never");
    CsShowDate(&zero, buf);
    EXPECT_STREQ(buf, "Never");
}
