// zqvCreateDesKeyEx, zqvEncryptEx and zqvDecryptEx: an application's short
// text under single DES with the library's fixed chaining value. This is
// obfuscation: the key space is eight digits.
#include "api/include/zqvapi.h"
#include "session/crypt.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t KEY_MODULUS = 199999991;   // fixed in every build: stored ciphertexts rely on it
constexpr size_t WORK_LEN = ZQV_CIPHER_LEN + 1;

// The DES object lives on the stack: these calls work while the library,
// and with it the heap, is down.
int cipher(int mode, const char* key, uint8_t* data)
{
    CryptObj c{};
    int rc = desCipherData(&c, mode, reinterpret_cast<const uint8_t*>(key), desBuiltInIV, data, ZQV_CIPHER_LEN);
    explicit_bzero(&c, sizeof c);
    return rc;
}

} // namespace

extern "C" void zqvCreateDesKeyEx(char* keyOut, const char* text)
{
    if (!keyOut) return;
    std::memset(keyOut, 0, 4);
    // The signed 32-bit product wraps: computed unsigned, read back signed.
    int32_t p = 1;
    for (const char* t = text ? text : ""; *t; ++t) {
        int32_t c = static_cast<signed char>(*t);
        p = int32_t(uint32_t(c) * uint32_t(p));
        p %= int32_t(KEY_MODULUS);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%8d", int(p));
    std::memcpy(keyOut, buf, ZQV_DES_KEY_LEN);
}

extern "C" void zqvEncryptEx(const char* key, const char* clearText, char* cipherOut)
{
    if (!cipherOut) return;
    std::memset(cipherOut, 0, WORK_LEN);
    if (!key || !clearText) return;
    size_t n = strnlen(clearText, ZQV_MAX_CLEAR_TEXT + 1);
    if (n == 0 || n > ZQV_MAX_CLEAR_TEXT) return;   // nothing to encrypt, or it does not fit
    uint8_t work[WORK_LEN] = {};
    std::memcpy(work, clearText, n);
    if (cipher(DES_ENCRYPT, key, work) == 0) std::memcpy(cipherOut, work, ZQV_CIPHER_LEN);
    explicit_bzero(work, sizeof work);
}

extern "C" void zqvDecryptEx(const char* key, const char* cipherText, char* clearOut)
{
    if (!key || !cipherText || !clearOut) return;
    uint8_t work[WORK_LEN] = {};
    std::memcpy(work, cipherText, ZQV_CIPHER_LEN);
    if (cipher(DES_DECRYPT, key, work) == 0) std::memcpy(clearOut, work, std::strlen(reinterpret_cast<char*>(work)) + 1);
    explicit_bzero(work, sizeof work);
}
