// The AdmCmd verb byte by byte, its enciphered text against OpenSSL's DES,
// the trace's masking of secrets, and the return-code messages.
#include "admin/admrcmsg.h"
#include "admin/admverb.h"
#include "runtime/codepage.h"
#include "runtime/msgrepo.h"
#include "tests/admin/admstreams.h"
#include "tests/support/msgfixture.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

// Checks the AdmCmd verb builder byte by byte, the masking of secrets in command text and the
// mapping from return codes to message numbers. The verb tests build into a local buffer and
// compare it as lower-case hex through this helper, which writes two digits a byte, high half
// first. Only the catalogue test needs the message repository, and it opens it before its first
// lookup.
std::string hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

TEST(AdmCmdVerb, FieldsAreBigEndianWithThePlainText)
{
    uint8_t buf[64];
    // The filler makes untouched bytes recognisable; the check of buf[20] depends on it.
    memset(buf, 0xEE, sizeof buf);
    uint32_t n = admBuildAdmCmd(buf, sizeof buf, "QUERY NODE", 1, 0, CS_SERVER_ASCII, nullptr, nullptr);
    ASSERT_EQ(n, 20u);
    EXPECT_EQ(hex(buf, 10), "0014f0a5" "0000" "000a" "01" "00");
    EXPECT_EQ(std::string((char*)buf + 10, 10), "QUERY NODE");
    EXPECT_EQ(buf[20], 0xEE) << "nothing written past the verb";

    n = admBuildAdmCmd(buf, sizeof buf, "Q", 0, 1, CS_SERVER_EBCDIC, nullptr, nullptr);
    ASSERT_EQ(n, 11u);
    EXPECT_EQ(hex(buf, 11), "000bf0a5" "0000" "0001" "00" "01" "d8");   // EBCDIC "Q"

    // Eleven characters after the ten header bytes need 21, one more than the stated size of 20.
    EXPECT_EQ(admBuildAdmCmd(buf, 20, "QUERY NODE1", 1, 1, CS_SERVER_ASCII, nullptr, nullptr), 0u)
        << "a text that does not fit the buffer is refused";
}

TEST(AdmCmdVerb, EncipheredTextIsDesCbcWithTheBuiltInVector)
{
    // These bytes must stay equal to the -K argument of the openssl command below.
    const uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const char* text = "QUERY STATUS 123";   // two whole blocks
    uint8_t buf[64];
    CryptObj* crypt = new_CryptObj();
    ASSERT_NE(crypt, nullptr);
    uint32_t n = admBuildAdmCmd(buf, sizeof buf, text, 1, 1, CS_SERVER_ASCII, key, crypt);
    // Ten header bytes and 16 of cipher text: whole blocks get no padding block, hence -nopad in
    // the reference command.
    ASSERT_EQ(n, 26u);
    EXPECT_EQ(hex(buf + 6, 2), "0010") << "the length stays the plain length";
    std::string want = zqtCommandOutput(
        "printf '%s' '" + std::string(text) +
        "' | openssl enc -des-cbc -nopad -K 0123456789abcdef -iv 6851685168516851"
        " -provider legacy -provider default | od -An -tx1 | tr -d ' \\n'");
    EXPECT_EQ(hex(buf + 10, 16), want);
    // Deciphering works in place, so it has to follow the comparison of the cipher text.
    crypt->desCipherData(crypt, DES_DECRYPT, key, desVector(), buf + 10, 16);
    EXPECT_EQ(std::string((char*)buf + 10, 16), text);
    delete_CryptObj(crypt);
}

TEST(AdmCmdVerb, TraceMasksPasswords)
{
    // The mask is as long as what it hides: "secret" gives six stars, "abc" three.
    struct Case { const char* text; const char* want; } cases[] = {
        {"register node alpha secret domain=x", "register node alpha ****** domain=x"},
        {"UPD ADMIN bob newpw", "UPD ADMIN bob *****"},
        {"update node alpha password=abc contact=me", "update node alpha password=*** contact=me"},
        {"query node alpha", "query node alpha"},
        {"reg admin joe pw=1", "reg admin joe pw=1"},   // a keyword that is not PASSWORD stays
    };
    for (const auto& c : cases) {
        char out[128];
        admMaskSecrets(c.text, out, sizeof out);
        EXPECT_STREQ(out, c.want);
    }
}

TEST(AdmReturnCodes, RangesMapInOrder)
{
    // An expected 0 means that the code has no message, as for 137; 999 and 0 share 1235.
    struct Case { int rc; unsigned msg; } cases[] = {
        {-452, 1475}, {-451, 1474}, {-416, 1457}, {-415, 1458}, {-408, 1460}, {-213, 1854},
        {-201, 1842}, {-150, 1009}, {-50, 1017}, {54, 1354}, {59, 1359}, {60, 8057}, {61, 8056},
        {64, 1317}, {65, 1316}, {136, 1026}, {500, 8045}, {137, 0}, {999, 1235}, {0, 1235},
    };
    for (const auto& c : cases) EXPECT_EQ(admRcMessage(c.rc), c.msg) << c.rc;
}

TEST(AdmReturnCodes, EveryMessageOfTheTableIsCatalogued)
{
    admTestMessages();
    for (int rc = -600; rc <= 600; ++rc) {
        unsigned msg = admRcMessage(rc);
        // Codes without a message are passed over, since there is nothing to look up.
        if (msg) {
            EXPECT_NE(GetMsg(msg), nullptr) << "code " << rc << " message " << msg;
        }
    }
}

}   // namespace
