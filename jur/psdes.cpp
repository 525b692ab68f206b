// The DES block cipher: the standard tables, turned at compile time into
// byte-indexed permutation tables and eight combined S-box/P tables, so that
// a round is eight look-ups and XORs.
#include "jur/psdes.h"

#include <array>

namespace {

// Bit positions are 1-based and counted from the most significant bit, as
// in the standard's tables.
constexpr uint8_t IP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17,  9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

// Output bit o + 1 of a round comes from S-box bit P[o]; makeSP folds this into its tables, so no
// round applies it separately.
constexpr uint8_t P[32] = {
    16,  7, 20, 21, 29, 12, 28, 17,  1, 15, 23, 26,  5, 18, 31, 10,
     2,  8, 24, 14, 32, 27,  3,  9, 19, 13, 30,  6, 22, 11,  4, 25,
};

// No entry is a multiple of 8, so the lowest bit of each key byte is ignored. The first 28 entries
// fill one half of the key register, the last 28 the other.
constexpr uint8_t PC1[56] = {
    57, 49, 41, 33, 25, 17,  9,  1, 58, 50, 42, 34, 26, 18,
    10,  2, 59, 51, 43, 35, 27, 19, 11,  3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15,  7, 62, 54, 46, 38, 30, 22,
    14,  6, 61, 53, 45, 37, 29, 21, 13,  5, 28, 20, 12,  4,
};

// Positions in the joined 56-bit register. The first 24 entries stay within 1 to 28 and the last
// 24 within 29 to 56, so each subkey half draws on one register half.
constexpr uint8_t PC2[48] = {
    14, 17, 11, 24,  1,  5,  3, 28, 15,  6, 21, 10,
    23, 19, 12,  4, 26,  8, 16,  7, 27, 20, 13,  2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// Left rotations before each subkey; they add up to 28, a full turn of each half.
constexpr uint8_t SHIFTS[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each box is stored as four rows of 16, row after row, which is the layout that makeSP indexes
// with row * 16 + col.
constexpr uint8_t S[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7,
     0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0,
     15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10,
     3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15,
     13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8,
     13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7,
     1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15,
     13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4,
     3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9,
     14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14,
     11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11,
     10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6,
     4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1,
     13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2,
     6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7,
     1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8,
     2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11},
};

// A 64-bit permutation as eight tables indexed by one input byte each.
using Perm64 = std::array<std::array<uint64_t, 256>, 8>;

// Builds for each input byte position and value the output bits that byte alone sets. Every output
// bit has one source bit, so the eight partial results do not overlap and permute can join them
// with OR.
constexpr Perm64 makePerm(const uint8_t (&outFromIn)[64], bool inverse)
{
    // inPos[o] = input bit (0-based, MSB first) feeding output bit o.
    uint8_t inPos[64] = {};
    // IP[0] is 58: forward, output bit 0 reads input bit 57; inverted, output bit 57 reads input
    // bit 0.
    for (int o = 0; o < 64; ++o) {
        if (inverse) inPos[outFromIn[o] - 1] = uint8_t(o);
        else         inPos[o] = uint8_t(outFromIn[o] - 1);
    }
    Perm64 t{};
    for (int b = 0; b < 8; ++b)
        for (int v = 0; v < 256; ++v) {
            uint64_t out = 0;
            for (int o = 0; o < 64; ++o) {
                int i = inPos[o];
                // Input bit 57 sits in byte 7 at offset 1 from the top, so it is tested with v >>
                // 6. It counts only while table 7 is being built.
                if (i / 8 == b && (v >> (7 - i % 8)) & 1) out |= uint64_t(1) << (63 - o);
            }
            t[b][v] = out;
        }
    return t;
}

using SPTable = std::array<std::array<uint32_t, 64>, 8>;

// Entry [box][v] is the S-box output already moved to its place in the word and passed through P.
// Each box thus costs a round one look-up.
constexpr SPTable makeSP()
{
    SPTable sp{};
    for (int box = 0; box < 8; ++box)
        for (int v = 0; v < 64; ++v) {
            // The outer two bits of v choose the row and the middle four the column: v = 33
            // (100001) gives row 3, column 0, which is 15 in the first box. The shift makes that
            // 0xF0000000, and P spreads it to 0x00808202.
            int row = ((v >> 4) & 2) | (v & 1);
            int col = (v >> 1) & 0xF;
            uint32_t w = uint32_t(S[box][row * 16 + col]) << (28 - 4 * box);
            uint32_t out = 0;
            for (int o = 0; o < 32; ++o)
                if ((w >> (32 - P[o])) & 1) out |= uint32_t(1) << (31 - o);
            sp[box][v] = out;
        }
    return sp;
}

constexpr Perm64  kIP = makePerm(IP, false);
// The final permutation is the inverse of the initial one, so the same table serves both.
constexpr Perm64  kFP = makePerm(IP, true);
constexpr SPTable kSP = makeSP();

inline uint64_t permute(const Perm64& t, uint64_t x)
{
    uint64_t out = 0;
    for (int b = 0; b < 8; ++b) out |= t[b][(x >> (56 - 8 * b)) & 0xFF];
    return out;
}

// One round function: expands r to two 24-bit halves, applies the salt swap and the subkey, then
// looks up the eight boxes. Bits of saltMask above the low 24 have no effect, since both halves
// are zero there.
inline uint32_t feistel(uint32_t r, uint32_t kHi, uint32_t kLo, uint32_t saltMask)
{
    // Expansion: group g takes the six bits starting at bit 4g (bit 0 = bit 32).
    uint32_t rr = (r >> 1) | (r << 31);
    uint64_t d = (uint64_t(rr) << 32) | rr;
    uint32_t eHi = 0, eLo = 0;
    for (int g = 0; g < 4; ++g) eHi = (eHi << 6) | uint32_t((d >> (58 - 4 * g)) & 0x3F);
    for (int g = 4; g < 8; ++g) eLo = (eLo << 6) | uint32_t((d >> (58 - 4 * g)) & 0x3F);
    // t marks the selected positions where the halves differ; XOR into both swaps them. Where eHi
    // has 1 and eLo 0, t is 1 and they become 0 and 1. The swap must use the expanded bits before
    // the subkey is mixed in, and a zero mask leaves t at 0.
    uint32_t t = (eHi ^ eLo) & saltMask;
    eHi ^= t ^ kHi;
    eLo ^= t ^ kLo;
    return kSP[0][(eHi >> 18) & 0x3F] ^ kSP[1][(eHi >> 12) & 0x3F] ^
           kSP[2][(eHi >> 6) & 0x3F]  ^ kSP[3][eHi & 0x3F] ^
           kSP[4][(eLo >> 18) & 0x3F] ^ kSP[5][(eLo >> 12) & 0x3F] ^
           kSP[6][(eLo >> 6) & 0x3F]  ^ kSP[7][eLo & 0x3F];
}

} // namespace

void psDesKeySchedule(const uint8_t key[8], uint32_t keyBits[PS_DES_KEY_BITS],
                      uint32_t sched[PS_DES_SCHED_LEN])
{
    for (int i = 0; i < 56; ++i) {
        int bit = PC1[i] - 1;
        // The first entry, 57, becomes bit 56, the top bit of key[7].
        keyBits[i] = (key[bit / 8] >> (7 - bit % 8)) & 1;
    }
    uint32_t cd[56];
    // The rotations work on a copy, so keyBits returns to the caller in its unrotated order.
    for (int i = 0; i < 56; ++i) cd[i] = keyBits[i];
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < SHIFTS[round]; ++s) {
            uint32_t c0 = cd[0], d0 = cd[28];
            // Both halves move left by one in a single pass; their first bits are saved beforehand
            // because they wrap round to positions 27 and 55.
            for (int i = 0; i < 27; ++i) { cd[i] = cd[i + 1]; cd[28 + i] = cd[29 + i]; }
            cd[27] = c0;
            cd[55] = d0;
        }
        uint32_t hi = 0, lo = 0;
        // The first selected bit ends at bit 23, matching the order of the expanded halves in
        // feistel.
        for (int i = 0; i < 24; ++i) hi = (hi << 1) | cd[PC2[i] - 1];
        for (int i = 24; i < 48; ++i) lo = (lo << 1) | cd[PC2[i] - 1];
        sched[2 * round] = hi;
        sched[2 * round + 1] = lo;
    }
}

// The rounds are reversed but each pair keeps its high half first. The two arrays must be
// distinct: in place, the early writes would destroy subkeys that later rounds still read.
void psDesReverseSchedule(const uint32_t sched[PS_DES_SCHED_LEN],
                          uint32_t reversed[PS_DES_SCHED_LEN])
{
    for (int round = 0; round < 16; ++round) {
        reversed[2 * round] = sched[2 * (15 - round)];
        reversed[2 * round + 1] = sched[2 * (15 - round) + 1];
    }
}

uint64_t psDesBlock(const uint32_t sched[PS_DES_SCHED_LEN], uint64_t block, uint32_t saltMask)
{
    uint64_t x = permute(kIP, block);
    uint32_t l = uint32_t(x >> 32), r = uint32_t(x);
    for (int round = 0; round < 16; ++round) {
        uint32_t next = l ^ feistel(r, sched[2 * round], sched[2 * round + 1], saltMask);
        l = r;
        r = next;
    }
    // The halves are joined with r first, undoing the exchange of the last round. That is why the
    // same function deciphers when given the reversed schedule.
    return permute(kFP, (uint64_t(r) << 32) | l);
}
