// The encryption calls against OpenSSL's DES-CBC over the same key, text
// and chaining value, the way back, and the key derivation.
#include "api/include/zqvapi.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Checks the encryption calls byte for byte against the openssl command, and the key derivation
// for repeatable, printable keys. Cipher texts and keys pass as hex from this helper, two digits a
// byte, so zero bytes inside them do no harm. Output buffers are filled with 0x55 first, which
// makes an unwritten byte visible. The comparison needs an openssl with the legacy provider; if
// the command fails, its error text enters the hex and the test fails.
std::string hex(const void* p, size_t n)
{
    std::string s;
    char t[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(t, sizeof t, "%02x", static_cast<const unsigned char*>(p)[i]);
        s += t;
    }
    return s;
}

// openssl enc over the text zero-padded to 64 bytes; the cipher text as hex.
std::string opensslDesCbc(const char key[8], const std::string& text, const TempDir& dir)
{
    std::string in = dir.file("clear.bin");
    std::string padded = text;
    // Padding to 64 bytes, eight DES blocks, lets -nopad work and gives 128 hex digits, the same
    // length as hex(cipher, 64).
    padded.resize(64, '\0');
    zqtWriteFile(in, padded);
    std::string cmd = "openssl enc -des-cbc -nopad -provider legacy -provider default -K " + hex(key, 8) +
                      " -iv " + hex("hQhQhQhQ", 8) + " -in " + in + " 2>&1 | od -An -v -tx1 | tr -d ' \\n'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

TEST(ApiCrypt, EncryptionEqualsOpensslDesCbcAndDecryptsBack)
{
    TempDir dir;
    for (const char* keyText : {"alpha", "another key text"}) {
        char key[8];
        zqvCreateDesKeyEx(key, keyText);
        // 63 characters leave one byte of padding and 64 leave none, the longest text that fits.
        for (std::string text : {std::string("a"), std::string("secret"), std::string(63, 'x'),
                                 std::string("0123456789012345678901234567890123456789012345678901234567890123")}) {
            char cipher[65];
            std::memset(cipher, 0x55, sizeof cipher);
            zqvEncryptEx(key, text.c_str(), cipher);
            EXPECT_EQ(hex(cipher, 64), opensslDesCbc(key, text, dir)) << "text '" << text << "'";
            EXPECT_EQ(cipher[64], '\0');
            char clear[65];
            std::memset(clear, 0x55, sizeof clear);
            zqvDecryptEx(key, cipher, clear);
            EXPECT_EQ(std::string(clear), text) << "a shorter text comes back without its padding";
        }
    }
}

TEST(ApiCrypt, KeysAreEightPrintableCharactersAndRepeatable)
{
    // Keys are eight characters with no terminator of their own; the zeroed ninth byte lets them
    // be printed and measured as strings.
    char a[9] = {}, b[9] = {}, c[9] = {};
    zqvCreateDesKeyEx(a, "the same text");
    zqvCreateDesKeyEx(b, "the same text");
    zqvCreateDesKeyEx(c, "another text");
    EXPECT_EQ(std::string(a, 8), std::string(b, 8));
    EXPECT_NE(std::string(a, 8), std::string(c, 8));
    for (const char* k : {a, c})
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(k[i] == ' ' || k[i] == '-' || (k[i] >= '0' && k[i] <= '9')) << k;
    // Characters above 127 count as negative: the product wraps, never traps.
    char d[9] = {};
    zqvCreateDesKeyEx(d, "\xff\xfe\x80 high bytes \xff\xff\xff\xff\xff\xff\xff\xff");
    EXPECT_EQ(std::strlen(d), 8u);
}

TEST(ApiCrypt, TextsThatDoNotFitLeaveTheOutputZero)
{
    char key[8];
    zqvCreateDesKeyEx(key, "k");
    // 65 is one character past the limit. The empty text counts as not fitting too and is not
    // encrypted as 64 zero bytes.
    for (const std::string& text : {std::string(), std::string(65, 'y'), std::string(500, 'z')}) {
        char cipher[65];
        std::memset(cipher, 0x55, sizeof cipher);
        zqvEncryptEx(key, text.c_str(), cipher);
        // The explicit length keeps all 65 zero bytes in the comparison; a plain C string would
        // end at the first.
        EXPECT_EQ(std::string(cipher, 65), std::string(65, '\0')) << "length " << text.size();
    }
    char cipher[65];
    std::memset(cipher, 0x55, sizeof cipher);
    zqvEncryptEx(key, nullptr, cipher);
    EXPECT_EQ(std::string(cipher, 65), std::string(65, '\0'));
    zqvEncryptEx(key, "x", nullptr);   // nothing to write into: no crash
    zqvDecryptEx(key, nullptr, cipher);
    zqvCreateDesKeyEx(nullptr, "x");
}

} // namespace
