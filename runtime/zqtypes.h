// Basic types of the client library: boolean, 64-bit numbers as two halves,
// dates in local and wire form, memory-pool handles.
#pragma once
#include <cstdint>

typedef int zqBool_t;
enum : int { bFalse = 0, bTrue = 1 };

// Unsigned 64-bit number held as two 32-bit halves, high half first.
struct zqUint64_t {
    uint32_t hi;
    uint32_t lo;
};

// Local date record; year 0 stands for minus infinity, 65535 for plus infinity.
struct zqDate_t {
    uint16_t year;
    uint8_t  mon;
    uint8_t  day;
    uint8_t  hour;
    uint8_t  min;
    uint8_t  sec;
};

// Wire and attribute form of a date: 7 bytes, big-endian year.
constexpr int NFDATE_LEN = 7;
struct nfDate {
    uint8_t b[NFDATE_LEN];
};

// Memory-pool handle (1 to 511); MEMPOOL_INVALID means no pool.
typedef int MemPool;
constexpr MemPool MEMPOOL_INVALID = -1;
