// DES through OpenSSL's legacy interface, with the chaining rules of the
// sign-on exchange.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "srvcrypt.h"

#include <openssl/crypto.h>
#include <openssl/des.h>
#include <sys/random.h>

#include <cstring>
#include <stdexcept>

namespace zqs {

namespace {
// Runs single DES in CBC mode over byte runs of any length, in place, and turns passwords into
// 8-byte keys with it. The one-block helper makes the pad for a trailing partial block, and
// deriveKey sends a zero-padded copy of the password through desChain. Random keys come straight
// from the kernel. No state is kept between calls.
void ecb(const DES_key_schedule& ks, const uint8_t* in, uint8_t* out)
{
    DES_cblock i, o;
    memcpy(i, in, 8);
    DES_ecb_encrypt(&i, &o, const_cast<DES_key_schedule*>(&ks), DES_ENCRYPT);
    memcpy(out, o, 8);
}
} // namespace

void desChain(bool encrypt, const DesKey& key, const DesKey& vector, uint8_t* data, size_t len)
{
    DES_cblock k;
    memcpy(k, key.data(), 8);
    DES_key_schedule ks;
    DES_set_key_unchecked(&k, &ks);   // parity bits are ignored, as the peer does

    size_t whole = len / 8 * 8;
    size_t rest = len - whole;
    uint8_t lastCipher[8];
    uint8_t pad[8];
    // Comes before the whole blocks are decrypted, since that overwrites the ciphertext the pad is
    // made from. With len 20, bytes 8 to 15 give the pad for bytes 16 to 19.
    if (!encrypt && rest) {
        // The residual is undone with the ciphertext as received.
        memcpy(lastCipher, whole ? data + whole - 8 : vector.data(), 8);
        ecb(ks, lastCipher, pad);
        for (size_t i = 0; i < rest; ++i) data[whole + i] ^= pad[i];
    }
    if (whole) {
        // OpenSSL writes the last ciphertext block back into iv, so it gets a copy of the vector.
        DES_cblock iv;
        memcpy(iv, vector.data(), 8);
        DES_ncbc_encrypt(data, data, long(whole), &ks, &iv, encrypt ? DES_ENCRYPT : DES_DECRYPT);
    }
    // Here the pad must wait: the last whole block is ciphertext only after the pass above.
    if (encrypt && rest) {
        memcpy(lastCipher, whole ? data + whole - 8 : vector.data(), 8);
        ecb(ks, lastCipher, pad);
        for (size_t i = 0; i < rest; ++i) data[whole + i] ^= pad[i];
    }
    OPENSSL_cleanse(&ks, sizeof ks);
}

bool deriveKey(const Bytes& password, const DesKey& deriveKeyK, const DesKey& vector, DesKey& out)
{
    if (password.empty()) return false;
    // Rounds up to whole blocks: 10 bytes become 16, the last six zero, while 8 stay 8.
    Bytes work((password.size() + 7) / 8 * 8, 0);
    memcpy(work.data(), password.data(), password.size());
    desChain(true, deriveKeyK, vector, work.data(), work.size());
    memcpy(out.data(), work.data() + work.size() - 8, 8);
    OPENSSL_cleanse(work.data(), work.size());
    return true;
}

DesKey randomKey()
{
    DesKey k;
    size_t got = 0;
    while (got < k.size()) {
        ssize_t n = getrandom(k.data() + got, k.size() - got, 0);
        if (n < 0) throw std::runtime_error("getrandom failed");
        got += size_t(n);
    }
    return k;
}

} // namespace zqs
