// The session object: what a new session holds, the items and their
// fields, maps and the event vector, the password field, distances from
// the pool base, and the state machine over every event and state.
#include "session/commobj.h"
#include "session/pswdfile.h"
#include "session/session.h"
#include "session/sessprivate.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "tests/support/sessiontest.h"

#include <gtest/gtest.h>
#include <cstring>
#include <sys/shm.h>
#include <array>
#include <string>

namespace {

// Gives each test a session of its own, built from options the fixture keeps. The tests call the
// session through its function pointers, pass it again as the first argument, and judge the result
// by the item getters, by s->priv, or by the bytes a TinyPeer received. The options must outlive
// the session, because sessGetOptions hands back the same pointer; TearDown runs before the
// members are destroyed, so they do. A test that sets the state or the pool base by hand puts it
// back before TearDown.
struct Session : ::testing::Test {
    std::unique_ptr<clientOptions> opts = sessionOptions();
    Sess_o* s = nullptr;
    void SetUp() override
    {
        s = new_SessionObject(opts.get());
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override { delete_SessionObject(s); }
};

// Bits count from the high end of each byte: bit 11 is in byte 1 under the mask 0x80 >> 3, which
// is 0x10. The number has to stay inside the map; the callers here use 0 to 127.
bool clientBit(Sess_o* s, int n)
{
    const uint8_t* map = static_cast<const uint8_t*>(s->sessGetVoid(s, SI_CLIENT_FUNC_MAP));
    return (map[n / 8] & (0x80 >> (n % 8))) != 0;
}

} // namespace

TEST_F(Session, NewSessionHoldsItsDefaults)
{
    EXPECT_EQ(s->sessGetUint8(s, SI_SESSION_TYPE), ST_BACKUP_CLIENT);
    EXPECT_EQ(s->sessGetUint8(s, SI_SIGNON_KIND), 2);
    EXPECT_EQ(s->sessGetUint8(s, SI_STATE), sUninit);
    EXPECT_TRUE(s->sessIsUninit(s));
    EXPECT_STREQ(s->sessGetString(s, SI_PLATFORM), SESS_PLATFORM_NAME);
    EXPECT_STREQ(s->sessGetString(s, SI_NODE_NAME), "");
    for (int n = 0; n < 128; ++n) {
        // All 128 bits are compared, so an extra default fails just like a missing one. The nine
        // set bits make the map start with 0xDD 0xD0.
        bool set = n == 0 || n == 1 || n == 3 || n == 4 || n == 5 || n == 7 || n == 8 || n == 9 || n == 11;
        EXPECT_EQ(clientBit(s, n), set) << "bit " << n;
    }
    s->sessResetClientFuncMap(s, 7);
    EXPECT_FALSE(clientBit(s, 7));
    EXPECT_EQ(sessGetBufferSize(s), VERB_BUF_LEN);
    EXPECT_NE(s->sessGetBufferP(s), nullptr);
    EXPECT_NE(s->sessGetCommt(s), nullptr);
    EXPECT_EQ(s->sessGetOptions(s), opts.get());
    EXPECT_EQ(s->sessGetpswdFIp(s), nullptr);   // PASSWORDACCESS prompt
    EXPECT_STREQ(sessTypeName(4), "Oryx Backup Client General");
    EXPECT_STREQ(sessTypeName(9), "Unknown");
    EXPECT_EQ(s->verbName(24), std::string("Ping"));
    EXPECT_EQ(s->sessGetDate(s, 99).b[0], 0);      // unknown date item: a zero date
    EXPECT_EQ(s->sessGetVoid(s, 99), nullptr);      // unknown pointer item: null
}

TEST(SessionLarge, LargeBuffersMakeTheMegabyteVerbBuffer)
{
    auto opts = sessionOptions();
    // The option has to be set before the session is made, which is why this test cannot use the
    // fixture: its SetUp would already have built a session with the ordinary buffer.
    opts->useExtendedDataVerb = 1;
    Sess_o* s = new_SessionObject(opts.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sessGetBufferSize(s), VERB_BUF_LEN_LARGE);
    uint8_t* buf = s->sessGetBufferP(s);
    buf[VERB_BUF_LEN_LARGE - 1] = 1;   // the whole buffer is ours
    delete_SessionObject(s);
    EXPECT_EQ(new_SessionObject(nullptr), nullptr);
}

TEST_F(Session, ItemsRoundTripAndServerTextsAreCutToTheirFields)
{
    // Pool texts take any length; a shorter text reuses its copy.
    std::string node(200, 'N');
    ASSERT_EQ(s->sessSetString(s, SI_NODE_NAME, node.c_str()), 0);
    EXPECT_EQ(s->sessGetString(s, SI_NODE_NAME), node);
    // The address is kept to show that the later five-letter text goes into the 200-character copy
    // already there instead of taking new pool space.
    const char* where = s->sessGetString(s, SI_NODE_NAME);
    ASSERT_EQ(s->sessSetString(s, SI_NODE_NAME, "ALPHA"), 0);
    EXPECT_STREQ(s->sessGetString(s, SI_NODE_NAME), "ALPHA");
    EXPECT_EQ(s->sessGetString(s, SI_NODE_NAME), where);
    ASSERT_EQ(s->sessSetString(s, SI_NODE_NAME, nullptr), 0);   // null leaves it
    EXPECT_STREQ(s->sessGetString(s, SI_NODE_NAME), "ALPHA");

    struct { int item; size_t field; } inlineTexts[] = {
        {SI_SERVER_NAME, SESS_NAME_LEN}, {SI_OWNER, SESS_NAME_LEN}, {SI_FROM_NODE, SESS_NAME_LEN},
        {SI_FROM_OWNER, SESS_NAME_LEN}, {SI_SERVER_TYPE, SESS_SERVER_TYPE_LEN},
        {SI_SIGNON_NAME, SESS_SIGNON_NAME_LEN},
    };
    // A copy by value, taken before the overlong texts are written. The comparisons after the loop
    // would be worthless if they read the live block twice.
    sessPrivate before = *s->priv;
    for (const auto& t : inlineTexts) {
        // One character less than the field is the longest text that fits, since the last byte
        // holds the terminator. The 300-character text must come back cut to that same length.
        std::string fits(t.field - 1, 'a'), longer(300, 'b');
        ASSERT_EQ(s->sessSetString(s, t.item, fits.c_str()), 0);
        EXPECT_EQ(s->sessGetString(s, t.item), fits) << t.item;
        ASSERT_EQ(s->sessSetString(s, t.item, longer.c_str()), 0);
        EXPECT_EQ(s->sessGetString(s, t.item), std::string(t.field - 1, 'b')) << t.item;
    }
    // Cutting touched nothing outside the text fields.
    EXPECT_EQ(before.serverPort, s->priv->serverPort);
    EXPECT_EQ(before.sessionType, s->priv->sessionType);
    EXPECT_STREQ(before.password, s->priv->password);

    // The values are chosen to need the full width of their items: 512 kept in one byte would read
    // back as 0, and 123456 does not fit in 16 bits.
    s->sessSetUint8(s, SI_SERVER_CODEPAGE, 22);
    s->sessSetUint16(s, SI_MAX_TXN_OBJECTS, 512);
    s->sessSetUint32(s, SI_SIGNON_E_VALUE, 123456);
    s->sessSetBool(s, SI_MEDIA_MOUNT, bTrue);
    nfDate d{{0x07, 0xE8, 3, 5, 10, 20, 30}};
    s->sessSetDate(s, SI_SERVER_DATE, &d);
    int token = 0;
    s->sessSetVoid(s, SI_PROGRAM_POINTER, &token);
    EXPECT_EQ(s->sessGetUint8(s, SI_SERVER_CODEPAGE), 22);
    EXPECT_EQ(s->sessGetUint16(s, SI_MAX_TXN_OBJECTS), 512);
    EXPECT_EQ(s->sessGetUint32(s, SI_SIGNON_E_VALUE), 123456u);
    EXPECT_TRUE(s->sessGetBool(s, SI_MEDIA_MOUNT));
    EXPECT_EQ(memcmp(s->sessGetDate(s, SI_SERVER_DATE).b, d.b, 7), 0);
    EXPECT_EQ(s->sessGetVoid(s, SI_PROGRAM_POINTER), &token);

    s->sessFillSCBstartUp(s, "10.0.0.1", 1600, "NODE1", 1, bTrue, "AMENG");
    EXPECT_STREQ(s->sessGetString(s, SI_SERVER_ADDR), "10.0.0.1");
    EXPECT_EQ(s->sessGetServerPort(s), 1600u);
    EXPECT_EQ(s->sessGetUint16(s, SI_COMM_METHOD), 1);
    EXPECT_TRUE(s->sessGetBool(s, SI_LARGE_BUFFERS));
    // This overwrites the 512 stored in SI_MAX_TXN_OBJECTS above. Reading back 15 and 64 shows
    // that the sixth and eighth values reach their own items.
    s->sessFillSCBsignon(s, 1, 2, 11, 13, 14, 15, 1, 64);
    EXPECT_EQ(s->sessGetUint8(s, SI_REGISTRATION), 1);
    EXPECT_EQ(s->sessGetUint8(s, SI_SERVER_15), 15);
    EXPECT_EQ(s->sessGetUint16(s, SI_MAX_TXN_OBJECTS), 64);
    s->sessFillSCBadmin(s, '*', '?', 1);
    EXPECT_EQ(s->sessGetChar(s, SI_MATCH_ALL), '*');
    EXPECT_EQ(s->sessGetUint8(s, SI_ADMIN_BYTE), 1);
    uint16_t v, r, l, sub;
    s->sessSetServerLevel(s, 3, 1, 2, 1);
    s->sessGetServerLevel(s, &v, &r, &l, &sub);
    EXPECT_EQ((std::array<uint16_t, 4>{v, r, l, sub}), (std::array<uint16_t, 4>{3, 1, 2, 1}));
    uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8}, back[8] = {};
    s->sessSetSessKey(s, key);
    s->sessGetSessKey(s, back);
    EXPECT_EQ(memcmp(key, back, 8), 0);
}

TEST_F(Session, UnknownItemsStopTheProgram)
{
    // EXPECT_DEATH runs the call in a child process, so the session here survives for the next
    // line and for TearDown. An unknown byte item ends the program, unlike the date and pointer
    // getters, which answer 99 with a zero date and null.
    EXPECT_DEATH(s->sessGetUint8(s, 99), "Consistency check failed");
    EXPECT_DEATH(s->sessSetString(s, SI_STATE, "x"), "Consistency check failed");
    // Called as a plain function, because a null session has no function pointer to go through.
    EXPECT_DEATH(sessGetBool(nullptr, SI_NO_TIMING), "sessP != NULL");
}

TEST_F(Session, EventVectorAndServerFunctionMap)
{
    uint8_t vec[SESS_EVENT_VECTOR_LEN] = {};
    // An event's bit is its number less 14000, counted from the high end of each byte. 14015 gives
    // 15, so byte 1 and mask 0x01; 14999 gives 999, so byte 124 and mask 0x01. 13999 and 15000
    // fall just outside and must read as off.
    vec[0] = 0x80;                     // event 14000
    vec[1] = 0x01;                     // event 14015
    vec[SESS_EVENT_VECTOR_LEN - 1] = 0x01;   // event 14999
    s->sessSetEventVector(s, vec, SESS_EVENT_VECTOR_LEN);
    EXPECT_TRUE(s->sessTestEventVector(s, 14000));
    EXPECT_FALSE(s->sessTestEventVector(s, 14001));
    EXPECT_TRUE(s->sessTestEventVector(s, 14015));
    EXPECT_TRUE(s->sessTestEventVector(s, 14999));
    EXPECT_FALSE(s->sessTestEventVector(s, 13999));
    EXPECT_FALSE(s->sessTestEventVector(s, 15000));
    // A vector of another length leaves every event off.
    uint8_t all[SESS_EVENT_VECTOR_LEN];
    memset(all, 0xFF, sizeof all);
    // One byte short of the 125 a full vector has. The vector is dropped as a whole: even the
    // events its 124 bytes would cover stay off, and so do those set by the earlier vector.
    s->sessSetEventVector(s, all, 124);
    for (int e = 14000; e < 15000; ++e) ASSERT_FALSE(s->sessTestEventVector(s, uint16_t(e))) << e;

    // The same high-bit-first order: 0x16 has the bits for 3, 5 and 6, and 0x48 in the second byte
    // has those for 8 + 1 and 8 + 4. Function 128 lies past the map and reads as not set.
    uint8_t map[SESS_FUNC_MAP_LEN] = {0x16, 0x48};   // functions 3 5 6 9 12
    s->sessCopyFuncMap(s, map);
    for (int f = 0; f < 128; ++f) {
        bool set = f == 3 || f == 5 || f == 6 || f == 9 || f == 12;
        EXPECT_EQ(bool(s->sessTestFuncMap(s, f)), set) << f;
    }
    EXPECT_FALSE(s->sessTestFuncMap(s, 128));
}

TEST_F(Session, PasswordIsKeptInUpperCaseAndWiped)
{
    s->sessSetPassword(s, "secret-pw1");
    EXPECT_STREQ(s->sessGetPasswordAddr(s), "SECRET-PW1");
    std::string longer(100, 'x');
    s->sessSetPassword(s, longer.c_str());
    EXPECT_EQ(std::string(s->sessGetPasswordAddr(s)), std::string(64, 'X'));
    // Set first, so that the final check shows sessClearPassword resetting the flag and not merely
    // a flag that was never on.
    s->sessSetBool(s, SI_PASSWORD_KNOWN, bTrue);
    s->sessClearPassword(s);
    // Every byte of the field is looked at, not just the text up to its terminator, because a wipe
    // of only the first byte would also read as an empty string.
    for (int i = 0; i < SESS_PASSWORD_LEN; ++i) ASSERT_EQ(s->sessGetPasswordAddr(s)[i], 0);
    EXPECT_FALSE(s->sessGetBool(s, SI_PASSWORD_KNOWN));
}

TEST_F(Session, PoolTextsAndTheSettingsBlockFollowThePoolBase)
{
    // The agent maps the pool elsewhere: what is kept as distances is found
    // again from the new base.
    CommObject* comm = s->sessGetCommt(s);
    CommInfo* info = commGetCommInfo(comm);
    // The comma makes sure the name is stored before its address is taken; storing it may place
    // the text anew.
    const char* node = (s->sessSetString(s, SI_NODE_NAME, "ALPHA"), s->sessGetString(s, SI_NODE_NAME));
    uint8_t* base = s->poolBase;
    // Only the base moves. s->priv is a direct pointer and stays readable, while the results under
    // the shifted base are compared as addresses and never read through.
    s->poolBase = base + 4096;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(commGetCommInfo(comm)), reinterpret_cast<uint8_t*>(info) + 4096);
    EXPECT_EQ(sessFromOffset(s, s->priv->nodeName), node + 4096);
    s->poolBase = base;
    EXPECT_EQ(commGetCommInfo(comm), info);
    // Distance 0 stands for null in both directions, so no text can be kept at the very start of
    // the pool.
    EXPECT_EQ(sessToOffset(s, nullptr), 0);
    EXPECT_EQ(sessFromOffset(s, 0), nullptr);
}

TEST_F(Session, StateTableOverEveryEventAndState)
{
    constexpr uint8_t X = sTRANSERR;
    // Rows are events from SE_INIT to SE_TERMINATE, columns are states from sUninit to sTRANSERR,
    // and X marks a refusal. The row {X, sInit, sOpened, sSignedOn, X} is an event that keeps the
    // state it finds. The last column shows that SE_INIT alone leads out of sTRANSERR. Both
    // enumerations are used as indexes, so a new event or state needs its row or column here.
    const uint8_t expected[6][5] = {
        {sInit, X, X, X, sInit},
        {X, sOpened, X, X, X},
        {X, X, sSignedOn, X, X},
        {X, sInit, sOpened, sSignedOn, X},
        {sUninit, sInit, sInit, sInit, X},
        {sUninit, sUninit, X, X, X},
    };
    LogCapture log;
    for (int event = SE_INIT; event <= SE_TERMINATE; ++event)
        for (uint8_t state = sUninit; state <= sTRANSERR; ++state) {
            // The state is written directly because a refused check leaves sTRANSERR behind, which
            // would spoil the next case. The value 0xEE is no state, so an accepted check that
            // failed to fill next would show.
            s->priv->state = state;
            uint8_t next = 0xEE;
            int rc = sessCheckState(s, event, &next, 20027, "test");
            if (expected[event][state] == X) {
                EXPECT_EQ(rc, RC_INVALID_VERB) << event << "/" << int(state);
                EXPECT_EQ(s->priv->state, sTRANSERR);
            } else {
                EXPECT_EQ(rc, 0) << event << "/" << int(state);
                EXPECT_EQ(next, expected[event][state]) << event << "/" << int(state);
                EXPECT_EQ(s->priv->state, state);   // the check alone changes nothing
            }
        }
    // The last case ends in sTRANSERR; the session is put back to the state it was created in
    // before it is deleted.
    s->priv->state = sUninit;
}

TEST_F(Session, SendingInUninitIsAStateErrorOnceThenSilent)
{
    uint8_t* buf = s->sessGetBufferP(s);
    verbSetHeader(buf, VB_Ping, 4);
    {
        LogCapture log;
        // The first refusal does two things, each logged once: it reports the send and moves the
        // session to sTRANSERR. The calls in the next block find it there already and are refused
        // without a word.
        EXPECT_EQ(s->sessSendVerb(s, buf), RC_INVALID_VERB);
        EXPECT_TRUE(s->sessIsTransErr(s));
        EXPECT_EQ(log.message(20027, "A verb cannot be sent in session state"), 1u);
        EXPECT_EQ(log.message(20051, "becomes sTRANSERR"), 1u);
    }
    {
        LogCapture log;
        EXPECT_EQ(s->sessSendVerb(s, buf), RC_INVALID_VERB);
        EXPECT_EQ(s->sessRecvVerb(s, buf), RC_INVALID_VERB);
        EXPECT_EQ(s->sessClose(s), RC_INVALID_VERB);
        EXPECT_TRUE(s->sessIsTransErr(s));
        EXPECT_EQ(log.text(), "");
    }
    s->sessFillSCBstartUp(s, "127.0.0.1", 1500, "NODE", 1, bFalse, "");
    // sessInit is the way back from the error state; sessTerminate would be refused there, and is
    // accepted only after it.
    EXPECT_EQ(s->sessInit(s), 0);
    EXPECT_TRUE(s->sessIsInit(s));
    EXPECT_EQ(s->sessTerminate(s), 0);
    EXPECT_TRUE(s->sessIsUninit(s));
}

TEST_F(Session, AMethodOtherThanTcpIpCannotInitialise)
{
    s->sessFillSCBstartUp(s, "", 0, "NODE", COMM_NETBIOS, bFalse, "");
    LogCapture log;
    EXPECT_EQ(s->sessInit(s), RC_COMM_METHOD_UNSUPPORTED);
    EXPECT_EQ(s->sessGetUint8(s, SI_ERROR_FLAG), 1);
    // A communication method that cannot be loaded is not a state error: the session stays in
    // sUninit instead of going to sTRANSERR.
    EXPECT_TRUE(s->sessIsUninit(s));
    EXPECT_EQ(log.count("sessInit(): commLoad returned 156."), 1u);
}

TEST_F(Session, EventsAreQueuedAndSentInOrder)
{
    std::string got;
    {
        // The peer reads exactly 14 bytes: the 6-byte event, the 4-byte event and the 4-byte
        // SignOff. Its callback fills got by reference, so got is declared outside the block and
        // compared only after the peer is destroyed.
        TinyPeer peer([&](int fd) { got = readAll(fd, 4 + 6 + 4); });
        opts->tcpPortNum = peer.port();
        s->sessFillSCBstartUp(s, "127.0.0.1", uint32_t(peer.port()), "NODE", 1, bFalse, "");
        ASSERT_EQ(s->sessInit(s), 0);
        uint8_t ev1[6], ev2[4];
        verbSetHeader(ev1, VB_EventLog, 6);
        ev1[4] = 'a';
        ev1[5] = 'b';
        verbSetHeader(ev2, VB_EventLog, 4);
        // Events can be queued before the session is open; nothing goes out until sessFlushEvent
        // after sessOpen.
        EXPECT_EQ(s->sessCacheEvent(s, ev1), 0);
        EXPECT_EQ(s->sessCacheEvent(s, ev2), 0);
        ev1[4] = 'z';   // the queue holds copies
        ASSERT_EQ(s->sessOpen(s), 0);
        EXPECT_EQ(s->sessFlushEvent(s), 0);
        // Had this call sent an event again, its bytes would take the place of SignOff in the 14
        // the peer reads.
        EXPECT_EQ(s->sessFlushEvent(s), 0);   // empty now: nothing more is sent
        EXPECT_EQ(s->sessClose(s), 0);
    }
    // The lengths are given because the texts contain zero bytes. "ab" is a separate literal since
    // both letters are hex digits and would otherwise be read as part of the \xA5 escape.
    const std::string want = std::string("\x00\x06\xE0\xA5" "ab", 6) + std::string("\x00\x04\xE0\xA5", 4) +
                             std::string("\x00\x04\x14\xA5", 4);   // and SignOff
    EXPECT_EQ(got, want);
}

TEST(SessionShared, APoolMappedAtAnotherAddressFindsTheSameData)
{
    // Without the right to read the password file, a session with stored
    // passwords keeps its data in shared memory for the agent.
    auto opts = sessionOptions();
    opts->passwordAccess = 1;
    strcpy(opts->zq_pw, "/nonexistent-pw");
    Sess_o* s = new_SessionObject(opts.get());
    ASSERT_NE(s, nullptr);
    int id = mpGetShmPoolID(s->priv->pool);
    ASSERT_NE(id, -1);
    EXPECT_EQ(s->priv->shmId, id);
    s->sessSetString(s, SI_NODE_NAME, "SHAREDNODE");

    // A second attachment plays the agent's mapping.
    void* other = shmat(id, nullptr, 0);
    ASSERT_NE(other, reinterpret_cast<void*>(-1));
    ASSERT_NE(other, static_cast<void*>(s->poolBase));
    // The copy takes the function pointers along; only the two direct addresses, poolBase and
    // priv, are moved to the second mapping. The copy owns nothing and is never deleted, as both
    // sessions share one pool.
    Sess_o agent = *s;
    agent.poolBase = static_cast<uint8_t*>(other);
    agent.priv = reinterpret_cast<sessPrivate*>(static_cast<uint8_t*>(other) +
                                                (reinterpret_cast<uint8_t*>(s->priv) - s->poolBase));
    EXPECT_STREQ(agent.sessGetString(&agent, SI_NODE_NAME), "SHAREDNODE");
    CommObject* mine = s->sessGetCommt(s);
    CommObject* theirs = agent.sessGetCommt(&agent);
    EXPECT_NE(mine, theirs);
    commSetSessPtr(theirs, &agent);   // what the agent does with the object it finds
    commGetCommInfo(theirs)->tcp.serverPort = 4711;
    // There is one communication object, seen at two addresses, and the session pointer in it
    // decides which base its settings are found from. It has to point back to s before the
    // settings are read through mine.
    commSetSessPtr(theirs, s);
    EXPECT_EQ(commGetCommInfo(mine)->tcp.serverPort, 4711);
    char* path = nullptr;
    pswdFGetPswdFileName(&agent, &path);
    EXPECT_STREQ(path, "/nonexistent-pw/");
    // Detached before the session is deleted, because a removed segment lasts until its last
    // attachment is gone, and the IPC_STAT below would then still find it.
    shmdt(other);

    delete_SessionObject(s);
    struct shmid_ds st;
    EXPECT_EQ(shmctl(id, IPC_STAT, &st), -1);   // the segment went with the pool
}
