// Layout of the binary message repository ("zqcameng.txt"): a 64-byte
// header, a 16-bit index entry per message number, and messages that start
// on 64-byte blocks as chains of segments. Every number is little-endian.
// The repository compiler writes it and the reader reads it.
#pragma once
#include <cstdint>

constexpr uint32_t NLF_CONTROL        = 0x56335231;   // the bytes "1R3V"
constexpr int      NLF_HEADER_LEN     = 64;
constexpr int      NLF_DATE_FMT_AT    = 20;           // signed byte, 1 to 5
constexpr int      NLF_TIME_FMT_AT    = 21;           // signed byte, 1 to 4
constexpr int      NLF_NUMBER_FMT_AT  = 22;           // signed byte, 1 to 6
constexpr int      NLF_BLOCK_LEN      = 64;           // record r starts at (r - 1) x 64
constexpr long     NLF_INDEX_AT       = 64;           // entry of n at 64 + 2 x (n - 1)
constexpr unsigned NLF_MAX_NUMBER     = 65535;        // message numbers are 16-bit
constexpr unsigned NLF_MAX_RECORD     = 65535;        // record numbers are 16-bit

// Segment header: a 16-bit word.
constexpr unsigned NLF_SEG_TEXT_MASK  = 0x01FF;       // bits 0-8: text length
constexpr unsigned NLF_SEG_RESP_SHIFT = 9;            // bits 9-11: response length
constexpr unsigned NLF_SEG_RESP_MASK  = 0x7;
constexpr unsigned NLF_SEG_SEV_SHIFT  = 12;           // bits 12-14: severity
constexpr unsigned NLF_SEG_SEV_MASK   = 0x7;
constexpr unsigned NLF_SEG_MORE       = 0x8000;       // bit 15: another segment follows
constexpr unsigned NLF_SEG_MAX_TEXT   = 511;
constexpr unsigned NLF_MAX_RESPONSE   = 7;

// Severity letters by value; "L" (8) names the ninth output hook only.
constexpr char NLF_SEVERITY_LETTERS[] = "ZTRKIWESL";
constexpr int  NLF_FIRST_ID_SEVERITY  = 3;            // K, I, W, E and S carry an identifier
