// The crypt object: DES in cipher block chaining mode over 8-byte blocks, a
// DES key derived from a password, and random DES keys. Sign-on derives the
// session key with it; the stored password file encrypts its records with it.
#pragma once
#include "jur/psdes.h"

#include <cstdint>

constexpr int DES_BLOCK_LEN = 8;
constexpr int DES_ENCRYPT   = 1;
constexpr int DES_DECRYPT   = 0;

// The built-in key and initialisation vector of the key utilities and the
// stored password file; peers derive the same keys from them. CRYPTKEY and
// CRYPTVECTOR of the system options file override them; use them only
// through desKey and desVector.
extern const uint8_t desBuiltInKey[DES_BLOCK_LEN];   // 3c7a9e52d4b8f016
extern const uint8_t desBuiltInIV[DES_BLOCK_LEN];    // "hQhQhQhQ"

// The key of the key derivation into keyOut: CRYPTKEY of the process's
// options when set, else the built-in key. The caller wipes keyOut. 0; 400
// when the record's CRYPTKEY is not 16 hexadecimal digits (keyOut zeroed).
int desKey(uint8_t keyOut[DES_BLOCK_LEN]);
// The vector every chain starts from: CRYPTVECTOR of the process's options
// when set, else the built-in vector. Valid while those options live.
const uint8_t* desVector();

struct CryptObj {
    uint32_t keyBits[PS_DES_KEY_BITS];     // working area of the key schedule
    uint32_t encSched[PS_DES_SCHED_LEN];   // round subkeys in round order
    uint32_t decSched[PS_DES_SCHED_LEN];   // the same in reverse round order
    uint8_t  curKey[DES_BLOCK_LEN];        // key the schedules were built for
    uint32_t randSeeded;                   // kept for the record layout; keys come from getrandom
    uint32_t haveSchedule;                 // 0 until the first cipher call
    int (*desCipherData)(CryptObj* obj, int mode, const uint8_t* key, const uint8_t* iv,
                         uint8_t* data, uint32_t length);
    int (*desUtEncKey)(CryptObj* obj, const char* pswd, uint32_t length, uint8_t* keyOut);
    int (*desUtRandKey)(CryptObj* obj, uint8_t* keyOut);
};

CryptObj* new_CryptObj();
void      delete_CryptObj(CryptObj* obj);   // wipes the key material, then frees

// Mode DES_ENCRYPT or DES_DECRYPT; data is transformed in place. Each call
// starts a new chain from iv (never changed). A trailing partial block is
// XORed with the encryption of the last whole ciphertext block (of iv when
// there is none); only its own bytes are touched. Returns 0.
int desCipherData(CryptObj* obj, int mode, const uint8_t* key, const uint8_t* iv,
                  uint8_t* data, uint32_t length);

// The CBC-MAC of the password zero-padded to a multiple of 8, under
// desKey and desVector. 0; 109 for length 0; 102 without memory; 400 for a
// bad CRYPTKEY (keyOut then unchanged).
int desUtEncKey(CryptObj* obj, const char* pswd, uint32_t length, uint8_t* keyOut);

// A random key from the kernel's generator (getrandom). 0; 131 when the
// generator fails.
int desUtRandKey(CryptObj* obj, uint8_t* keyOut);
