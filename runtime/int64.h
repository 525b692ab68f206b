// Unsigned 64-bit numbers held as two 32-bit halves (zqUint64_t) and the
// 160-bit restore-order numbers: arithmetic, percentages and decimal text.
// Values are passed and returned by value.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>

// Five 32-bit words, most significant first.
struct zqUint160_t {
    uint32_t w[5];
};

// Room for the 20 decimal digits of 2^64 - 1 and the terminating zero.
constexpr int I64_DEC_LEN = 21;

zqUint64_t pkSet64(uint32_t hi, uint32_t lo);
zqUint64_t pkMake64(uint32_t value);
inline uint32_t pkGet64Hi(zqUint64_t n) { return n.hi; }
inline uint32_t pkGet64Lo(zqUint64_t n) { return n.lo; }

zqUint64_t Add64(zqUint64_t a, zqUint64_t b);     // carry out of the high word is lost
zqUint64_t Sub64(zqUint64_t a, zqUint64_t b);     // wraps below 0
zqUint64_t Incr64(zqUint64_t a, uint32_t n);
zqUint64_t Decr64(zqUint64_t a, uint32_t n);

// Low 64 bits of a x b. *overflow (when given) becomes 1 once a set bit of
// b meets a bit of a already shifted out past bit 63; a carry out of the
// top bit alone is not seen.
zqUint64_t Mul64(zqUint64_t a, zqUint64_t b, int16_t* overflow);
// Quotient and remainder (may be null); both 0 when a or b is 0.
zqUint64_t Div64(zqUint64_t a, zqUint64_t b, zqUint64_t* remainder);
// a / d as a double; 0.0 when a or d is 0 or the whole quotient is 2^31 or more.
double     Div64byU32(zqUint64_t a, uint32_t d);
// Whole percentage part / total; 100 for a total of 0, 0 for a part of 0.
uint32_t   Percent64(zqUint64_t part, zqUint64_t total);

// Radix 10 only: the digits into buf (I64_DEC_LEN bytes); null otherwise.
char*      I64toCh(zqUint64_t n, char* buf, int16_t radix);
// The digits of text in radix; 0 for an empty text or any non-digit.
zqUint64_t ChtoI64(const char* text, int16_t radix);

zqUint160_t Make160(uint32_t value);
zqUint160_t Set160(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4);

// Native forms for code that computes with the halves.
inline uint64_t pkTo64(zqUint64_t n) { return ((uint64_t)n.hi << 32) | n.lo; }
inline zqUint64_t pkFrom64(uint64_t v) { return zqUint64_t{(uint32_t)(v >> 32), (uint32_t)v}; }
