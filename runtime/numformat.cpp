// Number formatting with the national separators: grouped integers with
// decimals, byte sizes in units of 1024, transfer rates, elapsed times.
#include "runtime/numformat.h"
#include "runtime/dates.h"
#include "runtime/int64.h"
#include "runtime/nlsinfo.h"
#include "runtime/timers.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

// Turns numbers into readable text, for the most part with the separators held in nls, which are
// read anew at each call. numStrFormat groups a text of digits; the 32-bit formatters, the 64-bit
// byte size and the transfer rate go through it, the last two scaled to hundredths where they show
// decimals. The 64-bit count groups its own digits. Results go into the caller's buffer, and a
// number that does not fit yields null instead of a cut text. Elapsed time is split into the time
// bytes of a date record and printed from there.
static constexpr int RATE_FIELD   = 80;   // 79 characters and the zero
static constexpr int MEGKB_FIELD  = 17;
static constexpr uint8_t HOUR_MAX = 255;  // the record's hour is a byte

// Zero means no grouping; the callers test for it and leave the separator out.
static char thousandsSep() { return nls.thousandsSep; }
// A zero byte would end the text in the middle of the number, so a point stands in while nls has
// no separator.
static char decimalSep() { return nls.decimalSep ? nls.decimalSep : '.'; }

// Writes from the right end of the buffer leftward, so the caller must use the returned pointer,
// not out. Under number format 1 and with 2 decimals, "1234567" becomes "12,345.67" and "-5"
// becomes "-0.05". The characters are not checked to be digits.
char* numStrFormat(const char* text, char* out, uint8_t size, uint8_t decimals)
{
    if (!out) return nullptr;
    int err = 0;
    size_t len = 0;
    if (!text) err |= NUM_ERR_NO_TEXT;
    else if ((len = strlen(text)) > NUM_TEXT_MAX) err |= NUM_ERR_TEXT_LONG;
    if (size < 2) err |= NUM_ERR_SIZE_SMALL;
    if (err) {
        // The bits are combined: a null text with a size of 1 leaves 1 + 4 = 5.
        if (size > 0) out[0] = (char)err;
        return nullptr;
    }
    memset(out, ' ', size - 1u);
    out[size - 1] = '\0';

    // Sign apart; with decimals, zeros in front so that one digit precedes the separator.
    bool negative = text[0] == '-';
    const char* digits = text + (negative ? 1 : 0);
    size_t ndig = len - (negative ? 1 : 0);
    char work[NUM_TEXT_MAX + UINT8_MAX + 2];
    // Two decimals need at least three digits, so "5" gets two zeros and becomes "005".
    size_t pad = decimals > 0 && ndig < decimals + 1u ? decimals + 1u - ndig : 0;
    memset(work, '0', pad);
    memcpy(work + pad, digits, ndig);
    ndig += pad;

    char tsep = thousandsSep();
    int pos = size - 2;
    auto put = [&](char c) { if (pos < 0) return false; out[pos--] = c; return true; };
    bool fits = true;
    // k counts digits from the right. A separator is written just before the digit to its left, so
    // none is left in front of the number: "123" gets no comma.
    for (size_t k = 0; k < ndig && fits; ++k) {
        char c = work[ndig - 1 - k];
        if (decimals > 0 && k == decimals) fits = put(decimalSep());
        else if (k > decimals && (k - decimals) % 3 == 0 && tsep) fits = put(tsep);
        fits = fits && put(c);
    }
    if (fits && negative) fits = put('-');
    if (!fits) {
        out[0] = (char)NUM_ERR_NO_FIT;
        out[1] = '\0';
        return nullptr;
    }
    return out + pos + 1;
}

char* numFormatInt32ToString(int32_t value, char* out, uint8_t size, uint8_t decimals)
{
    if (!out || size < 2) return nullptr;
    char digits[16];
    snprintf(digits, sizeof digits, "%d", value);
    return numStrFormat(digits, out, size, decimals);
}

char* numFormatUint32ToString(uint32_t value, char* out, uint8_t size, uint8_t decimals)
{
    if (!out || size < 2) return nullptr;
    char digits[16];
    snprintf(digits, sizeof digits, "%u", value);
    return numStrFormat(digits, out, size, decimals);
}

char* numFormatUint64ToString(zqUint64_t value, char* out, uint8_t size)
{
    if (!out) return nullptr;
    char digits[I64_DEC_LEN];
    I64toCh(value, digits, 10);
    int ndig = (int)strlen(digits);
    char tsep = thousandsSep();
    // 1234567 has 7 digits and (7 - 1) / 3 = 2 separators, so it needs 9 characters and a size of
    // at least 10.
    int len = ndig + (tsep ? (ndig - 1) / 3 : 0);
    if (len + 1 > size) return nullptr;   // the separators count too
    char* p = out + len;
    *p = '\0';
    for (int k = 0; k < ndig; ++k) {
        if (k > 0 && k % 3 == 0 && tsep) *--p = tsep;
        *--p = digits[ndig - 1 - k];
    }
    return out;
}

// n is snprintf's result, the length the whole text needs, so n equal to size already means that
// the last character was lost. size must not be 0, since a failure writes out[0].
static char* fitted(char* out, size_t size, int n)
{
    if (n < 0 || (size_t)n >= size) {
        out[0] = '\0';
        return nullptr;
    }
    return out;
}

// Counts below 1024 end in a blank where the others have their unit letter, which keeps columns
// aligned. 1536 gives 1.5K. The decimal point is printf's, not the one in nls.
char* numFormatUint32ToMegKB(uint32_t n, char* out, size_t size, uint8_t width)
{
    if (!out || size == 0) return nullptr;
    int w = width, len;
    if (n < 1024u) len = snprintf(out, size, "%*u ", w, n);
    else if (n < 1048576u) len = snprintf(out, size, "%*.1fK", w, n / 1024.0);
    else if (n < 1073741824u) len = snprintf(out, size, "%*.1fM", w, n / 1048576.0);
    else len = snprintf(out, size, "%*.1fG", w, n / 1073741824.0);
    return fitted(out, size, len);
}

char* numFormatUint64ToMegKB(zqUint64_t bytes, char* out, size_t size, uint8_t width)
{
    if (!out || size == 0) return nullptr;
    static const char* const units[] = {"%*s", "%*s KB", "%*s MB", "%*s GB", "%*s TB", "%*s PB"};
    uint64_t n = pkTo64(bytes);
    // The unit rises while the next one still holds a whole: 1536 >> 10 is 1 and 1536 >> 20 is 0,
    // so KB. Then 1536 * 100 >> 10 is 150, shown as 1.50 KB. A large count times 100 exceeds 64
    // bits, hence the 128-bit product; the shifted result stays below 1638400 and fits 32 bits.
    int unit = 0;
    while (unit < 5 && n >> (10 * (unit + 1)) != 0) ++unit;
    // Hundredths of the unit, cut toward zero; every unit shows two real decimals.
    uint32_t shown = unit == 0 ? (uint32_t)n
                               : (uint32_t)((unsigned __int128)n * 100 >> (10 * unit));
    if (unit == 3) TRACE(TR_TXN, "total number of bytes after Div64byU32() = %8.2f\n", (double)n / 1073741824.0);

    char field[MEGKB_FIELD];
    const char* text = numFormatUint32ToString(shown, field, sizeof field, unit == 0 ? 0 : 2);
    if (!text) {
        out[0] = '\0';
        return nullptr;
    }
    return fitted(out, size, snprintf(out, size, units[unit], (int)width, text));
}

char* numCalcXferRate(zqUint64_t bytes, double microseconds, char* out, size_t size)
{
    if (!out || size == 0) return nullptr;
    double seconds = microseconds / 1000000.0;
    double kilobytes = (double)pkTo64(bytes) / 1024.0;
    TRACE(TR_TXN, "xferTime/1000000 = %8.2f, Kbytes = %8.2f\n", seconds, kilobytes);
    // Hundredths, which the two decimals below turn back: 1048576 bytes in 2 seconds are 1024 / 2
    // * 100 = 51200, shown as 512.00. A time of zero or less gives 0 and avoids the division.
    double rate = seconds > 0 ? kilobytes / seconds * 100 : 0;
    TRACE(TR_TXN, "kilobytes / xferTime * 100 = %8.2f\n", rate);
    // 2^64 as a double: larger rates show as the largest count instead of overflowing.
    uint64_t hundredths = rate >= 18446744073709551616.0 ? UINT64_MAX : (uint64_t)rate;

    char digits[I64_DEC_LEN], field[RATE_FIELD];
    I64toCh(pkFrom64(hundredths), digits, 10);
    const char* text = numStrFormat(digits, field, sizeof field, 2);
    if (!text) {
        out[0] = '\0';
        return nullptr;
    }
    return fitted(out, size, snprintf(out, size, "%s", text));
}

double numCalcOnlyXferRate(zqUint64_t bytes, double microseconds)
{
    double seconds = microseconds / 1000000.0;
    return seconds > 0 ? (double)pkTo64(bytes) / 1024.0 / seconds : 0;
}

uint32_t numCalcElapsedTime(nfDate* elapsed, struct timeval* now, const struct timeval* start)
{
    GetTod(now);
    double us = SubTod(now, start);
    // A clock set back since start gives a negative difference, which counts as no time.
    uint64_t s = us > 0 ? (uint64_t)(us / 1000000.0) : 0;
    uint64_t hours = s / 3600;
    elapsed->b[NFD_HOUR] = hours > HOUR_MAX ? HOUR_MAX : (uint8_t)hours;   // longer runs stop at 255 hours
    elapsed->b[NFD_MIN]  = (uint8_t)(s % 3600 / 60);
    elapsed->b[NFD_SEC]  = (uint8_t)(s % 60);
    // Taken from the full seconds, so the minutes go on past the 255-hour stop. 3725 seconds put
    // 1, 2 and 5 into the record and return 62.
    return (uint32_t)(s / 60);
}

char* numFormatNfTimeToString(const nfDate* time, char* out)
{
    snprintf(out, NUM_TIME_TEXT_LEN, "%02d%c%02d%c%02d", time->b[NFD_HOUR], nls.timeSep,
             time->b[NFD_MIN], nls.timeSep, time->b[NFD_SEC]);
    return out;
}
