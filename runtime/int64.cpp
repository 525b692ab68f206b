// 64-bit and 160-bit numbers as words. The arithmetic runs on native
// 64-bit integers; results are those of the shift-and-add and
// shift-and-subtract forms the callers were written against.
#include "runtime/int64.h"

#include <cstring>

zqUint64_t pkSet64(uint32_t hi, uint32_t lo) { return zqUint64_t{hi, lo}; }
zqUint64_t pkMake64(uint32_t value) { return zqUint64_t{0, value}; }

zqUint64_t Add64(zqUint64_t a, zqUint64_t b) { return pkFrom64(pkTo64(a) + pkTo64(b)); }
zqUint64_t Sub64(zqUint64_t a, zqUint64_t b) { return pkFrom64(pkTo64(a) - pkTo64(b)); }
zqUint64_t Incr64(zqUint64_t a, uint32_t n) { return pkFrom64(pkTo64(a) + n); }
zqUint64_t Decr64(zqUint64_t a, uint32_t n) { return pkFrom64(pkTo64(a) - n); }

static int topBit(uint64_t v) { return 63 - __builtin_clzll(v); }

zqUint64_t Mul64(zqUint64_t a, zqUint64_t b, int16_t* overflow)
{
    uint64_t x = pkTo64(a), y = pkTo64(b);
    if (overflow) {
        // Bit i of a is lost after 64 - i shifts; bit j of b is added after
        // j shifts: lost data is added when i + j reaches 64.
        *overflow = (x && y && topBit(x) + topBit(y) >= 64) ? 1 : 0;
    }
    return pkFrom64(x * y);
}

zqUint64_t Div64(zqUint64_t a, zqUint64_t b, zqUint64_t* remainder)
{
    uint64_t x = pkTo64(a), y = pkTo64(b);
    if (x == 0 || y == 0) {
        if (remainder) *remainder = zqUint64_t{0, 0};
        return zqUint64_t{0, 0};
    }
    if (remainder) *remainder = pkFrom64(x % y);
    return pkFrom64(x / y);
}

double Div64byU32(zqUint64_t a, uint32_t d)
{
    uint64_t x = pkTo64(a);
    if (x == 0 || d == 0) return 0.0;
    uint64_t q = x / d;
    if (q >= (1ull << 31)) return 0.0;   // the whole part is carried as a signed 32-bit number
    return (double)q + (double)(x % d) / (double)d;
}

uint32_t Percent64(zqUint64_t part, zqUint64_t total)
{
    uint64_t p = pkTo64(part), t = pkTo64(total);
    if (t == 0) return 100;
    if (p == 0) return 0;
    constexpr uint64_t SCALE_ABOVE = 0x100000;   // keeps part x 100 inside 64 bits
    if (p > SCALE_ABOVE && t > SCALE_ABOVE) {
        p >>= 10;
        t >>= 10;
    }
    zqUint64_t q = Div64(Mul64(pkFrom64(p), pkMake64(100), nullptr), pkFrom64(t), nullptr);
    return q.lo;
}

char* I64toCh(zqUint64_t n, char* buf, int16_t radix)
{
    if (radix != 10) return nullptr;
    char work[I64_DEC_LEN];
    int pos = I64_DEC_LEN - 1;
    work[pos] = '\0';
    uint64_t v = pkTo64(n);
    do {
        work[--pos] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    memcpy(buf, work + pos, (size_t)(I64_DEC_LEN - pos));
    return buf;
}

zqUint64_t ChtoI64(const char* text, int16_t radix)
{
    if (!text) return zqUint64_t{0, 0};
    size_t len = strlen(text);
    constexpr size_t MAX_LEN = 32767;   // the length is a signed 16-bit count
    if (len > MAX_LEN) return zqUint64_t{0, 0};
    uint64_t result = 0, multiplier = 1;
    for (size_t i = len; i-- > 0;) {
        int digit = (unsigned char)text[i] - '0';
        if (digit < 0 || digit >= radix) return zqUint64_t{0, 0};
        result += (uint64_t)digit * multiplier;
        multiplier *= (uint64_t)radix;
    }
    return pkFrom64(result);
}

zqUint160_t Make160(uint32_t value) { return zqUint160_t{{0, 0, 0, 0, value}}; }

zqUint160_t Set160(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4)
{
    return zqUint160_t{{w0, w1, w2, w3, w4}};
}
