// The DES key and vector and the key-ring password as settings of the system
// options file: read from a real file they reach the session layer (key
// derivation checked with OpenSSL, password file records, the secure-socket
// setting), a sign-on against the loopback server works when both sides
// share a changed key and vector and fails when they differ, and no value
// reaches a trace or the error log on the way.
#include "session/crypt.h"
#include "session/sslsock.h"
#include "runtime/options/optfiles.h"
#include "tests/session/ossldes.h"
#include "tests/support/signontest.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kKeyText   = "9f3E71c2a05Bd846";
constexpr uint8_t     kKey[8]    = {0x9f, 0x3e, 0x71, 0xc2, 0xa0, 0x5b, 0xd8, 0x46};
constexpr const char* kVector    = "Vx4q-Zk9";
constexpr const char* kRingPass  = "Ring.Secret-77";

// The system options file of a client of the loopback server that uses the
// changed key and vector; the port comes from the server.
std::string systemFile(const std::string& pwDir, bool secrets = true)
{
    std::string s = "DEFAULTSERVER loopback\n"
                    "SERVERNAME loopback\n"
                    "   TCPSERVERADDRESS 127.0.0.1\n"
                    "   NODENAME alpha\n"
                    "   PASSWORDACCESS generate\n"
                    "   PASSWORDDIR " + pwDir + "\n"
                    "   COMMRESTARTDURATION 0\n";
    if (secrets)
        s += std::string("   CRYPTKEY ") + kKeyText + "\n   CRYPTVECTOR " + kVector +
             "\n   KEYRINGPASSWORD " + kRingPass + "\n";
    return s;
}

// The forms a leaked value could take in a trace: as written, in either
// case, and its bytes in hex with and without blanks.
std::vector<std::string> leakForms()
{
    std::vector<std::string> forms;
    for (std::string v : {std::string(kKeyText), std::string(kVector), std::string(kRingPass)}) {
        std::string up = v, low = v;
        for (char& c : up) c = char(toupper(static_cast<unsigned char>(c)));
        for (char& c : low) c = char(tolower(static_cast<unsigned char>(c)));
        forms.insert(forms.end(), {v, up, low});
    }
    std::string keyBytes(reinterpret_cast<const char*>(kKey), 8);
    for (const std::string& b : {keyBytes, std::string(kVector)}) {
        std::string spaced = toHex(b), plain;
        for (char c : spaced)
            if (c != ' ') plain += c;
        spaced.pop_back();
        forms.insert(forms.end(), {spaced, plain});
    }
    return forms;
}

// The process's option object read as a program reads it: the environment
// step over a temporary installation, the user options file, the system
// options file. The variables are put back afterwards.
class ProcessOptions {
public:
    TempDir dir;
    optError err;

    ProcessOptions()
    {
        for (const char* v : {"ZQV_DIR", "ZQV_CONFIG"}) {
            const char* old = getenv(v);
            saved_.push_back({v, old ? old : "", old != nullptr});
        }
        mkdir(dir.file("inst").c_str(), 0755);
        setenv("ZQV_DIR", dir.file("inst").c_str(), 1);
        setenv("ZQV_CONFIG", dir.file("user.opt").c_str(), 1);
        zqtWriteFile(dir.file("user.opt"), "");
        optErrorReset(&err);
    }
    ~ProcessOptions()
    {
        for (auto& s : saved_) {
            if (s.had) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }
    // 0, or the code of the failing file with err filled.
    int read(const std::string& sysText)
    {
        zqtWriteFile(dir.file("inst/zqv.sys"), sysText);
        optionObject* o = optNewProcessObject(ctCLBackup);
        if (!o || o->optEnvVarInit(o) != 0) return -1;
        char name[OPT_LONGPATH_LEN] = "";
        int rc = o->optProcessOptions(o, OPT_FILE_USER, name, SRC_FILE, &err);
        name[0] = '\0';
        if (rc == 0) rc = o->optProcessOptions(o, OPT_FILE_SYSTEM, name, SRC_FILE, &err);
        return rc;
    }

private:
    struct Saved { const char* name; std::string value; bool had; };
    std::vector<Saved> saved_;
};

} // namespace

TEST(SecretSettings, SystemFileValuesReachTheSessionLayer)
{
    ProcessOptions po;
    TempDir pwDir;
    ASSERT_EQ(po.read(systemFile(pwDir.path())), 0) << po.err.keyword << " line " << po.err.lineNumber;

    uint8_t key[8];
    ASSERT_EQ(desKey(key), 0);
    EXPECT_EQ(Bytes(key, key + 8), Bytes(kKey, kKey + 8));
    EXPECT_EQ(memcmp(desVector(), kVector, 8), 0);
    EXPECT_STREQ(sslGetKeyRingPassword(), kRingPass);
    sslSetKeyRingPassword("Program-Setting");   // the system file's value wins
    EXPECT_STREQ(sslGetKeyRingPassword(), kRingPass);

    // The password key: the last block of the zero-padded password, DES-CBC
    // under the configured key and vector.
    CryptObj* crypt = new_CryptObj();
    ASSERT_NE(crypt, nullptr);
    const char pw[] = "SECRET1";
    uint8_t pk[8];
    ASSERT_EQ(crypt->desUtEncKey(crypt, pw, 7, pk), 0);
    Bytes padded(pw, pw + 7);
    padded.resize(8, 0);
    EXPECT_EQ(Bytes(pk, pk + 8), osslDes("DES-CBC", true, kKey, reinterpret_cast<const uint8_t*>(kVector), padded));
    delete_CryptObj(crypt);

    // A password file record is one block under the file key and the vector.
    Sess_o* s = new_SessionObject(optGetThreadOptionP());
    ASSERT_NE(s, nullptr);
    s->sessSetPassword(s, "STORED7");
    char* path = nullptr;
    pswdFGetPswdFileName(s, &path);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(psWritePswdFile(s), 0) << path;
    std::string file = zqtReadFile(path);
    delete_SessionObject(s);
    size_t nl = file.find('\n');
    ASSERT_NE(nl, std::string::npos);
    ASSERT_EQ(file.size(), nl + 1 + 9);
    EXPECT_EQ(file[nl + 1], '7');
    uint8_t fileKey[8];
    psSetUpDesKey(fileKey);
    Bytes record(file.begin() + long(nl) + 2, file.end());
    Bytes plain = osslDes("DES-CBC", false, fileKey, reinterpret_cast<const uint8_t*>(kVector), record);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 7), "STORED7");

    // Without the settings the built-in values hold again.
    ASSERT_EQ(po.read(systemFile(pwDir.path(), false)), 0);
    ASSERT_EQ(desKey(key), 0);
    EXPECT_EQ(Bytes(key, key + 8), Bytes(desBuiltInKey, desBuiltInKey + 8));
    EXPECT_EQ(desVector(), desBuiltInIV);
    EXPECT_STREQ(sslGetKeyRingPassword(), "Program-Setting");
    sslSetKeyRingPassword(nullptr);
    EXPECT_STREQ(sslGetKeyRingPassword(), SSL_KEYRING_PASSWORD_DEFAULT);
}

// A record a program filled in itself with a key that is no key: the
// derivation refuses it instead of using some other key.
TEST(SecretSettings, AKeyThatIsNotSixteenDigitsIsRefusedByTheDerivation)
{
    clientOptions* rec = optGetThreadOptionP();
    ASSERT_NE(rec, nullptr);
    CryptObj* crypt = new_CryptObj();
    ASSERT_NE(crypt, nullptr);
    for (const char* bad : {"9f3e71c2a05bd84", "9f3e71c2a05bd84x"}) {
        snprintf(rec->cryptKey, sizeof rec->cryptKey, "%s", bad);
        uint8_t pk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(crypt->desUtEncKey(crypt, "SECRET1", 7, pk), RC_INVALID_OPTION) << bad;
        EXPECT_EQ(pk[0], 1);   // unchanged
    }
    rec->cryptKey[0] = '\0';
    delete_CryptObj(crypt);
}

// A client reading the changed key and vector from its system options file
// signs on to a server with the same settings; with every trace class on,
// none of the values shows in the trace or the error log.
TEST_F(Scenario, ChangedKeyAndVectorOnBothSidesSignOn)
{
    start(scenarioConfig(std::string("derivekey = hex:") + kKeyText + "\ncryptvector = " + kVector +
                         "\nauthvector = " + kVector + "\n"));
    unsigned char saved[TR_CLASS_COUNT];
    memcpy(saved, Trace, sizeof saved);
    for (int c = 0; c < TR_CLASS_COUNT; ++c) Trace[c] = c == TR_MEMORY || c == TR_MEMDETAIL ? 0 : 1;
    std::string captured;
    int rc = -1;
    {
        LogCapture log;
        ProcessOptions po;
        rc = po.read(systemFile(pwDir.path()));
        if (rc == 0) {
            clientOptions* rec = optGetThreadOptionP();
            rec->tcpPortNum = server.port();   // above the option's range
            Sess_o* s = new_SessionObject(rec);
            sessions.push_back(s);
            ZqtLogin::passwords = {"secret1"};
            rc = Logon(s);
            if (rc == 0) {
                EXPECT_EQ(s->sessGetUint8(s, SI_KEY_ESTABLISHED), 1);
            }
            end(s);
        }
        captured = log.text();
    }
    memcpy(Trace, saved, sizeof saved);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(journalHas("NOTE authenticated ALPHA"));
    EXPECT_GT(captured.size(), 1000u);   // the trace was on
    EXPECT_NE(captured.find("CRYPTKEY set"), std::string::npos);
    for (const std::string& form : leakForms()) EXPECT_EQ(captured.find(form), std::string::npos) << form;
}

// The built-in key and vector against a server whose derivation key or
// either vector was changed: the authentication fails, the client gets 137.
TEST_F(Scenario, TheBuiltInValuesAgainstAChangedServerFailAuthentication)
{
    for (std::string changed : {std::string("derivekey = hex:") + kKeyText, std::string("cryptvector = ") + kVector,
                                std::string("authvector = ") + kVector}) {
        SCOPED_TRACE(changed);
        server.stop();
        start(scenarioConfig(changed + "\n"));
        ZqtLogin::reset();
        Sess_o* s = session(0);
        s->sessSetBool(s, SI_NO_AUTH_RETRY, bTrue);
        ZqtLogin::passwords = {"secret1"};
        EXPECT_EQ(Logon(s), RC_AUTH_FAILURE);
        EXPECT_EQ(s->sessGetUint8(s, SI_KEY_ESTABLISHED), 0);
        end(s);
    }
}
