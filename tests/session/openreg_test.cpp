// Open registration byte for byte against a peer: the password upper-cased
// in the server's code page, the transaction around it, the server's
// verdict, and the lengths refused before anything is sent.
#include "session/cuopenreg.h"
#include "runtime/retcodes.h"
#include "tests/support/signontest.h"

// Registers a node through cuOpenReg against a scripted peer and compares both the return code and
// the bytes sent. The first test expects a begin verb, the registration, the client's commit and
// the sign-off, in that order, for several server verdicts and two code pages. The second walks
// the length limits and expects a refused call to send nothing but the sign-off.
TEST(OpenReg, RegistersInATransactionOfItsOwn)
{
    // Each verb's length covers its header: 4 header bytes, 4 for each of two fields, 6 for the
    // password and 7 for the contact make 25, or 0x19.
    struct Case { const char* what; int codePage; const char* reply; int rc; const char* verb; } cases[] = {
        {"committed", 21, "00 06 13 a5 01 00", 0,
         "00 19 dd a5 | 00 00 00 06 | 00 06 00 07 | 53 45 43 52 45 54 | 62 6f 62 40 78 79 7a"},
        {"EBCDIC", 22, "00 06 13 a5 01 00", 0,
         "00 19 dd a5 | 00 00 00 06 | 00 06 00 07 | e2 c5 c3 d9 c5 e3 | 82 96 82 7c a7 a8 a9"},
        {"the node exists", 21, "00 06 13 a5 02 07", 7,
         "00 19 dd a5 | 00 00 00 06 | 00 06 00 07 | 53 45 43 52 45 54 | 62 6f 62 40 78 79 7a"},
        {"an abort without a reason is no success", 21, "00 06 13 a5 02 00", RC_INVALID_VERB,
         "00 19 dd a5 | 00 00 00 06 | 00 06 00 07 | 53 45 43 52 45 54 | 62 6f 62 40 78 79 7a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeerSession ps(c.reply);
        ps.s->sessSetUint8(ps.s, SI_SERVER_CODEPAGE, uint8_t(c.codePage));
        EXPECT_EQ(cuOpenReg(ps.s, "secret", "bob@xyz"), c.rc);
        EXPECT_EQ(toHex(ps.sent()),
                  toHex(hx(std::string("00 04 12 a5") + c.verb + "00 06 13 a5 01 00") + hx(kSignOffBytes)));
    }
}

TEST(OpenReg, LengthsRefusedBeforeAnythingIsSent)
{
    // The cases sit on both sides of each limit: 64 password bytes pass and 65 do not, 255 contact
    // bytes pass and 256 do not.
    std::string p64(64, 'p'), p65(65, 'p'), c255(255, 'c'), c256(256, 'c');
    struct Case { const char* password; const char* contact; int rc; } cases[] = {
        {"", "x", RC_REQUEST_REFUSED},
        {nullptr, "x", RC_REQUEST_REFUSED},
        {p65.c_str(), "x", RC_REQUEST_REFUSED},
        {"p", c256.c_str(), RC_REQUEST_REFUSED},
        {p64.c_str(), c255.c_str(), 0},
        {"p", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password ? strlen(c.password) : 0);
        PeerSession ps("00 06 13 a5 01 00");
        EXPECT_EQ(cuOpenReg(ps.s, c.password, c.contact), c.rc);
        std::string sent = ps.sent();
        if (c.rc != 0) EXPECT_EQ(toHex(sent), toHex(hx(kSignOffBytes)));
        else EXPECT_GT(sent.size(), 20u);
    }
}
