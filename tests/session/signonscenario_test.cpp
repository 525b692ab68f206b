// Sign-on scenarios against the loopback test server, each with a server
// of its own: a prompted password stored and used again, wrong passwords,
// a refused stored password set aside, expired passwords changed by prompt
// and by generation, open registration, a server without authentication,
// an EBCDIC server, a server that cannot prove itself, and the connection
// details.
#include "session/cufsauth.h"
#include "session/cusignon.h"
#include "session/loginhook.h"
#include "session/policy.h"
#include "tests/support/signontest.h"

#include <filesystem>

namespace {
// Tells a generated password from a typed one: eight characters, each a capital, a digit or one of
// five signs. A typed beta2, stored as BETA2, fails on its length of five, so a stored password
// that passes cannot be the old one.
bool isGenerated(const std::string& pw)
{
    if (pw.size() != 8) return false;
    for (char c : pw)
        if (!strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-+&", c)) return false;
    return true;
}
} // namespace

TEST_F(Scenario, FirstSignOnPromptsAndStoresTheNextUsesTheFile)
{
    start(scenarioConfig());
    // No SERVERNAME: the file is named by a hash of the server's name.
    Sess_o* s = session(1, "ALPHA", "");
    ZqtLogin::passwords = {"secret1"};
    ASSERT_EQ(Logon(s), 0);
    EXPECT_EQ(ZqtLogin::prompts(), 1);
    EXPECT_EQ(ZqtLogin::count(LoginKind::Password), 1);
    EXPECT_TRUE(ZqtLogin::told(LMSG_SIGNON_BEGINS));
    EXPECT_EQ(ZqtLogin::count(LoginKind::Success), 1);
    EXPECT_EQ(s->sessGetUint8(s, SI_KEY_ESTABLISHED), 1);
    std::string path = pswdPath(s);
    std::string base = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(base.size(), 12u) << base;
    EXPECT_EQ(base.substr(8), ".PWD");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(storedPassword("ALPHA", ""), "SECRET1");
    end(s);

    // The reset starts the counts again, so zero prompts below speaks for the second sign-on
    // alone. The server's journal runs on, hence two authentications in it.
    ZqtLogin::reset();
    Sess_o* again = session(1, "ALPHA", "");
    ASSERT_EQ(Logon(again), 0);
    EXPECT_EQ(ZqtLogin::prompts(), 0);
    EXPECT_EQ(journalCount("NOTE authenticated ALPHA", 2), 2u);
}

TEST_F(Scenario, APasswordTheServerRefusesIsNotStored)
{
    start(scenarioConfig());
    Sess_o* s = session(1);
    s->sessSetBool(s, SI_NO_AUTH_RETRY, bTrue);
    ZqtLogin::passwords = {"wrong1", "wrong2"};
    EXPECT_EQ(Logon(s), RC_AUTH_FAILURE);
    EXPECT_FALSE(std::filesystem::exists(pswdPath(s)));
    EXPECT_FALSE(s->sessIsSignedOn(s));
}

TEST_F(Scenario, ThreeWrongPasswordsGive137AfterThreePrompts)
{
    start(scenarioConfig());
    Sess_o* s = session(0);
    // The right password is fourth on purpose: one try too many would let the logon succeed. The
    // one entry left at the end shows that the client stopped after bad3.
    ZqtLogin::passwords = {"bad1", "bad2", "bad3", "secret1"};
    EXPECT_EQ(Logon(s), RC_AUTH_FAILURE);
    EXPECT_EQ(ZqtLogin::prompts(), 3);
    EXPECT_EQ(ZqtLogin::count(LoginKind::Login), 1);
    EXPECT_EQ(ZqtLogin::count(LoginKind::Password), 2);
    int rejected = 0;
    // The first prompt comes before any refusal, so three rejection messages mean that the last
    // refusal is told as well, although no further prompt follows it.
    for (const auto& c : ZqtLogin::calls) rejected += c.messageKind == LMSG_REJECTED;
    EXPECT_EQ(rejected, 3);
    EXPECT_EQ(journalCount("NOTE authentication refused for ALPHA", 3), 3u);
    EXPECT_TRUE(s->sessIsInit(s));
    EXPECT_EQ(ZqtLogin::passwords.size(), 1u);

    // Boolean item 52: one try only.
    ZqtLogin::reset();
    Sess_o* once = session(0);
    once->sessSetBool(once, SI_NO_AUTH_RETRY, bTrue);
    ZqtLogin::passwords = {"bad1", "secret1"};
    EXPECT_EQ(Logon(once), RC_AUTH_FAILURE);
    EXPECT_EQ(ZqtLogin::prompts(), 1);
}

TEST_F(Scenario, ARefusedStoredPasswordIsSetAsideAndAskedForOnce)
{
    start(scenarioConfig());
    // This session never signs on; it is there to write a password file that the server will
    // refuse. Path and contents are kept because the session is ended before they are compared.
    Sess_o* w = session(1);
    w->sessSetPassword(w, "stale9");
    ASSERT_EQ(psWritePswdFile(w), 0);
    std::string path = pswdPath(w);
    std::string stale = zqtReadFile(path);
    end(w);
    // With ".bad" already taken the client has to find another name, here ".bad.1", instead of
    // writing over the older copy.
    zqtWriteFile(path + ".bad", "an earlier copy set aside\n");

    Sess_o* s = session(1);
    ZqtLogin::passwords = {"secret1"};
    LogCapture log;
    ASSERT_EQ(Logon(s), 0);
    EXPECT_EQ(log.message(20448, "was renamed to"), 1u);
    EXPECT_EQ(ZqtLogin::prompts(), 1);
    // The refused copy is kept, not deleted, and the earlier one stays too.
    EXPECT_EQ(zqtReadFile(path + ".bad"), "an earlier copy set aside\n");
    EXPECT_EQ(zqtReadFile(path + ".bad.1"), stale);
    EXPECT_EQ(storedPassword(), "SECRET1");
}

TEST_F(Scenario, ExpiredPasswordIsReplacedByAGeneratedOne)
{
    start(scenarioConfig());
    Sess_o* s = session(1, "BETA");
    ZqtLogin::passwords = {"beta2"};
    // The typed beta2 is right but expired, so it has to be changed within this same call. In the
    // mode that keeps the password in a file the client makes up the new one itself, which is why
    // no Expired dialog may appear.
    ASSERT_EQ(Logon(s), 0);
    EXPECT_EQ(ZqtLogin::prompts(), 1);   // the first sign-on had no stored password yet
    EXPECT_EQ(ZqtLogin::count(LoginKind::Expired), 0);
    EXPECT_TRUE(ZqtLogin::told(LMSG_CHANGED));
    EXPECT_TRUE(journalHas("NOTE password of BETA changed"));
    end(s);

    std::string fresh = storedPassword("BETA");
    EXPECT_TRUE(isGenerated(fresh)) << fresh;
    // The server holds it: a new session signs on with the file alone.
    ZqtLogin::reset();
    Sess_o* again = session(1, "BETA");
    ASSERT_EQ(Logon(again), 0);
    EXPECT_EQ(ZqtLogin::prompts(), 0);
    end(again);
    // And the old password is gone.
    Sess_o* old = session(0, "BETA");
    // This session prompts instead of reading the file, so the typed beta2 really goes to the
    // server; one try is enough to see it refused.
    old->sessSetBool(old, SI_NO_AUTH_RETRY, bTrue);
    ZqtLogin::passwords = {"beta2"};
    EXPECT_EQ(Logon(old), RC_AUTH_FAILURE);
}

TEST_F(Scenario, ExpiredPasswordIsChangedToOneTheUserTypes)
{
    start(scenarioConfig());
    Sess_o* s = session(0, "BETA");
    ZqtLogin::passwords = {"beta2"};
    ZqtLogin::newPasswords = {"fresh9"};
    ASSERT_EQ(Logon(s), 0);
    EXPECT_EQ(ZqtLogin::count(LoginKind::Expired), 1);
    EXPECT_TRUE(ZqtLogin::told(LMSG_CHANGED));
    EXPECT_STREQ(s->sessGetPasswordAddr(s), "FRESH9");
    EXPECT_EQ(s->sessGetUint8(s, SI_SESSION_TYPE), ST_BACKUP_CLIENT);
    end(s);
    ZqtLogin::reset();
    Sess_o* again = session(0, "BETA");
    // No answers are queued after the reset, so the logon takes its password from the options.
    // Lower case will do, although the session held it as FRESH9.
    snprintf(options(again)->curVerifier, OPT_NAME_LEN, "fresh9");
    EXPECT_EQ(Logon(again), 0);
}

TEST_F(Scenario, AServerThatKeepsAnsweringExpiredIsTriedThreeTimes)
{
    start(scenarioConfig("", "[faults]\nsignonresult = 2\n"));
    Sess_o* s = session(0);
    ZqtLogin::passwords = {"secret1"};
    // Five new passwords for three rounds: n4 and n5 stay unused, so it is the client's own limit
    // that ends the loop and not a lack of answers.
    ZqtLogin::newPasswords = {"n1", "n2", "n3", "n4", "n5"};
    EXPECT_EQ(Logon(s), RC_PASSWORD_EXPIRED);
    EXPECT_EQ(ZqtLogin::count(LoginKind::Expired), 3);
}

TEST_F(Scenario, UnknownNodeRegistersItselfWhereRegistrationIsOpen)
{
    start(scenarioConfig("registration = open\n"));
    Sess_o* s = session(1, "GAMMA");
    ZqtLogin::registrations.push_back({"", "gam3", "ops desk"});
    ASSERT_EQ(Logon(s), 0);
    EXPECT_EQ(ZqtLogin::count(LoginKind::Register), 1);
    EXPECT_TRUE(journalHas("NOTE node GAMMA registered, contact \"ops desk\""));
    EXPECT_TRUE(journalHas("NOTE authenticated GAMMA"));
    end(s);
    EXPECT_EQ(storedPassword("GAMMA"), "GAM3");

    ZqtLogin::reset();
    Sess_o* again = session(1, "GAMMA");
    EXPECT_EQ(Logon(again), 0);
    EXPECT_EQ(ZqtLogin::prompts(), 0);
}

TEST_F(Scenario, UnknownNodeWhereRegistrationIsClosed)
{
    start(scenarioConfig());
    Sess_o* s = session(1, "GAMMA");
    ZqtLogin::registrations.push_back({"", "gam3", ""});
    EXPECT_EQ(Logon(s), RC_NODE_UNKNOWN);
    EXPECT_EQ(ZqtLogin::count(LoginKind::Register), 0);
}

TEST_F(Scenario, ServerWithoutAuthenticationAndPasswordChanges)
{
    start(scenarioConfig("authentication = off\n"));
    Sess_o* s = session(0);
    ZqtLogin::passwords = {"secret1"};
    ASSERT_EQ(Logon(s), 0);
    // The session key comes out of the authentication exchange. Without SignOnAuth there is none,
    // and both password changes below depend on that.
    EXPECT_EQ(s->sessGetUint8(s, SI_KEY_ESTABLISHED), 0);
    EXPECT_TRUE(journalLacks("IN 22 SignOnAuth"));
    EXPECT_TRUE(journalHas("NOTE signed on without authentication"));

    // Without a session key the change would travel in clear: refused.
    ZqtLogin::newPasswords = {"newer1"};
    LogCapture log;
    EXPECT_EQ(NewPassword(s, "secret1", "newer1"), RC_AUTH_FAILURE);
    EXPECT_TRUE(ZqtLogin::told(LMSG_CHANGE_FAILED));
    EXPECT_TRUE(journalLacks("VerUpd"));

    // The local option allows it; the passwords then cross as they are.
    ZqtLogin::reset();
    // The option is looked at when the password is changed, so setting it on a session that is
    // already signed on is enough.
    options(s)->clearPswdChange = 1;
    ZqtLogin::newPasswords = {"newer1"};
    ZqtLogin::passwords = {"newer1"};
    EXPECT_EQ(NewPassword(s, "secret1", "newer1"), 0);
    EXPECT_TRUE(ZqtLogin::told(LMSG_CHANGED));
    EXPECT_TRUE(ZqtLogin::told(LMSG_CHANGED_NO_AUTH));
    // The record checked next is 25 bytes long, hex 19: a header of 12, then seven bytes for
    // SECRET1 at offset 0 and six for NEWER1 at offset 7. Type 218 is the da in the hex text.
    EXPECT_TRUE(journalHas("NOTE password of ALPHA changed"));
    // SECRET1 and NEWER1 as they are, behind the VerUpd header.
    EXPECT_TRUE(journalHas("IN 218 VerUpd 25 0019daa5000000070007000653454352455431" "4e4557455231"));
}

TEST_F(Scenario, EbcdicServerWithTheConvertedTextsRoundTripping)
{
    start(scenarioConfig("codepage = 22\n"));
    Sess_o* s = session(0);
    ZqtLogin::passwords = {"secret1"};
    ASSERT_EQ(Logon(s), 0);
    EXPECT_EQ(s->sessGetUint8(s, SI_SERVER_CODEPAGE), 22);
    EXPECT_STREQ(s->sessGetString(s, SI_SERVER_NAME), "LOOPBACK1");
    EXPECT_STREQ(s->sessGetString(s, SI_SERVER_TYPE), "ZQTEST");
    EXPECT_STREQ(s->sessGetString(s, SI_SIGNON_NAME), "LOOPBACK");
    EXPECT_TRUE(journalHas("NOTE sign-on node ALPHA type backup-client owner \"\" platform \"Jur\" language \"AMENG\""));
    EXPECT_TRUE(journalHas("NOTE authenticated ALPHA"));

    const uint8_t info[4] = {'i', 'n', 'f', 'o'};
    ASSERT_EQ(cuFSAdd(s, "/home", "EXT4", info, 4, '/', 0, 0, 100, 0, 40), 0);
    // The star has to arrive as the server's wildcard, not as a converted character, or "/ho*"
    // would not find "/home".
    ASSERT_EQ(cuFSQry(s, "", "/ho*"), 0);
    char name[CU_FS_NAME_LEN], type[CU_FS_TYPE_LEN];
    ASSERT_EQ(cuGetFSQryResp(s, name, nullptr, type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(name, "/home");
    EXPECT_STREQ(type, "EXT4");
    // The second call finds no further record. Reading up to this code takes the whole answer off
    // the session before the next query uses it.
    EXPECT_EQ(cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              RC_NO_MORE_DATA);

    // The option and policy sets come back in the client's code page.
    ASSERT_EQ(CheckSession(s, 1), 0);
    EXPECT_EQ(options(s)->compression, 1);
    EXPECT_NE(options(s)->dirExList, nullptr);
    EXPECT_STREQ(options(s)->preScheduleCmd, "/usr/bin/true");
    PolicyObject* p = s->sessGetPolicy(s);
    ASSERT_NE(p->psqGetMC(p, "MC_DEF", 0), nullptr);
    EXPECT_STREQ(p->psqGetMC(p, "MC_DEF", 0)->description, "default class");
    EXPECT_STREQ(p->psqGetMC(p, nullptr, 0)->backCG->destination, "BACKUPPOOL");

    // A password change under the key, in EBCDIC.
    ZqtLogin::newPasswords = {"ebc9"};
    EXPECT_EQ(NewPassword(s, "secret1", "ebc9"), 0);
    EXPECT_TRUE(journalHas("NOTE password of ALPHA changed"));
}

TEST_F(Scenario, AServerThatCannotProveItselfIsRefused)
{
    // The password is right and the fault lies in the server's proof, so the refusal comes from
    // the client's check of the server.
    start(scenarioConfig("", "[faults]\nbadproof = yes\n"));
    Sess_o* s = session(0);
    s->sessSetBool(s, SI_NO_AUTH_RETRY, bTrue);
    ZqtLogin::passwords = {"secret1"};
    EXPECT_EQ(Logon(s), RC_AUTH_FAILURE);
    EXPECT_EQ(s->sessGetUint8(s, SI_KEY_ESTABLISHED), 0);
    // The client sent its answer, read the result and left without SignOff.
    ASSERT_TRUE(server.waitJournal("S1 CLOSE"));
    // Counted after the close, when nothing more can arrive from this session; any earlier, a
    // missing SignOff would prove nothing.
    EXPECT_EQ(journalCount("S1 IN 22 SignOnAuth", 2), 2u);
    EXPECT_TRUE(journalLacks("S1 IN 20 SignOff"));
}

TEST_F(Scenario, ConnectionDetailsForTheInformationDialogs)
{
    start(scenarioConfig());
    Sess_o* s = session(0);
    ASSERT_EQ(ConnectionInfo(s), 0);
    ASSERT_EQ(ZqtLogin::calls.size(), 1u);
    EXPECT_EQ(ZqtLogin::calls[0].texts[0], "NOT CONNECTED");
    EXPECT_EQ(ZqtLogin::calls[0].texts[1], "");
    EXPECT_EQ(ZqtLogin::calls[0].texts[6], "");
    ZqtLogin::reset();
    ZqtLogin::passwords = {"secret1"};
    ASSERT_EQ(Logon(s), 0);
    // Removes the dialogs of the logon, so that entry 0 is the information call again.
    ZqtLogin::calls.clear();
    ASSERT_EQ(ConnectionInfo(s), 0);
    const auto& t = ZqtLogin::calls.at(0).texts;
    EXPECT_EQ(t[0], "LOOPBACK1");
    EXPECT_EQ(t[1], "ZQTEST");
    EXPECT_EQ(t[6], "ALPHA");
    EXPECT_EQ(t[8], "");
}

TEST_F(Scenario, PasswordsNeverReachATraceOrTheErrorLog)
{
    // OMEGA signs on without authentication and covers the change in clear, while ALPHA covers the
    // one under a session key.
    start(scenarioConfig("", "[node OMEGA]\npassword = old0pw\nauthentication = off\npolicy = STANDARD\n"));
    unsigned char saved[TR_CLASS_COUNT];
    // Trace is shared by the whole process, so its state is saved here and put back after the
    // block. The block checks with EXPECT, which does not leave the function on a failure, so the
    // restore is still reached.
    memcpy(saved, Trace, sizeof saved);
    for (int c = 0; c < TR_CLASS_COUNT; ++c) Trace[c] = c == TR_MEMORY || c == TR_MEMDETAIL ? 0 : 1;
    std::string captured;
    {
        LogCapture log;
        Sess_o* s = alphaSession();
        EXPECT_EQ(CheckSession(s, 1), 0);
        ZqtLogin::newPasswords = {"nextpw7"};
        EXPECT_EQ(NewPassword(s, "secret1", "nextpw7"), 0);
        // A password change in the clear, where the local option allows it.
        Sess_o* o = session(0, "OMEGA");
        snprintf(options(o)->curVerifier, OPT_NAME_LEN, "old0pw");
        options(o)->clearPswdChange = 1;
        EXPECT_EQ(Logon(o), 0);
        ZqtLogin::newPasswords = {"clear9pw"};
        EXPECT_EQ(NewPassword(o, "old0pw", "clear9pw"), 0);
        captured = log.text();
    }
    memcpy(Trace, saved, sizeof saved);
    // An empty capture would pass all the searches below, hence the lower bound.
    EXPECT_GT(captured.size(), 1000u);   // the trace was on
    for (std::string pw : {"secret1", "nextpw7", "old0pw", "clear9pw"}) {
        std::string up = pw;
        for (char& c : up) c = char(toupper(static_cast<unsigned char>(c)));
        // Each password is looked for in four forms, for secret1 these: secret1, SECRET1, 53 45 43
        // 52 45 54 31 and 53454352455431.
        std::string hexSpaced = toHex(up), hexPlain;
        for (char c : hexSpaced)
            if (c != ' ') hexPlain += c;
        // toHex leaves a blank after the last byte; with it the search would miss a password at
        // the end of a line.
        hexSpaced.pop_back();
        for (const std::string& form : {pw, up, hexSpaced, hexPlain})
            EXPECT_EQ(captured.find(form), std::string::npos) << form;
    }
}
