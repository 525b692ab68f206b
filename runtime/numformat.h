// Counts, byte sizes, transfer rates and elapsed times as text, with the
// thousands and decimal separators of the national-language object.
#pragma once
#include "runtime/zqtypes.h"

#include <cstddef>
#include <cstdint>
#include <sys/time.h>

constexpr int NUM_TEXT_MAX      = 34;   // longest digit text numStrFormat takes
constexpr int NUM_TIME_TEXT_LEN = 12;   // three bytes of up to 3 digits, 2 separators, the zero

// numStrFormat's error bits, left in the first byte of its output.
enum : int {
    NUM_ERR_NO_TEXT    = 1,
    NUM_ERR_TEXT_LONG  = 2,
    NUM_ERR_SIZE_SMALL = 4,
    NUM_ERR_NO_FIT     = 16,
};

// The digit text (optionally signed) with separators and decimals,
// right-aligned in the blank-filled buffer of size bytes; the position of
// its first character, or null with the error bits in out[0].
char* numStrFormat(const char* text, char* out, uint8_t size, uint8_t decimals);
char* numFormatInt32ToString(int32_t value, char* out, uint8_t size, uint8_t decimals);
char* numFormatUint32ToString(uint32_t value, char* out, uint8_t size, uint8_t decimals);
// From the buffer's start; null (nothing written) when the separated text does not fit.
char* numFormatUint64ToString(zqUint64_t value, char* out, uint8_t size);

// A byte count in its largest unit of 1024, right-aligned in width, into a
// buffer of size bytes; null (empty text) when it does not fit.
char* numFormatUint32ToMegKB(uint32_t bytes, char* out, size_t size, uint8_t width);
char* numFormatUint64ToMegKB(zqUint64_t bytes, char* out, size_t size, uint8_t width);

// Kilobytes per second of bytes over a time in microseconds.
char*  numCalcXferRate(zqUint64_t bytes, double microseconds, char* out, size_t size);
double numCalcOnlyXferRate(zqUint64_t bytes, double microseconds);

// Hours, minutes and seconds from start to now (read into now) in the
// record's time bytes; the whole minutes.
uint32_t numCalcElapsedTime(nfDate* elapsed, struct timeval* now, const struct timeval* start);
// The record's time bytes with the time separator, into NUM_TIME_TEXT_LEN bytes.
char* numFormatNfTimeToString(const nfDate* time, char* out);
