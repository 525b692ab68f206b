// Our traditional crypt(3) against the system's libcrypt on every valid
// salt form, and defined results for the salts libcrypt refuses.
#include "jur/pscrypt.h"

#include <gtest/gtest.h>
#include <crypt.h>

#include <cstring>
#include <random>
#include <string>

namespace {
const char kSaltChars[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string system_crypt(const std::string& key, const std::string& salt)
{
    struct crypt_data data;
    memset(&data, 0, sizeof data);
    const char* r = crypt_r(key.c_str(), salt.c_str(), &data);
    return r ? r : "";
}
} // namespace

TEST(PsCrypt, KnownValue)
{
    char out[PS_CRYPT_LEN];
    EXPECT_STREQ(psCrypt("12345678", "12", out), "12yJ.Of/NQ.Pk");
    EXPECT_EQ(system_crypt("12345678", "12"), "12yJ.Of/NQ.Pk");
}

TEST(PsCrypt, MatchesLibcryptOnValidSalts)
{
    std::mt19937 g(42);
    for (int n = 0; n < 2000; ++n) {
        std::string salt{kSaltChars[g() % 64], kSaltChars[g() % 64]};
        std::string key;
        size_t len = g() % 11;   // 0 to 10: beyond 8 characters nothing counts
        for (size_t i = 0; i < len; ++i) key += char(0x21 + g() % 94);
        char out[PS_CRYPT_LEN];
        ASSERT_EQ(std::string(psCrypt(key.c_str(), salt.c_str(), out)), system_crypt(key, salt))
            << "key '" << key << "' salt '" << salt << "'";
    }
}

TEST(PsCrypt, SaltsTheSystemRefusesGiveDefinedResults)
{
    // The file-key salts: "%8d" texts, blank-padded on the left.
    const char* texts[] = {"       7", "   12345", " 9999999", "-1234567"};
    for (const char* t : texts) {
        char a[PS_CRYPT_LEN], b[PS_CRYPT_LEN];
        psCrypt(t, t, a);
        psCrypt(t, t, b);
        EXPECT_STREQ(a, b);
        ASSERT_EQ(strlen(a), 13u) << t;
        EXPECT_EQ(a[0], t[0]);
        EXPECT_EQ(a[1], t[1]);
        for (int i = 2; i < 13; ++i) EXPECT_NE(strchr(kSaltChars, a[i]), nullptr) << t;
        std::string sys = system_crypt(t, t);
        EXPECT_TRUE(sys.empty() || sys[0] == '*') << "libcrypt accepted '" << t << "': " << sys;
    }
    // A blank salt perturbs the expansion like the salt character with the
    // same six low bits: ' ' maps to 50, which is 'm'.
    char blank[PS_CRYPT_LEN], m[PS_CRYPT_LEN];
    psCrypt("key", "  ", blank);
    psCrypt("key", "mm", m);
    EXPECT_STREQ(blank + 2, m + 2);
}
