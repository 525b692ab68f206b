// Date conversions between nfDate, zqDate_t and the broken-down time, date
// comparison and day arithmetic on day numbers.
#include "runtime/dates.h"
#include "runtime/bigendian.h"

#include <cstring>

// Days before each month, common years first, then leap years.
static constexpr uint16_t sofar[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
static constexpr uint32_t DAYS_PER_400_YEARS = 146097;
static constexpr uint16_t LAST_REAL_YEAR     = DATE_YEAR_PLUS_INF - 1;

static int  isLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
static unsigned yearLen(unsigned y) { return isLeap(y) ? 366 : 365; }

static uint16_t getYear(const nfDate* d) { return GetTwo(d->b + NFD_YEAR); }
static void setYear(nfDate* d, uint16_t y) { SetTwo(d->b + NFD_YEAR, y); }

void dateConvert(const struct tm* tm, nfDate* out)
{
    setYear(out, (uint16_t)(1900 + tm->tm_year));
    out->b[NFD_MON]  = (uint8_t)(tm->tm_mon + 1);
    out->b[NFD_DAY]  = (uint8_t)tm->tm_mday;
    out->b[NFD_HOUR] = (uint8_t)tm->tm_hour;
    out->b[NFD_MIN]  = (uint8_t)tm->tm_min;
    out->b[NFD_SEC]  = (uint8_t)tm->tm_sec;
}

void dateLocal(nfDate* out)
{
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    dateConvert(&tm, out);
}

void dateNFDate2Tm(struct tm* out, const nfDate* date)
{
    memset(out, 0, sizeof *out);
    out->tm_year  = getYear(date) - 1900;
    out->tm_mon   = date->b[NFD_MON] - 1;
    out->tm_mday  = date->b[NFD_DAY];
    out->tm_hour  = date->b[NFD_HOUR];
    out->tm_min   = date->b[NFD_MIN];
    out->tm_sec   = date->b[NFD_SEC];
    out->tm_isdst = 1;   // the record is only ever formatted, never normalised
}

void dateNfdateToZqdate(const nfDate* src, zqDate_t* out)
{
    out->year = getYear(src);
    out->mon  = src->b[NFD_MON];
    out->day  = src->b[NFD_DAY];
    out->hour = src->b[NFD_HOUR];
    out->min  = src->b[NFD_MIN];
    out->sec  = src->b[NFD_SEC];
}

void dateZqdateToNfdate(const zqDate_t* src, nfDate* out)
{
    setYear(out, src->year);
    out->b[NFD_MON]  = src->mon;
    out->b[NFD_DAY]  = src->day;
    out->b[NFD_HOUR] = src->hour;
    out->b[NFD_MIN]  = src->min;
    out->b[NFD_SEC]  = src->sec;
}

void dateSetMinusInfinite(nfDate* out) { memset(out->b, 0, NFDATE_LEN); }

void dateSetPlusInfinite(nfDate* out)
{
    memset(out->b, 0, NFDATE_LEN);
    setYear(out, DATE_YEAR_PLUS_INF);
}

int dateCmp(const nfDate* a, const nfDate* b)
{
    uint16_t ya = getYear(a), yb = getYear(b);
    if (ya != yb) return ya > yb ? 1 : -1;
    for (int i = NFD_MON; i < NFDATE_LEN; ++i)
        if (a->b[i] != b->b[i]) return a->b[i] - b->b[i];
    return 0;
}

dateDayNum_t makeday(const nfDate* date)
{
    unsigned mon = date->b[NFD_MON];
    if (mon < 1 || mon > 12) return 0;
    unsigned year = getYear(date);
    return ((dateDayNum_t)year << 16) + date->b[NFD_DAY] + sofar[isLeap(year)][mon - 1];
}

// Year, month and day from a year and a day count that may pass the end of
// that year; false when the result lies beyond the last real year.
static bool carryDays(uint32_t year, uint64_t day, nfDate* out)
{
    while (day > DAYS_PER_400_YEARS) {   // whole Gregorian cycles first
        day -= DAYS_PER_400_YEARS;
        year += 400;
        if (year > LAST_REAL_YEAR) return false;
    }
    while (day > yearLen(year)) {
        day -= yearLen(year);
        if (++year > LAST_REAL_YEAR) return false;
    }
    const uint16_t* row = sofar[isLeap(year)];
    int mon = 0;
    while (mon < 12 && row[mon] < day) ++mon;
    setYear(out, (uint16_t)year);
    out->b[NFD_MON] = (uint8_t)mon;
    out->b[NFD_DAY] = (uint8_t)(day - row[mon > 0 ? mon - 1 : 0]);
    return true;
}

void makedate(dateDayNum_t day, nfDate* out)
{
    if (!carryDays(day >> 16, day & 0xFFFF, out)) dateSetPlusInfinite(out);
}

void dateIncr(const nfDate* date, uint32_t days, nfDate* out)
{
    nfDate d = *date;
    dateDayNum_t n = makeday(&d);
    // An infinity (or a date without a month) has no day to move from.
    if (n != 0 && !carryDays(n >> 16, (uint64_t)(n & 0xFFFF) + days, &d))
        dateSetPlusInfinite(&d);
    *out = d;
}

uint16_t dateSub(const nfDate* a, const nfDate* b)
{
    dateDayNum_t na = makeday(a), nb = makeday(b);
    if (nb > na) return 0;
    unsigned ya = na >> 16, yb = nb >> 16;
    uint32_t count = na & 0xFFFF;
    for (unsigned y = ya; y > yb; --y) {
        count += yearLen(y - 1);
        if (count > 0xFFFF + 366u) break;   // far past what 16 bits hold
    }
    count -= nb & 0xFFFF;
    // The count is 16 bits wide: a longer span shows as the largest count, not a wrapped one.
    return count > 0xFFFF ? 0xFFFF : (uint16_t)count;
}
