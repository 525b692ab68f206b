// OpenSSL's single DES (legacy provider) as the tests' outside reference.
// The providers are loaded once and unloaded when the test program ends.
#pragma once
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <vector>

class OsslProviders : public ::testing::Environment {
public:
    static void load()
    {
        if (!legacy_) legacy_ = OSSL_PROVIDER_load(nullptr, "legacy");
        if (!default_) default_ = OSSL_PROVIDER_load(nullptr, "default");
    }
    void TearDown() override
    {
        if (legacy_) OSSL_PROVIDER_unload(legacy_);
        if (default_) OSSL_PROVIDER_unload(default_);
        legacy_ = default_ = nullptr;
    }

private:
    static inline OSSL_PROVIDER* legacy_ = nullptr;
    static inline OSSL_PROVIDER* default_ = nullptr;
};
inline ::testing::Environment* const zqtOsslEnvironment = ::testing::AddGlobalTestEnvironment(new OsslProviders);

// cipher "DES-CBC" or "DES-ECB"; no padding; iv null for ECB.
inline std::vector<uint8_t> osslDes(const char* cipher, bool encrypt, const uint8_t* key, const uint8_t* iv,
                                    const std::vector<uint8_t>& in)
{
    OsslProviders::load();
    EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, cipher, nullptr);
    EXPECT_NE(c, nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, c, nullptr, key, iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<uint8_t> out(in.size() + 16);
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(in.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &m);
    out.resize(size_t(n + m));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(c);
    return out;
}
