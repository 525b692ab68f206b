/*
 * Turns one table cell from the response stream into display text. The caller reads the cell
 * header first; the value follows it in the stream, is read by the header's length and goes to the
 * formatter for its type. An aggregate has no value of its own: its elements come as further cells
 * up to an end mark and are joined by recursion. Decimals are formatted digit by digit where
 * possible, and through a double otherwise.
 */
#include "admin/admcell.h"
#include "admin/admtext.h"
#include "runtime/bigendian.h"
#include "runtime/codepage.h"
#include "runtime/dates.h"
#include "runtime/memheap.h"
#include "runtime/nlsinfo.h"
#include "runtime/numformat.h"
#include "runtime/textutil_num.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int admReadCellHdr(AdmStream* s, AdmCellHdr* h)
{
    uint8_t b[ADM_CELL_HDR_LEN];
    int rc = admStreamRead(s, b, sizeof b);
    if (rc != 0) return rc;
    // Bytes 1 and 2 are read with the rest but not kept.
    h->type = b[0];
    h->decimals = b[3];
    h->length = GetTwo(b + 4);
    return 0;
}

// The value bytes of a cell, all of them, into a fresh zero-ended buffer.
static int admReadValue(AdmStream* s, uint16_t length, char** out)
{
    char* v = static_cast<char*>(ZQ_MALLOC((size_t)length + 1));
    if (!v) {
        admStreamRead(s, nullptr, length);
        return ADM_NO_MEMORY;
    }
    int rc = admStreamRead(s, v, length);
    if (rc != 0) {
        ZQ_FREE(v);
        return rc;
    }
    v[length] = '\0';
    *out = v;
    return 0;
}

static int admAddDigits(AdmBuf* text, uint32_t magnitude, bool negative)
{
    char digits[NUM_TEXT_MAX];
    zqUint64_t v{0, magnitude};
    if (!itoca64(v, digits, sizeof digits)) return 0;
    if (negative && admBufAdd(text, "-", 1) != 0) return ADM_NO_MEMORY;
    return admBufAddStr(text, digits);
}

// A plain decimal text (blanks, a sign, digits, one point that may be the
// server's "." or ",", digits) formatted digit by digit, so that a value
// beyond 64 bits keeps its digits; false for any other text.
static bool admExactDecimal(const char* text, int places, std::string& out)
{
    const char* p = text;
    while (*p == ' ') ++p;
    bool minus = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::string whole, part;
    while (isdigit((unsigned char)*p)) whole += *p++;
    if (*p == '.' || *p == ',') {
        ++p;
        while (isdigit((unsigned char)*p)) part += *p++;
    }
    while (*p == ' ') ++p;
    if (*p || (whole.empty() && part.empty())) return false;
    bool nonZero = (whole + part).find_first_not_of('0') != std::string::npos;
    // Cut or padded to one digit more than wanted. That digit alone decides the rounding: 1.2349
    // with two places keeps 234 and becomes 1.23.
    part.resize((size_t)places + 1, '0');
    std::string digits = whole + part.substr(0, (size_t)places);
    if (part[(size_t)places] >= '5') {   // half away from zero
        // The carry runs left over nines: 2.995 with two places has the digits 299, which become
        // 300 and show as 3 and 00.
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) digits.insert(digits.begin(), '1');
        else ++digits[i - 1];
    }
    // The whole part needs at least one digit: .05 with two places has only the digits 05 and is
    // padded to 005.
    if (digits.size() < (size_t)places + 1) digits.insert(0, (size_t)places + 1 - digits.size(), '0');
    std::string intPart = digits.substr(0, digits.size() - (size_t)places);
    // Drops leading zeros but keeps the last digit. For all zeros the search finds nothing, and
    // the minimum then leaves a single 0.
    intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size() - 1));
    // The sign depends on the digits as sent, before rounding: -0.001 with two places keeps its
    // minus, -0.00 loses it.
    out = minus && nonZero ? "-" : "";
    for (size_t i = 0; i < intPart.size(); ++i) {
        // A separator goes in wherever a multiple of three digits remains: 1234567 gets one before
        // the 2 and one before the 5.
        if (i > 0 && (intPart.size() - i) % 3 == 0) out += nls.thousandsSep;
        out += intPart[i];
    }
    if (places > 0) {
        out += nls.decimalSep;
        out += digits.substr(digits.size() - (size_t)places);
    }
    return true;
}

int admFormatDecimal(const char* valueText, int decimals, AdmBuf* out)
{
    std::string exact;
    // Texts with an exponent, such as 1.5E1, fail the exact path and go on to the double below.
    if (decimals >= 0 && decimals <= 20 && admExactDecimal(valueText, decimals, exact))
        return admBufAddStr(out, exact.c_str());
    char work[ADM_DECIMAL_MAX + 1];
    snprintf(work, sizeof work, "%s", valueText);
    char* end = nullptr;
    double d = strtod(work, &end);
    if (end && *end != '\0' && end != work) {
        // The server's decimal point may not be the locale's.
        const char* point = localeconv()->decimal_point;
        *end = point && point[0] ? point[0] : '.';
        d = strtod(work, nullptr);
    }
    // An infinity or a NaN leaves the text empty and is not an error.
    if (!std::isfinite(d)) return 0;
    for (int i = 0; i < decimals; ++i) d *= 10.0;
    bool negative = d < 0;
    // The value is now scaled to whole units of the last place, so adding a half and cutting the
    // fraction rounds away from zero: 15 with two places is 1500, then 1500.5, then 1500.
    d += negative ? -0.5 : 0.5;
    char printed[400];
    // Printed and read back instead of cast, because converting a double outside the range of long
    // long is undefined in C++.
    snprintf(printed, sizeof printed, "%.6f", d);
    char* dot = strpbrk(printed, ".,");
    if (dot) *dot = '\0';
    long long cut = strtoll(printed, nullptr, 10);   // saturates far outside 64 bits
    // Negating in unsigned arithmetic also works for the smallest long long, which has no positive
    // counterpart.
    unsigned long long mag = cut < 0 ? 0ULL - (unsigned long long)cut : (unsigned long long)cut;
    char digits[NUM_TEXT_MAX + 8];
    zqUint64_t v{(uint32_t)(mag >> 32), (uint32_t)mag};
    int places = decimals > 20 ? 20 : decimals;
    char* first = i64toca(v, digits, sizeof digits, places);
    if (!first) return 0;
    if (negative && admBufAdd(out, "-", 1) != 0) return ADM_NO_MEMORY;
    return admBufAddStr(out, first);
}

static int admCellTextAt(AdmStream* s, const AdmCellHdr* h, uint8_t codeSet, AdmBuf* text, bool* wrap,
                         int depth)
{
    *wrap = false;
    // Returns before anything is read for a value.
    if (h->type == CELL_EMPTY) return 0;
    if (h->type == CELL_AGGREGATE) {
        // The outermost aggregate has depth 0, so four levels are taken and a fifth is refused.
        if (depth >= ADM_AGGR_DEPTH) return 4;
        *wrap = true;
        bool first = true;
        for (;;) {
            AdmCellHdr e;
            int rc = admReadCellHdr(s, &e);
            if (rc != 0) return rc;
            if (e.type == CELL_AGGR_END) return 0;
            if (e.type == CELL_END) return ADM_FMT_BAD_CELL;
            // Each element is formatted into its own buffer, since the separating blank is added
            // only once the element has succeeded. An empty element still gets its blank: A,
            // empty, B gives two blanks between A and B. Its wrap flag is dropped, as the
            // aggregate wraps as a whole.
            AdmBuf piece;
            admBufInit(&piece);
            bool w;
            rc = admCellTextAt(s, &e, codeSet, &piece, &w, depth + 1);
            if (rc == 0 && !first) rc = admBufAdd(text, " ", 1);
            if (rc == 0) rc = admBufAdd(text, piece.text ? piece.text : "", piece.len);
            admBufFree(&piece);
            if (rc != 0) return rc;
            // Tested after the append, so 1545 characters still pass and 1546 do not.
            if (text->len > (size_t)ADM_AGGR_MAX) return ADM_FMT_NO_FIT;
            first = false;
        }
    }

    char* v = nullptr;
    // Read before the type is looked at, so a number or date of unexpected length gives an empty
    // text and an unknown type an error, with the value already taken from the stream.
    int rc = admReadValue(s, h->length, &v);
    if (rc != 0) return rc;
    switch (h->type) {
    case CELL_STRING:
        Cvt2ClientCS(codeSet, v, h->length);
        *wrap = true;
        // The text ends at the first zero byte, even when the stated length is greater.
        rc = admBufAdd(text, v, strnlen(v, h->length));
        break;
    case CELL_UNSIGNED:
    case CELL_INTEGER:
        if (h->length == 4) {
            uint32_t u = GetFour(v);
            bool negative = h->type == CELL_INTEGER && (int32_t)u < 0;
            // The unsigned subtraction gives the magnitude of the smallest integer too: 0x80000000
            // becomes 2147483648.
            rc = admAddDigits(text, negative ? 0u - u : u, negative);
        }
        break;
    case CELL_DECIMAL:
        if (h->length <= ADM_DECIMAL_MAX) {
            Cvt2ClientCS(codeSet, v, h->length);
            rc = admFormatDecimal(v, h->decimals, text);
        }
        break;
    case CELL_DATE:
    case CELL_TIME:
    case CELL_DATETIME:
        if (h->length == NFDATE_LEN) {
            nfDate date;
            memcpy(date.b, v, NFDATE_LEN);
            char dateText[DATE_TEXT_LEN] = "", timeText[DATE_TEXT_LEN] = "";
            dateFmt(&date, dateText, timeText);
            if (h->type == CELL_DATE) rc = admBufAddStr(text, dateText);
            else if (h->type == CELL_TIME) rc = admBufAddStr(text, timeText);
            else {
                *wrap = true;
                rc = admBufAddStr(text, dateText);
                if (rc == 0) rc = admBufAdd(text, " ", 1);
                if (rc == 0) rc = admBufAddStr(text, timeText);
            }
        }
        break;
    default:
        rc = ADM_FMT_BAD_CELL;
        break;
    }
    ZQ_FREE(v);
    return rc;
}

int admCellText(AdmStream* s, const AdmCellHdr* h, uint8_t codeSet, AdmBuf* text, bool* wrap)
{
    admBufClear(text);
    // Adding nothing still allocates and terminates the buffer, so an empty cell yields an empty
    // string, not a null pointer.
    if (admBufAdd(text, "", 0) != 0) return ADM_NO_MEMORY;
    return admCellTextAt(s, h, codeSet, text, wrap, 0);
}
