// CRCs, checksums and random numbers: the nibble-table CRC behind the hashed
// 8-digit name of the stored password file, the reflected CRC-32 checksum of
// a buffer, and the multiplicative random-number step.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int UT_HASHED_NAME_LEN   = 8;    // digits; the output holds 9 bytes
constexpr int UT_HASHED_NAME_BLOCK = 64;   // bytes of the name the CRC covers

// Low table (CRC of 0 to 15), then high table (CRC of 0, 16, ... 240), for
// the polynomial 0x04C11DB7 most significant bit first.
extern const uint32_t crcNibbleTable[32];
// Bit-reflected CRC-32 table of the polynomial 0x04C11DB7.
extern const uint32_t checksum_table[256];

// Advances crc over one byte. The high nibble is a signed index into the
// high table, so bytes of 128 and more take the low table's last entries:
// stored password file names depend on exactly this.
void utGenerateCRC(uint32_t* crc, unsigned char byte);

// The 8-digit decimal name (least significant digit first) of a name, ended
// with a zero byte; out holds UT_HASHED_NAME_LEN + 1 bytes.
void utGenerateHashedName(const char* name, char* out);

// The reflected CRC-32 of the bytes, from 0 and without a final inversion.
int CheckSumBuff(const unsigned char* buffer, size_t length, uint32_t* checksum);

// seed = (low 32 bits of seed x 16807, signed) mod 2147483647; returns it.
int32_t RandInt(int32_t* seed);
