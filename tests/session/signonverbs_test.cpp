// The verb builders of sign-on, transactions, queries, events, file spaces
// and access rules, byte for byte: each verb goes to a peer run by the test
// and is compared with bytes written by hand from the verb layouts (DES
// fields against OpenSSL). Builders that refuse their input send nothing.
#include "session/cufsauth.h"
#include "session/cusignon.h"
#include "session/cutxn.h"
#include "session/eventlog.h"
#include "session/optquery.h"
#include "session/policy.h"
#include "filedesc/filespec.h"
#include "runtime/retcodes.h"
#include "runtime/sysinfo.h"
#include "tests/support/signontest.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

namespace {

// In these texts the first two bytes are the length of the whole verb, high byte first, the third
// is its number and a5 follows. This one has two bytes behind that header, vote and reason, and
// serves both as the peer's answer and as the client's own EndTxn.
const std::string kEndTxnCommit = "00 06 13 a5 01 00";
const std::string kBeginTxn = "00 04 12 a5";

// Single DES of OpenSSL (legacy provider) in ECB or CBC without padding.
std::string openssl(const char* cipher, const std::string& key, const std::string& iv, const std::string& in)
{
    // Loaded once and kept for the process. Loading a provider explicitly turns off the automatic
    // loading of the default one, so both are named; single DES is in the legacy one.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    EXPECT_NE(legacy, nullptr);
    EXPECT_NE(deflt, nullptr);
    EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, cipher, nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, c, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                      iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()), 1);
    // With padding on, a further block would follow the whole ones and the result would be 8 bytes
    // too long. In return the input has to be a multiple of 8.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::string out(in.size() + 16, '\0');
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                     reinterpret_cast<const unsigned char*>(in.data()), int(in.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(c);
    out.resize(size_t(n + m));
    return out;
}

// A password field as it goes to the server: CBC over the whole blocks, the
// residual bytes XORed with the encryption of the last cipher block (or of
// the vector).
std::string enciphered(const std::string& key, const std::string& plain)
{
    const std::string iv = "hQhQhQhQ";
    // For NEWPASS9XY, ten bytes, whole is 8: NEWPASS9 goes through CBC, then X and Y are XORed
    // with the first two bytes of the mask. For OLD1 whole is 0, so the mask is made from the
    // vector. Either way the result is as long as the input.
    size_t whole = plain.size() / 8 * 8;
    std::string out = whole ? openssl("DES-CBC", key, iv, plain.substr(0, whole)) : "";
    std::string last = whole ? out.substr(whole - 8) : iv;
    std::string mask = openssl("DES-ECB", key, "", last);
    for (size_t i = whole; i < plain.size(); ++i) out += char(plain[i] ^ mask[i - whole]);
    return out;
}

// One test switches the stub to the programming interface. The reset here also runs when an ASSERT
// leaves that test early, so the next one starts as a backup client.
struct Verbs : ::testing::Test {
    void TearDown() override { optStubSetClientType(ctCLBackup); }
};

} // namespace

TEST_F(Verbs, SignOnOfANodeWithoutOwner)
{
    // Large buffers turn dc into dd, and EBCDIC changes the texts alone. The length, hex 37, is
    // 55: a fixed part of 42, then Jur, ALPHA and AMENG with 3, 5 and 5 bytes. The fixed part
    // finds each text by a pair of offset and length, so the language is at 8 with length 5.
    struct Case { const char* what; bool large; int codePage; const char* bytes; } cases[] = {
        {"ASCII", false, 21,
         "00 37 1a a5 66 00 00 00 03 04 02 00 03 00 05 00 08 00 00 00 00 08 00 05 00 00"
         " dc d0 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         " 4a 75 72 41 4c 50 48 41 41 4d 45 4e 47"},
        {"large buffers", true, 21,
         "00 37 1a a5 66 00 00 00 03 04 02 00 03 00 05 00 08 00 00 00 00 08 00 05 00 00"
         " dd d0 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         " 4a 75 72 41 4c 50 48 41 41 4d 45 4e 47"},
        {"EBCDIC", false, 22,
         "00 37 1a a5 66 00 00 00 03 04 02 00 03 00 05 00 08 00 00 00 00 08 00 05 00 00"
         " dc d0 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         " d1 a4 99 c1 d3 d7 c8 c1 c1 d4 c5 d5 c7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeerSession ps("");
        ps.opts->virtualMachine = 1;   // a virtual node sends no owner
        Sess_o* s = ps.s;
        s->sessSetString(s, SI_NODE_NAME, "alpha");
        s->sessSetUint8(s, SI_SERVER_CODEPAGE, uint8_t(c.codePage));
        s->sessSetBool(s, SI_LARGE_BUFFERS, c.large ? bTrue : bFalse);
        ASSERT_EQ(cuSignOn(s), 0);
        // sent() closes the session first, which is why the expected stream ends with a SignOff.
        // Both sides go through toHex so that a failure can be read.
        EXPECT_EQ(toHex(ps.sent()), toHex(hx(c.bytes) + hx(kSignOffBytes)));
    }
}

TEST_F(Verbs, SignOnOfAnAdministratorAndOfTheProgrammingInterface)
{
    {
        PeerSession ps("");
        ps.opts->virtualMachine = 1;
        Sess_o* s = ps.s;
        s->sessSetString(s, SI_NODE_NAME, "boss");
        s->sessSetUint8(s, SI_SIGNON_KIND, 1);
        s->sessSetUint8(s, SI_SESSION_TYPE, ST_ADMIN);
        s->sessFillSCBadmin(s, '*', '?', 1);
        s->sessSetUint8(s, SI_SERVER_CODEPAGE, 22);
        ASSERT_EQ(cuSignOn(s), 0);
        EXPECT_EQ(toHex(ps.sent()),
                  toHex(hx("00 36 1a a5 67 00 00 00 03 07 01 00 03 00 04 00 07 00 00 01 00 07 00 05 5c 6f"
                           " dc d0 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                           " d1 a4 99 c2 d6 e2 e2 c1 d4 c5 d5 c7") + hx(kSignOffBytes)));
    }
    {
        // The programming interface with PASSWORDACCESS prompt sends the owner it was given.
        optStubSetClientType(ctCLAPI);
        PeerSession ps("");
        Sess_o* s = ps.s;
        s->sessSetString(s, SI_NODE_NAME, "alpha");
        s->sessSetString(s, SI_OWNER, "bob");
        s->sessSetUint8(s, SI_SERVER_CODEPAGE, 21);
        ASSERT_EQ(cuSignOn(s), 0);
        // The owner bob adds 3 bytes: the length grows from hex 37 to 3a and the language moves
        // from offset 8 to 0b. Unlike the node name, the owner keeps its small letters.
        EXPECT_EQ(toHex(ps.sent()),
                  toHex(hx("00 3a 1a a5 66 00 00 00 03 04 02 00 03 00 05 00 08 00 03 00 00 0b 00 05 00 00"
                           " dc d0 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                           " 4a 75 72 41 4c 50 48 41 62 6f 62 41 4d 45 4e 47") + hx(kSignOffBytes)));
        EXPECT_STREQ(s->sessGetString(s, SI_OWNER), "bob");
    }
}

TEST_F(Verbs, EnhancedSignOnAuthenticationDataPingAndIdentify)
{
    PeerSession ps("00 04 18 a5");   // the answer to the Ping
    Sess_o* s = ps.s;
    s->sessSetUint8(s, SI_SERVER_CODEPAGE, 21);
    std::string platform(zqGetSystemInfo()->platform, strnlen(zqGetSystemInfo()->platform, SYSINFO_PLATFORM_LEN));
    ASSERT_EQ(cuSignOnEnhanced(s), 0);
    std::string auth = hx("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
    ASSERT_EQ(cuSignOnAuth(s, reinterpret_cast<const uint8_t*>(auth.data()), 16), 0);
    ASSERT_EQ(cuIdentify(s), 0);
    // The peer sends its bytes at connect, so the Ping's answer is already waiting. The calls
    // before this one must not read, or they would take it.
    ASSERT_EQ(cuPing(s), 0);
    // The first verb has 33 fixed bytes before the platform's name, which depends on the machine,
    // so its length is computed here.
    std::string want = std::string(1, '\0') + char(33 + platform.size()) +
                       hx("1b a5 00 03 00 01 00 00 00 08 00 00") + char(0) + char(platform.size()) +
                       hx("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") + platform +
                       hx("00 18 16 a5 00 00 00 10") + auth + hx("00 04 1d a5") + hx("00 04 18 a5") +
                       hx(kSignOffBytes);
    EXPECT_EQ(toHex(ps.sent()), toHex(want));
}

TEST_F(Verbs, AdministratorSignOnEnciphersOnlyAGivenPassword)
{
    const std::string key = hx("13 34 57 79 9b bc df f1");
    PeerSession ps("");
    Sess_o* s = ps.s;
    s->sessSetUint8(s, SI_SERVER_CODEPAGE, 21);
    s->sessSetSessKey(s, reinterpret_cast<const uint8_t*>(key.data()));
    // With length 0 nothing is enciphered and the verb ends after BOSS, at 24 bytes; with chief it
    // has 29, hex 1d. The name is folded to capitals, the password is not.
    ASSERT_EQ(cuSignOnAsAdmin(s, "boss", "", 0), 0);
    ASSERT_EQ(cuSignOnAsAdmin(s, "boss", "chief", 5), 0);
    std::string want = hx("00 18 27 a5 00 00 00 04 00 04 00 00 00 00 00 00 00 00 00 00 42 4f 53 53") +
                       hx("00 1d 27 a5 00 00 00 04 00 04 00 05 00 00 00 00 00 00 00 00 42 4f 53 53") +
                       enciphered(key, "chief") + hx(kSignOffBytes);
    EXPECT_EQ(toHex(ps.sent()), toHex(want));
}

TEST_F(Verbs, PasswordUpdateEnciphersEachFieldUnderTheSessionKey)
{
    const std::string key = hx("0e 32 92 32 ea 6d 0d 73");
    PeerSession ps(kEndTxnCommit);
    Sess_o* s = ps.s;
    s->sessSetUint8(s, SI_SERVER_CODEPAGE, 21);
    s->sessSetSessKey(s, reinterpret_cast<const uint8_t*>(key.data()));
    s->sessSetUint8(s, SI_KEY_ESTABLISHED, 1);
    s->sessSetPassword(s, "old1");
    // The old password comes from the session, the new one from the argument, and both are folded
    // to capitals. Each is enciphered by itself from the starting vector, not as one run of 14
    // bytes; the lengths 4 and 0a in the header tell where one ends and the other begins.
    ASSERT_EQ(cuUpdVerifier(s, "newpass9xy"), 0);
    std::string fields = enciphered(key, "OLD1") + enciphered(key, "NEWPASS9XY");
    std::string want = hx(kBeginTxn) + hx("00 1a da a5 00 00 00 04 00 04 00 0a") + fields + hx(kEndTxnCommit) +
                       hx(kSignOffBytes);
    EXPECT_EQ(toHex(ps.sent()), toHex(want));
    // The passwords did not stay in the verb buffer.
    EXPECT_EQ(memmem(s->sessGetBufferP(s), 64, fields.data(), fields.size()), nullptr);
}

TEST_F(Verbs, PasswordUpdateWithoutASessionKeyNeedsTheLocalOption)
{
    {
        PeerSession ps("");
        Sess_o* s = ps.s;
        s->sessSetPassword(s, "old1");
        LogCapture log;
        // Refused before the transaction is opened: not even a BeginTxn is in the stream.
        EXPECT_EQ(cuUpdVerifier(s, "new2"), RC_AUTH_FAILURE);
        EXPECT_EQ(log.message(20447, "without a session key the passwords"), 1u);
        EXPECT_EQ(toHex(ps.sent()), toHex(hx(kSignOffBytes)));   // nothing of it went out
    }
    {
        PeerSession ps(kEndTxnCommit);
        ps.opts->clearPswdChange = 1;
        Sess_o* s = ps.s;
        s->sessSetUint8(s, SI_SERVER_CODEPAGE, 22);
        s->sessSetPassword(s, "old1");
        ASSERT_EQ(cuUpdVerifier(s, "new2"), 0);
        EXPECT_EQ(toHex(ps.sent()), toHex(hx(kBeginTxn) + hx("00 14 da a5 00 00 00 04 00 04 00 04") +
                                          hx("d6 d3 c4 f1 d5 c5 e6 f2") + hx(kEndTxnCommit) + hx(kSignOffBytes)));
    }
}

TEST_F(Verbs, PasswordsOfAWrongLengthAreRefusedBeforeAnythingIsSent)
{
    PeerSession ps("");
    Sess_o* s = ps.s;
    // Marking the key as established takes the missing session key out of the question, so the
    // refusals below are due to the lengths.
    s->sessSetUint8(s, SI_KEY_ESTABLISHED, 1);
    s->sessSetPassword(s, "old1");
    EXPECT_EQ(cuUpdVerifier(s, std::string(65, 'x').c_str()), RC_REQUEST_REFUSED);
    EXPECT_EQ(cuUpdVerifier(s, ""), RC_REQUEST_REFUSED);
    s->sessClearPassword(s);
    EXPECT_EQ(cuUpdVerifier(s, "new"), RC_REQUEST_REFUSED);
    const uint8_t pw[65] = {};
    EXPECT_EQ(cuSendVerUpdVerb(s, pw, 65, pw, 4), RC_REQUEST_REFUSED);
    EXPECT_EQ(cuSendVerUpdVerb(s, pw, 4, pw, 0), RC_REQUEST_REFUSED);
    EXPECT_EQ(toHex(ps.sent()), toHex(hx(kSignOffBytes)));
}

TEST_F(Verbs, TransactionVerbsAndTheirAnswers)
{
    PeerSession ps("00 06 13 a5 02 02 00 05 0a a5 01");   // EndTxn: abort, nothing matched; ConfirmResp yes
    Sess_o* s = ps.s;
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuBeginTxnEnhanced(s, 1, 0x20), 0);
    // vote goes both ways: the client sends commit, and the server's 2 comes back in the same
    // variable, with the reason beside it. The call itself still returns 0, so a caller that looks
    // at the return code alone would miss the abort.
    uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
    ASSERT_EQ(cuEndTxn(s, &vote, &reason), 0);
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 2);
    ASSERT_EQ(cuEndTxnResp(s, 2, 0), 0);
    ASSERT_EQ(cuConfirm(s), 0);   // answered by the peer's ConfirmResp 1
    ASSERT_EQ(cuConfirmResp(s, 1), 0);
    ASSERT_EQ(cuConfirmRespNum(s, 3, 0x0102), 0);
    ASSERT_EQ(cuMediaMountResp(s, 4), 0);
    std::string want = hx(kBeginTxn) + hx("00 14 c4 a5 00 00 00 01 00 00 00 20 00 00 00 00 00 00 00 00") +
                       hx(kEndTxnCommit) + hx("00 06 54 a5 02 00") + hx("00 04 09 a5") + hx("00 05 0a a5 01") +
                       hx("00 07 56 a5 03 01 02") + hx("00 05 58 a5 04") + hx(kSignOffBytes);
    EXPECT_EQ(toHex(ps.sent()), toHex(want));
}

TEST_F(Verbs, ENDTXNWAITDelaysAndFlushesOnlyWhenSet)
{
    PeerSession ps(kEndTxnCommit + kEndTxnCommit);
    Sess_o* s = ps.s;
    uint8_t vote = 1, reason = 0;
    ps.opts->endTxnWait = 0;
    ASSERT_EQ(cuEndTxn(s, &vote, &reason), 0);
    ps.opts->endTxnWait = 2000000;
    // Set again because the call before wrote the server's answer into it. The wait may change
    // when the verb leaves, but the bytes are the same in both runs.
    vote = 1;
    ASSERT_EQ(cuEndTxn(s, &vote, &reason), 0);
    EXPECT_EQ(vote, 1);
    EXPECT_EQ(toHex(ps.sent()), toHex(hx(kEndTxnCommit) + hx(kEndTxnCommit) + hx(kSignOffBytes)));
}

TEST_F(Verbs, PolicyAndOptionQueries)
{
    // Another node's policy set: the server has none (abort, reason 2 -> 188).
    PeerSession ps("00 06 13 a5 02 02" "00 06 13 a5 01 00");
    Sess_o* s = ps.s;
    s->sessSetUint8(s, SI_SERVER_CODEPAGE, 21);
    PolicyObject* p = s->sessGetPolicy(s);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->psqSendQuery(p, s, "beta"), RC_NO_POLICY);
    EXPECT_EQ(optSendQuery(s), 0);
    EXPECT_EQ(toHex(ps.sent()), toHex(hx(kBeginTxn) + hx("00 0c a0 a5 00 00 00 04 42 45 54 41") + hx(kBeginTxn) +
                                      hx("00 10 a2 a5 00 00 00 00 00 00 00 00 00 00 00 00") + hx(kSignOffBytes)));
}

TEST_F(Verbs, QueryDisabledSendsNothing)
{
    PeerSession ps("");
    Sess_o* s = ps.s;
    PolicyObject* p = s->sessGetPolicy(s);
    p->psqDisableQuery(p);
    // A disabled query counts as success, and it does not open a transaction either.
    EXPECT_EQ(p->psqSendQuery(p, s, nullptr), 0);
    EXPECT_EQ(toHex(ps.sent()), toHex(hx(kSignOffBytes)));
}

TEST(EventLogVerb, LayoutOfTheRecord)
{
    uint8_t verb[64];
    const char record[] = "IIIIIITEXT";
    // The record has 10 bytes and its last 4 are the text, so the part before it is 6 long at
    // offset 0 and the text starts at 6. Behind a fixed part of 30 that makes 40 bytes, hex 28;
    // the message number 14003 is 36 b3.
    EXPECT_EQ(cuBuildEventLog(verb, 14003, 2, 1, record, 10, 4), 40u);
    EXPECT_EQ(toHex(std::string(reinterpret_cast<char*>(verb), 40)),
              toHex(hx("00 28 e0 a5 36 b3 02 00 01 15 00 00 00 06 00 06 00 04 00 00 00 00 00 00 00 00 00 00 00 00") +
                    record));
}

TEST_F(Verbs, FileSpaceVerbs)
{
    // Four answers for the four changes that go out: one add, two updates and one delete. The
    // query at the end leaves its transaction open for the results, so no EndTxn of its own is
    // expected.
    PeerSession ps(kEndTxnCommit + kEndTxnCommit + kEndTxnCommit + kEndTxnCommit);
    Sess_o* s = ps.s;
    s->sessSetUint8(s, SI_SERVER_CODEPAGE, 21);
    const uint8_t info[3] = {1, 2, 3};
    // Capacity comes first among the arguments; on the wire occupancy is at +19.
    ASSERT_EQ(cuFSAdd(s, "/home", "EXT4", info, 3, '/', 7, 1, 2, 3, 4), 0);
    ASSERT_EQ(cuFSUpd(s, 5, 0x10, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    zqUint64_t cap{1, 2}, occ{0, 9};
    char delim = '/';
    // The absent type still gets an offset, 2, with length 0, and two of the three info bytes are
    // sent. With a fixed part of 39 the total is 39 + 2 + 2 = 43, hex 2b.
    ASSERT_EQ(cuFSUpd(s, 5, 0xE1, "/x", nullptr, info, 2, &cap, &occ, &delim), 0);
    ASSERT_EQ(cuFSDel(s, 5, 1), 0);
    // Refused before a transaction starts, so it takes none of the peer's answers.
    EXPECT_EQ(cuFSDel(s, NULL_FSID, 1), RC_INVALID_VERB);
    ASSERT_EQ(cuFSQry(s, "beta", "/ho*"), 0);
    std::string want =
        hx(kBeginTxn) +
        hx("00 2f b0 a5 00 00 00 05 00 05 00 04 00 09 00 03 2f 00 07 00 00 00 03 00 00 00 04 00 00 00 01 00 00 00 02"
           " 2f 68 6f 6d 65 45 58 54 34 01 02 03") +
        hx(kEndTxnCommit) + hx(kBeginTxn) +
        hx("00 27 b1 a5 00 00 00 05 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00"
           " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") +
        hx(kEndTxnCommit) + hx(kBeginTxn) +
        hx("00 2b b1 a5 00 00 00 05 00 e1 00 00 00 02 00 02 00 00 00 02 00 02 2f"
           " 00 00 00 00 00 00 00 09 00 00 00 01 00 00 00 02 2f 78 01 02") +
        hx(kEndTxnCommit) + hx(kBeginTxn) + hx("00 09 b2 a5 00 00 00 05 01") + hx(kEndTxnCommit) + hx(kBeginTxn) +
        hx("00 14 b3 a5 00 00 00 04 00 04 00 04 42 45 54 41 2f 68 6f 18") + hx(kSignOffBytes);
    EXPECT_EQ(toHex(ps.sent()), toHex(want));
}

TEST_F(Verbs, FileSpaceQueryOfAnEbcdicServer)
{
    PeerSession ps("");
    Sess_o* s = ps.s;
    s->sessSetUint8(s, SI_SERVER_CODEPAGE, 22);
    // The star becomes 18, the same byte as for an ASCII server, while the letters around it
    // change: the wildcard is not converted with the text.
    ASSERT_EQ(cuFSQry(s, "beta", "/ho*"), 0);
    EXPECT_EQ(toHex(ps.sent()), toHex(hx(kBeginTxn) + hx("00 14 b3 a5 00 00 00 04 00 04 00 04 c2 c5 e3 c1 61 88 96 18") +
                                      hx(kSignOffBytes)));
}

TEST_F(Verbs, AccessRuleVerbs)
{
    PeerSession ps(kEndTxnCommit + kEndTxnCommit);
    Sess_o* s = ps.s;
    s->sessSetUint8(s, SI_SERVER_CODEPAGE, 21);
    fileSpec_t* spec = fmNewFileSpec("/", "/data", "/*.c");
    ASSERT_NE(spec, nullptr);
    fmSetfsID(spec, 3);
    ASSERT_EQ(cuAuthDef(s, 11, "be*", "", spec), 0);
    ASSERT_EQ(cuAuthDel(s, 7), 0);
    ASSERT_EQ(cuAuthQry(s), 0);
    fmDeleteFileSpec(spec);
    std::string want = hx(kBeginTxn) +
                       hx("00 25 c1 a5 0b 00 00 00 03 00 03 00 00 00 00 00 03 00 03 00 06 00 09 00 03"
                          " 42 45 18 2f 64 61 74 61 2f 18 2e 63") +
                       hx(kEndTxnCommit) + hx(kBeginTxn) + hx("00 08 03 a5 00 00 00 07") + hx(kEndTxnCommit) +
                       hx(kBeginTxn) + hx("00 04 04 a5") + hx(kSignOffBytes);
    EXPECT_EQ(toHex(ps.sent()), toHex(want));
}
