// Traditional DES crypt(3): the salt swaps expansion bits k and k+24 for
// each of its 12 bits; the result is the salt and the 64-bit hash as 11
// characters of 6 bits each.
#include "jur/pscrypt.h"
#include "jur/psdes.h"

#include <cstdint>

namespace {

// Six bits of a salt character, as the original code computed them for any
// byte (so that blanks and signs give a defined value).
uint32_t saltBits(unsigned char ch)
{
    int c = static_cast<signed char>(ch);
    if (c > 'Z') c -= 6;
    if (c > '9') c -= 7;
    c -= '.';
    return uint32_t(c) & 0x3F;
}

char hashChar(uint32_t v)
{
    int c = int(v) + '.';
    if (c > '9') c += 7;
    if (c > 'Z') c += 6;
    return char(c);
}

} // namespace

char* psCrypt(const char* key, const char* salt, char out[PS_CRYPT_LEN])
{
    uint8_t keyBytes[8] = {};
    for (int i = 0; i < 8 && key[i]; ++i) keyBytes[i] = uint8_t(key[i] << 1);

    unsigned char s0 = salt[0];
    unsigned char s1 = s0 ? static_cast<unsigned char>(salt[1]) : 0;
    uint32_t mask = 0;
    uint32_t bits[2] = {saltBits(s0), saltBits(s1)};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 6; ++j)
            if ((bits[i] >> j) & 1) mask |= uint32_t(1) << (23 - (6 * i + j));

    uint32_t keyWork[PS_DES_KEY_BITS];
    uint32_t sched[PS_DES_SCHED_LEN];
    psDesKeySchedule(keyBytes, keyWork, sched);

    uint64_t block = 0;
    for (int i = 0; i < 25; ++i) block = psDesBlock(sched, block, mask);

    out[0] = char(s0);
    out[1] = char(s1);
    for (int i = 0; i < 11; ++i) {
        int shift = 58 - 6 * i;   // the 66th and later bits are zero
        uint32_t v = shift >= 0 ? uint32_t(block >> shift) & 0x3F
                                : uint32_t(block << -shift) & 0x3F;
        out[2 + i] = hashChar(v);
    }
    out[13] = '\0';
    for (auto& w : keyWork) w = 0;
    for (auto& w : sched) w = 0;
    return out;
}
