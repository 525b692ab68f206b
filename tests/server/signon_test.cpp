// The loopback test server's identification, sign-on, authentication,
// password change and open registration, driven by the scripted client.
#include "servertest.h"

#include <cctype>
#include <cstdio>
#include <iterator>
#include <unistd.h>

using namespace tsc;

TEST_F(ServerTest, IdentifyAnswersTheConfiguredIdentity)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.identify());
    const Bytes& v = c.identifyResp.bytes;
    EXPECT_EQ(c.codePage, 21);
    // The date 2024-03-05 10:20:30 as nfDate, then name and type, level.
    EXPECT_EQ(Bytes(v.begin() + 6, v.begin() + 13), (Bytes{0x07, 0xE8, 3, 5, 10, 20, 30}));
    EXPECT_EQ(text(field(v, 45, 13)), "LOOPBACK1");
    EXPECT_EQ(text(field(v, 45, 17)), "ZQTEST");
    EXPECT_EQ(be16(v, 21), 3); EXPECT_EQ(be16(v, 23), 1); EXPECT_EQ(be16(v, 25), 2); EXPECT_EQ(be16(v, 27), 1);
    // Functions 3 5 6 9 12: byte 0 = 0x16, byte 1 = 0x48.
    EXPECT_EQ(v[29], 0x16);
    EXPECT_EQ(v[30], 0x48);
    EXPECT_EQ(v.size(), 45u + 9 + 6);
    ASSERT_TRUE(c.send(Out(24, 4).done()));
    Verb ping;
    ASSERT_TRUE(c.recv(ping));
    EXPECT_EQ(ping.code, 24u);
}

TEST_F(ServerTest, NodeSignsOnWithMutualAuthentication)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.identify());
    SignOnResult s = c.signOn("ALPHA", 4, 2, "root");
    ASSERT_TRUE(s.gotEResp);
    EXPECT_EQ(s.eResult, 0);
    ASSERT_EQ(s.eventVector.size(), 125u);
    EXPECT_EQ(s.eventVector[0], 0xFF);
    EXPECT_EQ(s.eventVector[1], 0xFF);
    EXPECT_EQ(s.eventVector[2], 0x00);
    EXPECT_EQ(s.commTimeout, 60u);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.registration, 1);
    EXPECT_EQ(s.compression, 1);
    EXPECT_EQ(s.auth, 1);
    EXPECT_EQ(s.maxObjects, 64);
    EXPECT_EQ(c.authenticate("SECRET1"), 1);
    EXPECT_TRUE(c.proofOk);
    // Signed on: Ping is served, SignOff ends the session.
    ASSERT_TRUE(c.send(Out(24, 4).done()));
    Verb v;
    ASSERT_TRUE(c.recv(v));
    EXPECT_EQ(v.code, 24u);
    ASSERT_TRUE(c.send(Out(20, 4).done()));
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_TRUE(journalHas("authenticated ALPHA"));
    EXPECT_TRUE(journalHas("S1 CLOSE signed off"));
    EXPECT_TRUE(journalHas("S1 IN 29 Identify 4 0004"));
}

TEST_F(ServerTest, KeyDerivationMatchesTheOpenSslReference)
{
    // openssl enc -des-cbc -nopad -K 3c7a9e52d4b8f016 -iv 6851685168516851
    // over "ABC" and five zero bytes ends in 2d58860a2b3b93fe.
    Key k = derive(bytes("ABC"));
    EXPECT_EQ(k, (Key{0x2d, 0x58, 0x86, 0x0a, 0x2b, 0x3b, 0x93, 0xfe}));
}

namespace {
// The password key as the openssl command computes it: DES-CBC of the
// zero-padded password, last block.
std::string opensslKey(const std::string& password)
{
    std::string padded = password;
    padded.resize((padded.size() + 7) / 8 * 8, '\0');
    char path[] = "/tmp/zqpw.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "";
    if (write(fd, padded.data(), padded.size()) != ssize_t(padded.size())) { close(fd); unlink(path); return ""; }
    close(fd);
    std::string cmd = std::string("openssl enc -des-cbc -nopad -K 3c7a9e52d4b8f016 -iv 6851685168516851 "
                                  "-provider legacy -provider default -in ") + path + " | od -An -tx1 -v";
    FILE* p = popen(cmd.c_str(), "r");
    std::string hex;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        for (char* c = buf; *c; ++c)
            if (isxdigit(uint8_t(*c))) hex += *c;
    if (p) pclose(p);
    unlink(path);
    return hex.size() >= 16 ? hex.substr(hex.size() - 16) : hex;
}

std::string hexKey(const Key& k)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : k) { s += d[b >> 4]; s += d[b & 15]; }
    return s;
}
} // namespace

TEST_F(ServerTest, SignOnWorksForPasswordsOfEveryBlockShape)
{
    // Lengths around the block size and the longest; each password's key is
    // checked against the openssl command before the server sees it.
    std::string cfg = kBaseConfig;
    const std::string pws[] = {"A", "SEVEN77", "EIGHT888", "NINE99999", std::string(64, 'Z')};
    for (size_t i = 0; i < std::size(pws); ++i)
        cfg += "\n[node SHAPE" + std::to_string(i) + "]\npassword = " + pws[i] + "\n";
    startWith(cfg);
    for (size_t i = 0; i < std::size(pws); ++i) {
        SCOPED_TRACE(pws[i]);
        EXPECT_EQ(hexKey(derive(bytes(pws[i]))), opensslKey(pws[i]));
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        EXPECT_TRUE(c.logon("SHAPE" + std::to_string(i), pws[i]));
    }
}

TEST_F(ServerTest, WrongPasswordIsRefusedAndTheNextSessionIsServed)
{
    startWith(kBaseConfig);
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        ASSERT_EQ(c.signOn("ALPHA").result, 0);
        EXPECT_EQ(c.authenticate("WRONG"), 0);
        EXPECT_FALSE(c.proofOk);          // the server's R1 is not our K2
        // Nothing but SignOff is served after the refusal.
        ASSERT_TRUE(c.send(Out(24, 4).done()));
        EXPECT_TRUE(c.closedByPeer());
    }
    EXPECT_TRUE(journalHas("authentication refused for ALPHA"));
    Client d;
    ASSERT_TRUE(d.connect(server.port()));
    EXPECT_TRUE(d.logon("ALPHA", "SECRET1"));
}

TEST_F(ServerTest, UnknownNodeGetsResultThree)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.identify());
    SignOnResult s = c.signOn("NOBODY");
    EXPECT_EQ(s.result, 3);
    EXPECT_EQ(s.registration, 1);
    ASSERT_TRUE(c.send(Out(20, 4).done()));
    EXPECT_TRUE(c.closedByPeer());
}

TEST_F(ServerTest, ExpiredPasswordIsChangedInAnUpdateSession)
{
    startWith(kBaseConfig);
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        EXPECT_EQ(c.signOn("BETA").result, 2);   // the client turns it into 52
    }
    {
        // Node password update session: sign-on with the old password, then VerUpd.
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.logon("BETA", "BETA2", 3));
        ASSERT_TRUE(c.haveKey);
        uint8_t vote = 0, reason = 0;
        // A wrong old password is refused and changes nothing.
        ASSERT_TRUE(c.change({verUpd(c, "NOTIT", "NEWPASS9")}, vote, reason));
        EXPECT_EQ(vote, 2);
        EXPECT_EQ(reason, 4);
        // A new password of 13 bytes exercises the residual block.
        ASSERT_TRUE(c.change({verUpd(c, "BETA2", "NEWPASSWORD13")}, vote, reason));
        EXPECT_EQ(vote, 1);
        EXPECT_EQ(reason, 0);
    }
    EXPECT_TRUE(journalHas("password of BETA changed"));
    Client d;
    ASSERT_TRUE(d.connect(server.port()));
    EXPECT_TRUE(d.logon("BETA", "NEWPASSWORD13"));
    Client e;
    ASSERT_TRUE(e.connect(server.port()));
    EXPECT_FALSE(e.logon("BETA", "BETA2"));
}

TEST_F(ServerTest, ExpiredNodeMayOnlyChangeItsPassword)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.logon("BETA", "BETA2", 3));
    uint8_t vote = 0, reason = 0;
    ASSERT_TRUE(c.change({fsAdd(c, "/home", "EXT4", Bytes(8, 0), '/', 0, 1, 2)}, vote, reason));
    EXPECT_EQ(vote, 2);
    EXPECT_EQ(reason, 4);
}

TEST_F(ServerTest, NodeRegistersThroughOpenRegistration)
{
    startWith(kBaseConfig);
    {
        Client c;
        ASSERT_TRUE(c.connect(server.port()));
        ASSERT_TRUE(c.identify());
        SignOnResult s = c.signOn("NEWBIE", 2);
        EXPECT_EQ(s.result, 0);
        // A registration session is not authenticated: OpenReg follows at once.
        uint8_t vote = 0, reason = 0;
        ASSERT_TRUE(c.change({openReg(c, "FRESH7", "Room 12, ext. 345")}, vote, reason));
        EXPECT_EQ(vote, 1);
        EXPECT_EQ(reason, 0);
        // The same name cannot be registered twice.
        ASSERT_TRUE(c.change({openReg(c, "OTHER", "")}, vote, reason));
        EXPECT_EQ(vote, 2);
        EXPECT_EQ(reason, 7);
    }
    EXPECT_TRUE(journalHas("node NEWBIE registered, contact \"Room 12, ext. 345\""));
    Client d;
    ASSERT_TRUE(d.connect(server.port()));
    EXPECT_TRUE(d.logon("NEWBIE", "FRESH7"));
}

TEST_F(ServerTest, ClosedRegistrationRefusesTheRegistrationSession)
{
    std::string cfg = kBaseConfig;
    cfg.replace(cfg.find("registration = open"), 19, "registration = closed");
    startWith(cfg);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.identify());
    SignOnResult s = c.signOn("NEWBIE", 2);
    EXPECT_EQ(s.result, 3);
    EXPECT_EQ(s.registration, 2);
}

TEST_F(ServerTest, AuthenticationOffSendsAuthResultAtOnce)
{
    std::string cfg = kBaseConfig;
    cfg += "\n[node PLAIN]\npassword = open\nauthentication = off\n";
    startWith(cfg);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.identify());
    SignOnResult s = c.signOn("PLAIN");
    EXPECT_EQ(s.auth, 0);
    Verb v;
    ASSERT_TRUE(c.recv(v));
    ASSERT_EQ(v.code, 17u);
    EXPECT_EQ(v.bytes[11], 1);
    EXPECT_EQ(Bytes(v.bytes.begin() + 4, v.bytes.begin() + 11), (Bytes{0x07, 0xE8, 3, 5, 10, 20, 30}));
    // Without a session key the passwords of VerUpd travel as they are.
    uint8_t vote = 0, reason = 0;
    ASSERT_TRUE(c.change({verUpd(c, "OPEN", "SHUT")}, vote, reason));
    EXPECT_EQ(vote, 1);
}

TEST_F(ServerTest, AdministratorSignsOn)
{
    startWith(kBaseConfig);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.identify());
    SignOnResult s = c.signOn("BOSS", 7, 1);
    EXPECT_FALSE(s.gotEResp);   // the enhanced sign-on is a node's
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(c.authenticate("CHIEF"), 1);
    // A node of that name does not exist.
    Client d;
    ASSERT_TRUE(d.connect(server.port()));
    ASSERT_TRUE(d.identify());
    EXPECT_EQ(d.signOn("BOSS").result, 3);
}

TEST_F(ServerTest, EbcdicServerSpeaksCodePage22)
{
    std::string cfg = kBaseConfig;
    cfg.replace(cfg.find("[server]\n"), 9, "[server]\ncodepage = 22\n");
    startWith(cfg);
    Client c;
    ASSERT_TRUE(c.connect(server.port()));
    ASSERT_TRUE(c.identify());
    EXPECT_EQ(c.codePage, 22);
    Bytes name = field(c.identifyResp.bytes, 45, 13);
    EXPECT_EQ(name, ebcdic("LOOPBACK1"));
    EXPECT_EQ(name[0], 0xD3);   // "L"
    EXPECT_EQ(fromEbcdic(name), "LOOPBACK1");
    // Node name and password key in EBCDIC.
    ASSERT_EQ(c.signOn("ALPHA").result, 0);
    EXPECT_EQ(c.authenticate("SECRET1"), 1);
    uint8_t vote = 0, reason = 0;
    ASSERT_TRUE(c.change({verUpd(c, "SECRET1", "EBC9")}, vote, reason));
    EXPECT_EQ(vote, 1);
    Client d;
    ASSERT_TRUE(d.connect(server.port()));
    EXPECT_TRUE(d.logon("ALPHA", "EBC9"));
}
