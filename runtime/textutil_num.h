// Numbers in text: right-aligned values with the national thousands and
// decimal separators, grouped 64-bit values, and hexadecimal digits.
#pragma once
#include "runtime/zqtypes.h"
#include <cstdint>

// The value right-aligned in buffer (size bytes, the last one the zero
// byte), blanks in front; with decimals above 0 the last that many digits
// follow the decimal separator. Returns the first character of the number,
// or null when buffer is null, size is below 2 or the text does not fit.
char* itoca(uint32_t value, char* buffer, int size, int decimals);
char* i64toca(zqUint64_t value, char* buffer, int size, int decimals);

// The decimal digits of value with the thousands separator after every third
// digit from the right, left-aligned; buffer, or null when it does not fit.
char* itoca64(zqUint64_t value, char* buffer, int size);

char* ul2a(char* buffer, unsigned long value);   // "%lu"; returns buffer

// Compares n hexadecimal digits pairwise (any other character counts as 255);
// -1, 0 or 1 at the first difference. Stops early when both texts end.
int HexCmp(const char* a, const char* b, int n);

// The value of a text of hexadecimal digits (32-bit, wrapping); -1 for an
// empty text or one with another character.
long Hex2Int(const char* text);
