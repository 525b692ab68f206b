// Date and time texts by every date and time format, checked against the
// system's date command with a fixed time zone.
#include "runtime/coreinit.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/memlayout.h"
#include "runtime/linklist.h"
#include "runtime/nlsinfo.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// The string slots and first formats, as at client library start-up.
[[maybe_unused]] static const int nlsReady = initNlsInfoObject(&nls);

// A zone with daylight saving time that needs no zone files.
static const char* kZone = "EST5EDT,M3.2.0,M11.1.0";

TEST(DateFormat, AgreesWithDateCommand)
{
    setenv("TZ", kZone, 1);
    tzset();
    const std::vector<long> stamps = {
        0, 951782400, 951868799, 951868800, 978307199, 1710054000, 1710057600,
        1730613600, 1730617200, 2147483647, 4102444800, 4107542399,
    };
    TempDir dir;
    std::string list;
    for (long t : stamps) list += "@" + std::to_string(t) + "\n";
    zqtWriteFile(dir.file("stamps"), list);

    static const char* dateFmts[] = {nullptr, "%m/%d/%Y", "%d-%m-%Y", "%Y-%m-%d", "%d.%m.%Y", "%Y.%m.%d"};
    static const char* timeFmts[] = {nullptr, "%H:%M:%S", "%H,%M,%S", "%H.%M.%S", "%I:%M:%S%p"};
    for (int df = 1; df <= 5; ++df) {
        for (int tf = 1; tf <= 4; ++tf) {
            nlsApplyDateFormat(&nls, df);
            nlsApplyTimeFormat(&nls, tf);
            std::string cmd = std::string("TZ='") + kZone + "' LC_ALL=C date -f " + dir.file("stamps") +
                              " +'" + dateFmts[df] + " " + timeFmts[tf] + "' > " + dir.file("out");
            ASSERT_EQ(system(cmd.c_str()), 0);
            std::istringstream want(zqtReadFile(dir.file("out")));
            for (long t : stamps) {
                std::string line;
                ASSERT_TRUE(std::getline(want, line));
                char got[DATE_STRING_LEN];
                dateTimeToString((time_t)t, got);
                EXPECT_EQ(std::string(got), line) << "stamp " << t << " formats " << df << "," << tf;
            }
        }
    }
}

TEST(DateFormat, LengthsPaddingAndMissingFormats)
{
    nlsApplyDateFormat(&nls, 3);
    nlsApplyTimeFormat(&nls, 4);
    nfDate d = {{0x07, 0xCF, 12, 31, 0, 5, 9}};   // 1999-12-31 00:05:09
    char dt[DATE_TEXT_LEN], tt[DATE_TEXT_LEN];
    EXPECT_EQ(psDateFormat(&d, dt, tt), 10);
    EXPECT_STREQ(dt, "1999-12-31");
    EXPECT_STREQ(tt, "12:05:09AM");
    EXPECT_EQ(dateFmt(&d, dt, nullptr), 0);
    EXPECT_EQ(psDateFormat(&d, nullptr, tt), 10);

    strcpy(nls.dateFmt, "%d/%m/%y");   // an 8-character date lines up with the long ones
    psDateFormat(&d, dt, nullptr);
    EXPECT_STREQ(dt, "31/12/99  ");

    nls.dateFmt[0] = nls.timeFmt[0] = '\0';
    EXPECT_EQ(psDateFormat(&d, dt, tt), 0);
    EXPECT_STREQ(dt, "");
    EXPECT_STREQ(tt, "");

    // Infinities print without overrunning the fixed buffers.
    nlsApplyDateFormat(&nls, 1);
    nlsApplyTimeFormat(&nls, 1);
    nfDate plus;
    dateSetPlusInfinite(&plus);
    char all[DATE_STRING_LEN];
    dateNfDateToString(&plus, all);
    EXPECT_LT(strlen(all), (size_t)DATE_STRING_LEN);
}

TEST(DateFormat, MonthNamesOfTheLocale)
{
    setenv("LC_ALL", "C", 1);
    TempDir dir;
    ASSERT_EQ(system(("LC_ALL=C locale mon > " + dir.file("mon")).c_str()), 0);
    std::string want = zqtReadFile(dir.file("mon"));
    while (!want.empty() && want.back() == '\n') want.pop_back();

    LinkedList_t* months = dateNlsMonthLL();
    ASSERT_NE(months, nullptr);
    ASSERT_EQ(months->llGetNumItems(months), 12u);
    std::string got;
    for (ListItem_t* it = months->llGetNextItem(months, nullptr); it; it = months->llGetNextItem(months, it))
        got += (got.empty() ? "" : ";") + std::string((const char*)months->llGetData(months, it));
    EXPECT_EQ(got, want);
    EXPECT_EQ(dateNlsMonthLL(), months);   // made once
}

// The list lives in the heap: the clean-up takes it along, and the next
// call after a new start makes a fresh one instead of handing out freed
// memory.
TEST(DateFormat, MonthListOutlivesNoCleanUp)
{
    setenv("LC_ALL", "C", 1);
    ASSERT_NE(dateNlsMonthLL(), nullptr);
    zqCoreCleanUp();
    ASSERT_EQ(zqCoreInit(), 0);
    // What the heap hands out next would overwrite a stale list.
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(memset(ZQ_MALLOC(ZQ_SEG_SIZE), 0xA5, ZQ_SEG_SIZE));
    LinkedList_t* months = dateNlsMonthLL();
    ASSERT_NE(months, nullptr);
    ASSERT_EQ(months->llGetNumItems(months), 12u);
    EXPECT_STREQ((const char*)months->llGetData(months, months->llGetNextItem(months, nullptr)), "January");
    for (void* b : blocks) ZQ_FREE(b);
    zqCoreCleanUp();
}
