// DES of the test server (OpenSSL's legacy DES): the chained cipher with the
// residual-block rule, the password key and random keys.
#pragma once
#include "srvcodec.h"

#include <array>

namespace zqs {

using DesKey = std::array<uint8_t, 8>;

// Chained DES over data in place. A trailing partial block is XORed with the
// encryption of the last whole ciphertext block (of the vector when there is
// none), in both directions; only the residual bytes are touched.
void desChain(bool encrypt, const DesKey& key, const DesKey& vector, uint8_t* data, size_t len);

// The key derived from password bytes: the last ciphertext block of the
// zero-padded bytes, chained under the derivation key and vector. False for
// an empty password.
bool deriveKey(const Bytes& password, const DesKey& deriveKeyK, const DesKey& vector, DesKey& out);

DesKey randomKey();

} // namespace zqs
