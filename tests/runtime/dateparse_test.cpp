// Reading typed dates and times by every date and time format.
#include "runtime/dates.h"
#include "runtime/nlsinfo.h"

#include <gtest/gtest.h>
#include <cstring>

// The string slots and first formats, as at client library start-up.
[[maybe_unused]] static const int nlsReady = initNlsInfoObject(&nls);

// No valid month, day, hour, minute or second can be 0xAB (171), so a field that still holds it
// was not written by the parser.
static const uint8_t kSentinel = 0xAB;
// Fills all seven bytes, which lets a test tell a stored field from one that was left alone.
static nfDate sentinelDate()
{
    nfDate d;
    memset(d.b, kSentinel, NFDATE_LEN);
    return d;
}

// A row gives return code 0 and the expected date, or 2 and zeros that are not compared. Two-digit
// years turn over at 90: "1/1/89" is 2089 and "1/1/90" is 1990. A four-digit 1989 is refused all
// the same, as are 150 and 10000. One trailing blank is accepted, while other text after the date
// is not.
TEST(DateParse, EveryDateFormat)
{
    struct Row { int fmt; const char* text; int rc; unsigned y, m, d; } rows[] = {
        {1, "12/31/99", 0, 1999, 12, 31},
        {1, "1/1/05", 0, 2005, 1, 1},
        {1, "2/29/2000", 0, 2000, 2, 29},
        {1, "02/29/1996 ", 0, 1996, 2, 29},
        {1, "1/1/89", 0, 2089, 1, 1},
        {1, "1/1/90", 0, 1990, 1, 1},
        {1, "1/1/00", 0, 2000, 1, 1},
        {1, "12/31/9999", 0, 9999, 12, 31},
        {1, "2/29/1999", 2, 0, 0, 0},
        {1, "2/29/2100", 2, 0, 0, 0},
        {1, "13/1/2000", 2, 0, 0, 0},
        {1, "0/1/2000", 2, 0, 0, 0},
        {1, "4/31/2000", 2, 0, 0, 0},
        {1, "1/1/150", 2, 0, 0, 0},
        {1, "1/1/1989", 2, 0, 0, 0},
        {1, "1/1/10000", 2, 0, 0, 0},
        {1, "1/1/65535", 2, 0, 0, 0},
        {1, "1/1/70000", 2, 0, 0, 0},
        {1, "1-1-2000", 2, 0, 0, 0},
        {1, "1/1", 2, 0, 0, 0},
        {1, "1/1/2000x", 2, 0, 0, 0},
        {1, "1/1/2000/5", 2, 0, 0, 0},
        {1, "-1/1/2000", 2, 0, 0, 0},
        {1, "", 2, 0, 0, 0},
        {2, "31-12-1999", 0, 1999, 12, 31},
        {2, "29-2-04", 0, 2004, 2, 29},
        {2, "12/31/1999", 2, 0, 0, 0},
        {2, "31-13-1999", 2, 0, 0, 0},
        {3, "1999-12-31", 0, 1999, 12, 31},
        {3, "05-1-2", 0, 2005, 1, 2},
        {3, "31-12-1999", 2, 0, 0, 0},
        {4, "31.12.1999", 0, 1999, 12, 31},
        {4, "29.02.1999", 2, 0, 0, 0},
        {5, "2000.02.29", 0, 2000, 2, 29},
        {5, "150.1.1", 2, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // The order of the fields and the separator depend on the format set in nls, so it is set
        // again for each row: "12/31/1999" is a date in format 1 and an error in format 2.
        nlsApplyDateFormat(&nls, r.fmt);
        nfDate d = sentinelDate();
        EXPECT_EQ(dateParse(r.text, &d), r.rc) << "format " << r.fmt << " text '" << r.text << "'";
        if (r.rc == 0) {
            // The year is stored high byte first: 1999 is 0x07 and 0xCF, and 0x07 << 8 | 0xCF
            // gives 1999 again.
            EXPECT_EQ((unsigned)(d.b[0] << 8 | d.b[1]), r.y) << r.text;
            EXPECT_EQ(d.b[NFD_MON], r.m) << r.text;
            EXPECT_EQ(d.b[NFD_DAY], r.d) << r.text;
            EXPECT_EQ(d.b[NFD_HOUR], kSentinel);   // only the date is stored
        } else {
            // A refused text must leave all seven bytes alone, not just the field that was wrong.
            nfDate untouched = sentinelDate();
            EXPECT_EQ(0, memcmp(d.b, untouched.b, NFDATE_LEN)) << r.text;
        }
    }
}

TEST(DateParse, DaysFromToday)
{
    nlsApplyDateFormat(&nls, 1);
    nfDate today, want, got;
    dateLocal(&today);
    ASSERT_EQ(dateParse("+0", &got), 0);
    // Four bytes are compared, two for the year and one each for month and day, because the parser
    // does not store the time of day that today carries.
    EXPECT_EQ(0, memcmp(got.b, today.b, 4));
    ASSERT_EQ(dateParse("+45", &got), 0);
    // Today is read again beside the second parse, so a midnight since the first reading does not
    // spoil the expected date.
    dateLocal(&today);
    dateIncr(&today, 45, &want);
    EXPECT_EQ(0, memcmp(got.b, want.b, 4));

    // The count must be plain digits right after the plus sign. 3000000 days are about 8200 years,
    // which leads past year 9999, and the last number does not fit in 32 bits.
    for (const char* bad : {"+", "+abc", "+-5", "+5x", "+ 5", "+3000000", "+99999999999"}) {
        nfDate d = sentinelDate();
        EXPECT_EQ(dateParse(bad, &d), 2) << bad;
        EXPECT_EQ(d.b[0], kSentinel) << bad;
    }
}

// Minutes and seconds may be left out and then count as 0, but "7:" with nothing after the
// separator is refused. In format 4 a full time needs AM or PM and an hour from 1 to 12: 12:30 AM
// is stored as hour 0, 12:30 PM as hour 12 and 1:00 pm as hour 13. A lone "9" passes without the
// marker.
TEST(TimeParse, EveryTimeFormat)
{
    struct Row { int fmt; const char* text; int rc; unsigned h, m, s; } rows[] = {
        {1, "7", 0, 7, 0, 0},
        {1, "7:30", 0, 7, 30, 0},
        {1, "07:30:15", 0, 7, 30, 15},
        {1, "23:59:59 ", 0, 23, 59, 59},
        {1, "0:00:00", 0, 0, 0, 0},
        {1, "24:00:00", 2, 0, 0, 0},
        {1, "24", 2, 0, 0, 0},
        {1, "12:60:00", 2, 0, 0, 0},
        {1, "12:00:60", 2, 0, 0, 0},
        {1, "7:30x", 2, 0, 0, 0},
        {1, "7:", 2, 0, 0, 0},
        {1, "7,30,00", 2, 0, 0, 0},
        {1, "1:00:00 pm", 2, 0, 0, 0},
        {1, "", 2, 0, 0, 0},
        {2, "13,14,15", 0, 13, 14, 15},
        {2, "13:14:15", 2, 0, 0, 0},
        {3, "13.14.15", 0, 13, 14, 15},
        {3, "8.05", 0, 8, 5, 0},
        {4, "1:00:00 pm", 0, 13, 0, 0},
        {4, "1:00:00PM", 0, 13, 0, 0},
        {4, "11:59:59 am", 0, 11, 59, 59},
        {4, "12:30:00 AM", 0, 0, 30, 0},
        {4, "12:30:00 PM", 0, 12, 30, 0},
        {4, "12:00:00 AM", 0, 0, 0, 0},
        {4, "9", 0, 9, 0, 0},
        {4, "1:00:00", 2, 0, 0, 0},
        {4, "13:00:00 PM", 2, 0, 0, 0},
        {4, "0:30:00 AM", 2, 0, 0, 0},
        {4, "1:00:00 noon", 2, 0, 0, 0},
        {4, "1:00:00 pm x", 2, 0, 0, 0},
    };
    for (const Row& r : rows) {
        nlsApplyTimeFormat(&nls, r.fmt);
        nfDate d = sentinelDate();
        EXPECT_EQ(timeParse(r.text, &d), r.rc) << "format " << r.fmt << " text '" << r.text << "'";
        if (r.rc == 0) {
            EXPECT_EQ(d.b[NFD_HOUR], r.h) << r.text;
            EXPECT_EQ(d.b[NFD_MIN], r.m) << r.text;
            EXPECT_EQ(d.b[NFD_SEC], r.s) << r.text;
            EXPECT_EQ(d.b[NFD_DAY], kSentinel);   // only the time of day is stored
        } else {
            // The hour stands for the whole time here: if it still holds the sentinel, a text such
            // as "12:60:00" was refused before its valid hour was stored.
            EXPECT_EQ(d.b[NFD_HOUR], kSentinel) << r.text;
        }
    }
}
