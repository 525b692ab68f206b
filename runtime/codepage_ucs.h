// UCS-2 and the local single-byte code pages 367 (US-ASCII), 437 (PC United
// States), 819 (ISO 8859-1) and 850 (PC multilingual Latin-1).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t UCS_NO_CHAR = 0xFFFF;   // the byte has no character

enum : int {
    UCS_OK             = 0,
    UCS_UNKNOWN_CP     = -1,
    UCS_NO_MAPPING     = -2,
    UCS_NO_ROOM        = -3,   // the destination size would be passed
};

// Swaps the two bytes of every 16-bit unit (client order <-> network order).
// A null buffer or an odd length is a broken invariant and stops the program.
void Cvt2NfUcs(void* buffer, size_t bytes);

// The code page's table of 256 UCS-2 values, or null.
const uint16_t* nlsGetUCSTable(int codePage);

// Each source byte to its UCS-2 value; *resultLen counts the bytes written.
// dstSize is the destination's size in bytes. UCS_OK, UCS_UNKNOWN_CP,
// UCS_NO_MAPPING or UCS_NO_ROOM; what was written before a failure stays.
int nlsLocalToUcs(int codePage, const unsigned char* src, size_t srcLen,
                  uint16_t* dst, size_t dstSize, size_t* resultLen);

// Each UCS-2 value (srcBytes bytes of them) to a local byte, then a zero
// byte; *resultLen counts the bytes without the zero byte. Results as above.
int nlsUcsToLocal(int codePage, const uint16_t* src, size_t srcBytes,
                  unsigned char* dst, size_t dstSize, size_t* resultLen);
