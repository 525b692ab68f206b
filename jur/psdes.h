// The published DES block cipher (FIPS 46): key schedule and one-block
// encipherment with the combined S-box and permutation tables. Shared by the
// crypt object of the session layer and by the traditional crypt(3) of this
// platform layer, which perturbs the expansion with a 12-bit salt.
#pragma once
#include <cstdint>

constexpr int PS_DES_KEY_BITS   = 56;   // words of the key-bit working area
constexpr int PS_DES_SCHED_LEN  = 32;   // 16 round subkeys, two 24-bit halves each

// Builds the key bits (one word each, from the top seven bits of every key
// byte) and the 16 round subkeys in round order.
void psDesKeySchedule(const uint8_t key[8], uint32_t keyBits[PS_DES_KEY_BITS],
                      uint32_t sched[PS_DES_SCHED_LEN]);

// The same subkeys in reverse round order: deciphering with them undoes
// enciphering with the forward schedule.
void psDesReverseSchedule(const uint32_t sched[PS_DES_SCHED_LEN],
                          uint32_t reversed[PS_DES_SCHED_LEN]);

// Runs one 64-bit block (bit 1 of DES = the most significant bit) through
// the initial permutation, 16 rounds under the given schedule and the final
// permutation. saltMask swaps expansion bit k with bit k+24 (k = 0..11) where
// its 24-bit form has bit 23-k set; 0 gives standard DES.
uint64_t psDesBlock(const uint32_t sched[PS_DES_SCHED_LEN], uint64_t block,
                    uint32_t saltMask = 0);
