// The crypt object against OpenSSL's DES: the standard vectors, CBC chains
// of many lengths, the residual-block rule, the password key derivation and
// random keys.
#include "session/crypt.h"
#include "runtime/retcodes.h"
#include "tests/session/ossldes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads two digits per byte, so "95f8" gives 0x95 and 0xF8. An odd last digit is dropped by the
// loop condition.
Bytes hex(const std::string& h)
{
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
    return b;
}

// An empty vector is passed on as a null pointer, for ECB, which uses none.
Bytes ossl(const char* cipher, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in)
{
    return osslDes(cipher, encrypt, key.data(), iv.empty() ? nullptr : iv.data(), in);
}

// The data is taken by value because desCipherData works in place; the caller keeps its plaintext
// for the comparison. EXPECT is used since ASSERT cannot stand in a function that returns a value.
Bytes ours(CryptObj* obj, int mode, const Bytes& key, const Bytes& iv, Bytes data)
{
    EXPECT_EQ(obj->desCipherData(obj, mode, key.data(), iv.data(), data.data(), uint32_t(data.size())), 0);
    return data;
}

// The generators are seeded with constants, so a failing key, vector or length comes up again on
// the next run.
Bytes random(std::mt19937& g, size_t n)
{
    Bytes b(n);
    for (auto& x : b) x = uint8_t(g());
    return b;
}

// The object keeps the key schedule between calls, so a test gets a fresh one and cannot inherit a
// key from another test.
struct Crypt : ::testing::Test {
    CryptObj* obj = nullptr;
    void SetUp() override { obj = new_CryptObj(); ASSERT_NE(obj, nullptr); }
    void TearDown() override { delete_CryptObj(obj); }
};

} // namespace

// Each case is checked three ways: against the listed ciphertext, against OpenSSL, and by
// decrypting back. Only the last case chains blocks: its 48 digits are 24 bytes, that is three
// blocks.
TEST_F(Crypt, StandardVectorsMatchOpenSsl)
{
    struct { const char* key; const char* iv; const char* plain; const char* cipher; } cases[] = {
        // SP 800-17 variable-plaintext and variable-key known answers.
        {"0101010101010101", "0000000000000000", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "0000000000000000", "0000000000000001", "166b40b44aba4bd6"},
        {"8001010101010101", "0000000000000000", "0000000000000000", "95a8d72813daa94d"},
        {"0101010101010102", "0000000000000000", "0000000000000000", "869efd7f9f265a09"},
        {"0123456789abcdef", "0000000000000000", "0123456789abcde7", "c95744256a5ed31d"},
        // FIPS 81 CBC example: "Now is the time for all ".
        {"0123456789abcdef", "1234567890abcdef",
         "4e6f77206973207468652074696d6520666f7220616c6c20",
         "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
    };
    for (const auto& c : cases) {
        Bytes key = hex(c.key), iv = hex(c.iv), plain = hex(c.plain);
        Bytes enc = ours(obj, DES_ENCRYPT, key, iv, plain);
        EXPECT_EQ(enc, hex(c.cipher)) << c.key << " " << c.plain;
        EXPECT_EQ(enc, ossl("DES-CBC", true, key, iv, plain)) << c.key;
        EXPECT_EQ(ours(obj, DES_DECRYPT, key, iv, enc), plain);
    }
}

TEST_F(Crypt, CbcChainsOfWholeBlocksMatchOpenSsl)
{
    std::mt19937 g(7);
    for (size_t len = 8; len <= 256; len += 8) {
        Bytes key = random(g, 8), iv = random(g, 8), data = random(g, len);
        Bytes enc = ours(obj, DES_ENCRYPT, key, iv, data);
        ASSERT_EQ(enc, ossl("DES-CBC", true, key, iv, data)) << len;
        ASSERT_EQ(ours(obj, DES_DECRYPT, key, iv, enc), data) << len;
    }
}

// With 13 bytes, whole is 8 and r is 5: one CBC block, then five bytes XORed with the pad. With 5
// bytes, whole is 0 and the pad comes from the vector. The output is as long as the input.
TEST_F(Crypt, ResidualBytesOnlyAndRoundTrip)
{
    std::mt19937 g(11);
    for (size_t len = 1; len <= 40; ++len) {
        if (len % 8 == 0) continue;
        Bytes key = random(g, 8), iv = random(g, 8), data = random(g, len);
        size_t whole = len / 8 * 8, r = len % 8;

        // Reference: CBC over the whole blocks; the residual XORed with the
        // ECB encryption of the last ciphertext block (the vector when none).
        Bytes ref = ossl("DES-CBC", true, key, iv, Bytes(data.begin(), data.begin() + long(whole)));
        Bytes prev = whole ? Bytes(ref.end() - 8, ref.end()) : iv;
        // The pad is made by encryption in both directions, since XOR undoes itself. Decryption
        // works in place, so it needs the last ciphertext block before plaintext overwrites it.
        Bytes pad = ossl("DES-ECB", true, key, {}, prev);
        for (size_t i = 0; i < r; ++i) ref.push_back(data[whole + i] ^ pad[i]);

        // Guard bytes after the data must stay as they are.
        Bytes buf = data;
        // The guards run from 0xC0 to 0xC7. Code that handled the residual as a full block would
        // change them.
        for (int i = 0; i < 8; ++i) buf.push_back(uint8_t(0xC0 + i));
        ASSERT_EQ(obj->desCipherData(obj, DES_ENCRYPT, key.data(), iv.data(), buf.data(), uint32_t(len)), 0);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + long(len)), ref) << len;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[len + size_t(i)], 0xC0 + i) << "guard after " << len;

        ASSERT_EQ(obj->desCipherData(obj, DES_DECRYPT, key.data(), iv.data(), buf.data(), uint32_t(len)), 0);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + long(len)), data) << len;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[len + size_t(i)], 0xC0 + i);
    }
}

// The helper passes the caller's vector straight through. Three blocks force chaining, so using
// that buffer as the running chain value would show here.
TEST_F(Crypt, VectorIsNotChanged)
{
    Bytes key = hex("0123456789abcdef"), iv = hex("1234567890abcdef"), keep = iv;
    Bytes data(24, 0x55);
    ours(obj, DES_ENCRYPT, key, iv, data);
    EXPECT_EQ(iv, keep);
}

// One object gets the keys a, b and a again. A schedule left over from the previous key would make
// rb or ra2 differ from the result of a fresh object or of the first run.
TEST_F(Crypt, ScheduleFollowsTheKey)
{
    std::mt19937 g(3);
    Bytes a = random(g, 8), b = random(g, 8), iv = random(g, 8), data = random(g, 32);
    Bytes ra = ours(obj, DES_ENCRYPT, a, iv, data);
    Bytes rb = ours(obj, DES_ENCRYPT, b, iv, data);
    Bytes ra2 = ours(obj, DES_ENCRYPT, a, iv, data);
    CryptObj* fresh = new_CryptObj();
    EXPECT_EQ(ra, ours(fresh, DES_ENCRYPT, a, iv, data));
    delete_CryptObj(fresh);
    fresh = new_CryptObj();
    EXPECT_EQ(rb, ours(fresh, DES_ENCRYPT, b, iv, data));
    delete_CryptObj(fresh);
    EXPECT_EQ(ra, ra2);

    // A new object builds a schedule even for the all-zero key.
    Bytes zero(8, 0);
    fresh = new_CryptObj();
    EXPECT_EQ(ours(fresh, DES_ENCRYPT, zero, zero, zero), ossl("DES-CBC", true, zero, zero, zero));
    delete_CryptObj(fresh);
}

// The password is padded with zero bytes to whole blocks and encrypted in CBC mode with the
// built-in key and vector; the last ciphertext block is the key. Through the chaining, the earlier
// blocks influence it as well.
TEST_F(Crypt, PasswordKeyIsTheCbcMacOfThePaddedPassword)
{
    Bytes key(8);
    ASSERT_EQ(obj->desUtEncKey(obj, "ABC", 3, key.data()), 0);
    EXPECT_EQ(key, hex("2d58860a2b3b93fe"));

    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-+&";
    std::mt19937 g(5);
    Bytes builtKey(desBuiltInKey, desBuiltInKey + 8), builtIV(desBuiltInIV, desBuiltInIV + 8);
    for (uint32_t len = 1; len <= 64; ++len) {
        std::string pw;
        // The size less one leaves out the terminator, so no zero byte gets into the password.
        for (uint32_t i = 0; i < len; ++i) pw += alphabet[g() % (sizeof alphabet - 1)];
        Bytes padded(pw.begin(), pw.end());
        // Rounds up to whole blocks: 3 becomes 8 and 9 becomes 16, while 8 stays 8, so a full
        // block gets no extra padding.
        padded.resize((len + 7) / 8 * 8, 0);
        Bytes mac = ossl("DES-CBC", true, builtKey, builtIV, padded);
        ASSERT_EQ(obj->desUtEncKey(obj, pw.data(), len, key.data()), 0);
        EXPECT_EQ(key, Bytes(mac.end() - 8, mac.end())) << pw;
    }

    // Zero padding: "XYZ" and "XYZ" plus five zero bytes give one key.
    Bytes k3(8), k8(8);
    obj->desUtEncKey(obj, "XYZ", 3, k3.data());
    // The length is passed explicitly because the zeros are part of the input; the literal would
    // otherwise seem to end after three characters.
    obj->desUtEncKey(obj, "XYZ\0\0\0\0\0", 8, k8.data());
    EXPECT_EQ(k3, k8);
}

// A length of 0 gives no block to take a key from. The 0xEE fill shows that the refusal leaves the
// caller's buffer alone.
TEST_F(Crypt, EmptyPasswordIsRefusedAndKeyUntouched)
{
    Bytes key(8, 0xEE);
    EXPECT_EQ(obj->desUtEncKey(obj, "", 0, key.data()), RC_INVALID_KEYWORD);
    EXPECT_EQ(key, Bytes(8, 0xEE));
}

TEST_F(Crypt, RandomKeysDiffer)
{
    Bytes k1(8), k2(8);
    ASSERT_EQ(obj->desUtRandKey(obj, k1.data()), 0);
    ASSERT_EQ(obj->desUtRandKey(obj, k2.data()), 0);
    EXPECT_NE(k1, k2);
    CryptObj* other = new_CryptObj();
    Bytes k3(8);
    ASSERT_EQ(other->desUtRandKey(other, k3.data()), 0);
    // Both are the first key of their object, so two objects seeded from the same clock value
    // would give equal keys here.
    EXPECT_NE(k1, k3);   // no shared time seed between objects
    delete_CryptObj(other);
}
