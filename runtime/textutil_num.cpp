// Numbers in text: itoca, i64toca, itoca64, ul2a, HexCmp and Hex2Int.
#include "runtime/textutil_num.h"
#include "runtime/nlsinfo.h"

#include <cstdio>

// Formats unsigned numbers with the separators of the nls object, and reads or compares
// hexadecimal text. itoca and i64toca share rightAligned, which fills the buffer from its end and
// returns a pointer to the first digit, not to the buffer; itoca64 writes from the left and
// returns the buffer itself. Both ways answer null when the number does not fit.
static uint64_t to64(zqUint64_t v) { return ((uint64_t)v.hi << 32) | v.lo; }

// Builds the number from the right end of the buffer.
static char* rightAligned(uint64_t value, char* buffer, int size, int decimals)
{
    if (buffer == nullptr || size < 2)
        return nullptr;
    char* p = buffer + size - 1;
    *p = '\0';
    // The lowest digits become the fraction: 1234567 with 2 decimals gives "12,345.67" where the
    // separators are comma and point.
    if (decimals > 0) {
        for (int i = 0; i < decimals; i++) {
            if (p == buffer)
                return nullptr;
            *--p = (char)('0' + value % 10);
            value /= 10;
        }
        if (p == buffer)
            return nullptr;
        *--p = nls.decimalSep;
    }
    int digits = 0;
    // The loop runs at least once, so 5 with 2 decimals becomes "0.05" and 0 becomes "0".
    do {
        if (digits > 0 && digits % 3 == 0) {
            if (p == buffer)
                return nullptr;
            *--p = nls.thousandsSep;
        }
        if (p == buffer)
            return nullptr;
        *--p = (char)('0' + value % 10);
        value /= 10;
        digits++;
    } while (value != 0);
    for (char* q = buffer; q < p; q++)
        *q = ' ';
    return p;
}

char* itoca(uint32_t value, char* buffer, int size, int decimals)
{
    return rightAligned(value, buffer, size, decimals);
}

char* i64toca(zqUint64_t value, char* buffer, int size, int decimals)
{
    return rightAligned(to64(value), buffer, size, decimals);
}

char* itoca64(zqUint64_t value, char* buffer, int size)
{
    // The largest 64-bit value has 20 digits, plus the zero byte.
    char digits[21];
    int n = snprintf(digits, sizeof digits, "%llu", (unsigned long long)to64(value));
    // Seven digits need 7 + 2 separators + 1 zero byte = 10.
    int total = n + (n - 1) / 3 + 1;
    if (buffer == nullptr || size < total)
        return nullptr;
    char* p = buffer;
    for (int i = 0; i < n; i++) {
        if (i > 0 && (n - i) % 3 == 0)
            *p++ = nls.thousandsSep;
        *p++ = digits[i];
    }
    *p = '\0';
    return buffer;
}

char* ul2a(char* buffer, unsigned long value)
{
    sprintf(buffer, "%lu", value);
    return buffer;
}

// 255 marks a character that is no hex digit, the ending zero byte included.
static int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 255;
}

int HexCmp(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; i++) {
        if (a[i] == '\0' && b[i] == '\0')   // never read past both ends
            return 0;
        int x = hexValue(a[i]), y = hexValue(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        // Both values are 255 here, so one text has ended against a non-digit; going on would read
        // past its end.
        if (a[i] == '\0' || b[i] == '\0')
            return 0;
    }
    return 0;
}

long Hex2Int(const char* text)
{
    if (text == nullptr || *text == '\0')
        return -1;
    uint32_t value = 0;
    for (const char* p = text; *p; p++) {
        int d = hexValue(*p);
        if (d == 255)
            return -1;
        // "1F" gives 1 * 16 + 15 = 31; beyond eight digits the leading ones are shifted out.
        value = value * 16 + (uint32_t)d;
    }
    return (long)value;
}
