// The traditional DES crypt(3) of this platform: 25 salted DES encryptions
// of a zero block under the first 8 key characters. It accepts any salt byte
// (mapped to 6 bits the historical way), where the system library refuses
// salts outside "./0-9A-Za-z"; the stored password file relies on that.
#pragma once

constexpr int PS_CRYPT_LEN = 14;   // 2 salt characters, 11 hash characters, zero

// Writes the 13-character result and its terminator into out (PS_CRYPT_LEN
// bytes) and returns out. A salt shorter than 2 characters reads as zeros.
char* psCrypt(const char* key, const char* salt, char out[PS_CRYPT_LEN]);
