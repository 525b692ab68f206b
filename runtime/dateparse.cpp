// Reading dates and times typed by users: "+n" for n days from today, else
// three numbers in the order and with the separator of the current date or
// time format of the national-language object.
#include "runtime/dates.h"
#include "runtime/bigendian.h"
#include "runtime/nlsinfo.h"

#include <cctype>

static constexpr int MAX_NUM_DIGITS = 9;   // longer numbers are no date part and would overflow
static constexpr int AMPM_WORD_MAX  = 5;

static bool isBlank(char c) { return isspace((unsigned char)c) != 0; }
static const char* skipBlanks(const char* p) { while (isBlank(*p)) ++p; return p; }
static bool onlyBlanks(const char* p) { return *skipBlanks(p) == '\0'; }

// One unsigned decimal number at p; false when there is none or it is too long.
static bool readNum(const char*& p, long& value)
{
    int n = 0;
    value = 0;
    while (isdigit((unsigned char)*p)) {
        if (++n > MAX_NUM_DIGITS) return false;
        value = value * 10 + (*p++ - '0');
    }
    return n > 0;
}

// Up to three numbers separated by sep; returns how many were read.
static int readNums(const char*& p, char sep, long nums[3])
{
    int count = 0;
    p = skipBlanks(p);
    while (count < 3) {
        if (!readNum(p, nums[count])) break;
        ++count;
        if (count == 3 || *p != sep || !isdigit((unsigned char)p[1])) break;
        ++p;
    }
    return count;
}

// The letters of the format's conversions that appear in wanted, in order.
static int conversions(const char* fmt, const char* wanted, char out[3])
{
    int n = 0;
    for (const char* p = fmt; *p && n < 3; ++p) {
        if (*p != '%' || !p[1]) continue;
        ++p;
        for (const char* w = wanted; *w; ++w)
            if (*p == *w) { out[n++] = *p; break; }
    }
    return n;
}

static int monthLen(long year, long mon)
{
    static constexpr int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return len[mon - 1] + (mon == 2 && leap ? 1 : 0);
}

static int todayPlus(const char* digits, nfDate* out)
{
    const char* p = digits;
    long n;
    if (!readNum(p, n) || !onlyBlanks(p)) return DATE_BAD_TEXT;
    nfDate d;
    dateLocal(&d);
    dateIncr(&d, (uint32_t)n, &d);
    if (GetTwo(d.b + NFD_YEAR) > DATE_PARSE_MAX_YEAR) return DATE_BAD_TEXT;
    *out = d;
    return 0;
}

int dateParse(const char* text, nfDate* out)
{
    if (!text || !out) return DATE_BAD_TEXT;
    if (text[0] == '+') return todayPlus(text + 1, out);

    char order[3];
    if (conversions(nls.dateFmt, "dmYy", order) != 3 || !nls.dateSep) return DATE_BAD_TEXT;
    const char* p = text;
    long nums[3];
    if (readNums(p, nls.dateSep, nums) != 3 || !onlyBlanks(p)) return DATE_BAD_TEXT;

    long year = -1, mon = -1, day = -1;
    for (int i = 0; i < 3; ++i) {
        long& field = order[i] == 'd' ? day : order[i] == 'm' ? mon : year;
        if (field != -1) return DATE_BAD_TEXT;   // a format naming one part twice
        field = nums[i];
    }
    if (year >= 100 && year < 1990) return DATE_BAD_TEXT;
    if (year > DATE_PARSE_MAX_YEAR) return DATE_BAD_TEXT;
    if (year < 90) year += 2000;
    else if (year < 100) year += 1900;
    if (mon < 1 || mon > 12) return DATE_BAD_TEXT;
    if (day < 1 || day > monthLen(year, mon)) return DATE_BAD_TEXT;

    SetTwo(out->b + NFD_YEAR, (uint16_t)year);
    out->b[NFD_MON] = (uint8_t)mon;
    out->b[NFD_DAY] = (uint8_t)day;
    return 0;
}

// The AM or PM word after the three numbers of a 12-hour time: 1 AM, 2 PM, 0 neither.
static int ampmWord(const char* p)
{
    p = skipBlanks(p);
    char word[AMPM_WORD_MAX + 1];
    int n = 0;
    while (*p && !isBlank(*p)) {
        if (n == AMPM_WORD_MAX) return 0;
        word[n++] = *p++;
    }
    word[n] = '\0';
    if (n == 0 || !onlyBlanks(p) || !nls.StriCmp) return 0;
    if (nls.amText[0] && nls.StriCmp(word, nls.amText) == 0) return 1;
    if (nls.pmText[0] && nls.StriCmp(word, nls.pmText) == 0) return 2;
    return 0;
}

int timeParse(const char* text, nfDate* out)
{
    if (!text || !out) return DATE_BAD_TEXT;
    char order[3];
    if (conversions(nls.timeFmt, "HIMS", order) != 3 || !nls.timeSep) return DATE_BAD_TEXT;
    bool twelveHour = false;
    for (char c : order) twelveHour |= c == 'I';

    const char* p = text;
    long nums[3] = {0, 0, 0};
    int count = readNums(p, nls.timeSep, nums);
    long hour = -1, min = -1, sec = -1;
    int ampm = 0;
    if (count == 1 && onlyBlanks(p)) {
        hour = nums[0]; min = 0; sec = 0;
    } else if ((count == 2 && onlyBlanks(p)) || count == 3) {
        if (count == 3 && twelveHour) {
            if ((ampm = ampmWord(p)) == 0) return DATE_BAD_TEXT;
        } else if (!onlyBlanks(p)) {
            return DATE_BAD_TEXT;
        }
        for (int i = 0; i < 3; ++i) {
            long& field = (order[i] == 'H' || order[i] == 'I') ? hour : order[i] == 'M' ? min : sec;
            if (field != -1) return DATE_BAD_TEXT;
            field = nums[i];   // the third of two numbers stays 0
        }
    } else {
        return DATE_BAD_TEXT;
    }

    if (ampm) {
        if (hour < 1 || hour > 12) return DATE_BAD_TEXT;
        // 12:xx AM is just after midnight, 12:xx PM just after noon.
        if (ampm == 1 && hour == 12) hour = 0;
        else if (ampm == 2 && hour < 12) hour += 12;
    } else if (hour > 23) {
        return DATE_BAD_TEXT;
    }
    if (min > 59 || sec > 59) return DATE_BAD_TEXT;

    out->b[NFD_HOUR] = (uint8_t)hour;
    out->b[NFD_MIN]  = (uint8_t)min;
    out->b[NFD_SEC]  = (uint8_t)sec;
    return 0;
}
