// Date forms, comparison and day arithmetic; the arithmetic is checked
// against Python's date ordinals on many random dates.
#include "runtime/dates.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

// Builds the seven-byte form with the year high byte first, so 2000 becomes 0x07, 0xD0. Nothing is
// checked, which lets a test make an impossible date such as month 13. Without a time the date
// stands at midnight.
static nfDate mk(unsigned y, unsigned m, unsigned d, unsigned hh = 0, unsigned mm = 0, unsigned ss = 0)
{
    return nfDate{{(uint8_t)(y >> 8), (uint8_t)y, (uint8_t)m, (uint8_t)d, (uint8_t)hh, (uint8_t)mm, (uint8_t)ss}};
}
static unsigned yearOf(const nfDate& d) { return d.b[0] << 8 | d.b[1]; }

TEST(Dates, WireFormAndConversions)
{
    struct tm tm = {};
    // struct tm counts years from 1900 and months from 0, so tm_mon 1 is February and must come
    // out as month byte 2.
    tm.tm_year = 2024 - 1900; tm.tm_mon = 1; tm.tm_mday = 29;
    tm.tm_hour = 23; tm.tm_min = 59; tm.tm_sec = 58;
    nfDate d;
    dateConvert(&tm, &d);
    const uint8_t want[NFDATE_LEN] = {0x07, 0xE8, 2, 29, 23, 59, 58};   // struct.pack('>HBBBBB', ...)
    EXPECT_EQ(0, memcmp(d.b, want, NFDATE_LEN));

    // The destination comes first in this call, unlike in dateConvert. The structure starts unset,
    // so the checks read just fields the conversion has to fill.
    struct tm back;
    dateNFDate2Tm(&back, &d);
    EXPECT_EQ(back.tm_year, tm.tm_year);
    EXPECT_EQ(back.tm_mon, 1);
    EXPECT_EQ(back.tm_mday, 29);
    EXPECT_EQ(back.tm_sec, 58);

    zqDate_t z;
    dateNfdateToZqdate(&d, &z);
    EXPECT_EQ(z.year, 2024);
    EXPECT_EQ(z.hour, 23);
    // Going to zqDate_t and back must give the same seven bytes, which also covers the fields not
    // checked one by one above.
    nfDate again;
    dateZqdateToNfdate(&z, &again);
    EXPECT_EQ(0, memcmp(again.b, d.b, NFDATE_LEN));

    // Minus infinity is all zero bytes and plus infinity has year 0xFFFF with the rest zero. With
    // the year compared first, they sort below and above real dates without a special case.
    nfDate inf;
    dateSetMinusInfinite(&inf);
    EXPECT_EQ(0, memcmp(inf.b, "\0\0\0\0\0\0\0", NFDATE_LEN));
    dateSetPlusInfinite(&inf);
    const uint8_t plus[NFDATE_LEN] = {0xFF, 0xFF, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(inf.b, plus, NFDATE_LEN));
}

TEST(Dates, Compare)
{
    nfDate minus, plus;
    dateSetMinusInfinite(&minus);
    dateSetPlusInfinite(&plus);
    nfDate real = mk(2000, 2, 29, 12, 0, 0);
    EXPECT_LT(dateCmp(&minus, &real), 0);
    EXPECT_GT(dateCmp(&plus, &real), 0);
    EXPECT_LT(dateCmp(&minus, &plus), 0);

    struct { nfDate a, b; int sign; } rows[] = {
        {mk(2001, 1, 1), mk(2000, 12, 31, 23, 59, 59), 1},
        {mk(2000, 3, 1), mk(2000, 2, 29), 1},
        {mk(2000, 3, 1, 10, 0, 0), mk(2000, 3, 1, 10, 0, 1), -1},
        {mk(1999, 7, 4, 1, 2, 3), mk(1999, 7, 4, 1, 2, 3), 0},
        {mk(255, 1, 1), mk(256, 1, 1), -1},   // the year's two bytes compare as one number
    };
    for (auto& r : rows) {
        int c = dateCmp(&r.a, &r.b);
        // dateCmp promises a sign, not -1 or 1, so the result is reduced to -1, 0 or 1 before it
        // is compared with the row.
        EXPECT_EQ((c > 0) - (c < 0), r.sign);
    }
    nfDate a = mk(2000, 3, 10), b = mk(2000, 3, 3);
    EXPECT_EQ(dateCmp(&a, &b), 7);   // difference of the first differing byte
}

TEST(Dates, ArithmeticEdges)
{
    nfDate a = mk(2000, 3, 1), b = mk(2000, 2, 28), out;
    // From 28 February 2000 the 29th is one day on and 1 March two, as 2000 is a leap year. With
    // the earlier date first the result is 0, not a negative count.
    EXPECT_EQ(dateSub(&a, &b), 2);
    EXPECT_EQ(dateSub(&b, &a), 0);

    nfDate nye = mk(1999, 12, 31, 18, 30, 5);
    dateIncr(&nye, 1, &out);
    EXPECT_EQ(0, memcmp(out.b, mk(2000, 1, 1, 18, 30, 5).b, NFDATE_LEN));   // time of day kept
    // The leap year 2000 has 366 days, so adding 366 to its first day lands exactly on 1 January
    // 2001.
    nfDate jan = mk(2000, 1, 1);
    dateIncr(&jan, 366, &out);
    EXPECT_EQ(0, memcmp(out.b, mk(2001, 1, 1).b, NFDATE_LEN));

    // makeday packs the year into the upper 16 bits and the day of the year, counted from 1, into
    // the lower 16. That leaves 0 free to report an impossible month.
    EXPECT_EQ(makeday(&jan), (2000u << 16) + 1);
    nfDate bad = mk(2000, 13, 1);
    EXPECT_EQ(makeday(&bad), 0u);
    // A day part past the year's end carries into the following years.
    makedate((1999u << 16) + 365 + 366 + 1, &out);
    // Day 732 of 1999 is meant: 365 days of 1999 and 366 of 2000 are taken off, which leaves day 1
    // of 2001.
    EXPECT_EQ(yearOf(out), 2001u);
    EXPECT_EQ(out.b[NFD_MON], 1);
    EXPECT_EQ(out.b[NFD_DAY], 1);

    // Infinities do not move; a date pushed past the last real year becomes plus infinity.
    nfDate minus, plus;
    dateSetMinusInfinite(&minus);
    dateSetPlusInfinite(&plus);
    dateIncr(&plus, 5, &out);
    EXPECT_EQ(0, memcmp(out.b, plus.b, NFDATE_LEN));
    dateIncr(&minus, 5, &out);
    EXPECT_EQ(0, memcmp(out.b, minus.b, NFDATE_LEN));
    // Year 65535 is 0xFFFF, the mark of plus infinity, so 65534 is the last real year. From 30
    // December one day still gives a real date; two days would enter year 65535 and give plus
    // infinity.
    nfDate late = mk(65534, 12, 30);
    dateIncr(&late, 1, &out);
    EXPECT_EQ(0, memcmp(out.b, mk(65534, 12, 31).b, NFDATE_LEN));
    dateIncr(&late, 2, &out);
    EXPECT_EQ(0, memcmp(out.b, plus.b, NFDATE_LEN));
    // Spans longer than 16 bits of days show as the largest count, not wrapped.
    EXPECT_EQ(dateSub(&jan, &minus), 0xFFFF);
    nfDate far = mk(2200, 1, 1), near = mk(2020, 1, 1);
    EXPECT_EQ(dateSub(&far, &near), 0xFFFF);   // 65744 days
}

// Python's own calendar: day of year, date plus n days, day difference.
static const char* kOrdinalScript = R"(
import sys, datetime
for line in open(sys.argv[1]):
    y, m, d, y2, m2, d2, n = map(int, line.split())
    a = datetime.date(y, m, d); b = datetime.date(y2, m2, d2)
    doy = (a - datetime.date(y, 1, 1)).days + 1
    c = datetime.date.fromordinal(a.toordinal() + n)
    print(doy, c.year, c.month, c.day, max(0, a.toordinal() - b.toordinal()))
)";

// Writes all rows to one file, lets a single Python run work out the answers, then reads them back
// in the same order. Each row checks makeday, dateIncr and dateSub, and that makedate undoes
// makeday.
TEST(Dates, ArithmeticAgreesWithPythonOrdinals)
{
    // The fixed seed gives the same dates on each run, so a failing row can be produced again.
    std::mt19937 rng(20240229);
    // The years 1990 to 2100 span about 40500 days, below the 65535 at which dateSub stops
    // counting, so Python's plain difference stays comparable.
    std::uniform_int_distribution<int> year(1990, 2100), mon(1, 12), day(1, 31), incr(0, 40000);
    auto randomDate = [&] {
        static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int y = year(rng), m = mon(rng), d = day(rng);
        // February gains a day when the leap rule holds: 2000 is divisible by 400 and gets 29
        // days, 2100 is not and keeps 28. A day past the month's end is cut to it, so 31 April
        // becomes 30 April.
        int max = len[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
        return mk(y, m, d > max ? max : d);
    };
    struct Row { nfDate a, b; uint32_t n; };
    // Hand-picked rows come first, so that leap days, the non-leap year 2100, year ends and a
    // negative difference are covered whatever the random dates are.
    std::vector<Row> rows = {
        {mk(2000, 2, 29), mk(1996, 2, 29), 365},   {mk(2100, 2, 28), mk(2096, 2, 29), 1},
        {mk(2100, 12, 31), mk(1990, 1, 1), 40000}, {mk(1990, 1, 1), mk(2100, 12, 31), 0},
        {mk(2096, 12, 31), mk(2096, 1, 1), 59},    {mk(2004, 3, 1), mk(2004, 2, 28), 366},
    };
    for (int i = 0; i < 10000; ++i) rows.push_back({randomDate(), randomDate(), (uint32_t)incr(rng)});

    TempDir dir;
    std::ostringstream in;
    // The unary plus turns the uint8_t fields into int; without it the stream would write them as
    // characters and Python could not read the line.
    for (auto& r : rows)
        in << yearOf(r.a) << ' ' << +r.a.b[2] << ' ' << +r.a.b[3] << ' ' << yearOf(r.b) << ' '
           << +r.b.b[2] << ' ' << +r.b.b[3] << ' ' << r.n << '\n';
    zqtWriteFile(dir.file("in.txt"), in.str());
    zqtWriteFile(dir.file("ord.py"), kOrdinalScript);
    std::string cmd = "/usr/bin/python3 " + dir.file("ord.py") + " " + dir.file("in.txt") + " > " + dir.file("out.txt");
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::istringstream out(zqtReadFile(dir.file("out.txt")));

    for (auto& r : rows) {
        unsigned doy, y, m, d, sub;
        ASSERT_TRUE(out >> doy >> y >> m >> d >> sub);
        EXPECT_EQ(makeday(&r.a), (yearOf(r.a) << 16) + doy);
        nfDate c;
        dateIncr(&r.a, r.n, &c);
        EXPECT_EQ(yearOf(c), y);
        EXPECT_EQ(c.b[NFD_MON], m);
        EXPECT_EQ(c.b[NFD_DAY], d);
        EXPECT_EQ(dateSub(&r.a, &r.b), sub) << yearOf(r.a) << "-" << +r.a.b[2] << "-" << +r.a.b[3]
                                            << " minus " << yearOf(r.b) << "-" << +r.b.b[2] << "-" << +r.b.b[3];
        // Just the date bytes are compared, because the packed day carries no time of day.
        nfDate back;
        makedate(makeday(&r.a), &back);
        EXPECT_EQ(0, memcmp(back.b, r.a.b, 4));
    }
}
