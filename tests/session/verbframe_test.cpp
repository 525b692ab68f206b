// Verb framing: headers and vchar fields, and the session's send, receive
// and flush against a peer run by the test (feedback, timing, the extended
// header read in three pieces, lengths that do not fit) and against the
// loopback test server (Ping under the state machine, SignOff on close, a
// refused port, malformed verbs from the server).
#include "session/commobj.h"
#include "session/session.h"
#include "session/sessprivate.h"
#include "session/tcpip.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "runtime/bigendian.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "tests/support/sessiontest.h"
#include "tests/support/faulttable.h"
#include "tests/support/loopserver.h"
#include "tests/support/testsupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The pieces the session asks of its connection (the method may have more
// of the bytes at hand already: it reads ahead what the socket holds).
std::vector<size_t> recvSizes;
int (*realRead)(CommObject*, void*, uint32_t) = nullptr;
int recordingRead(CommObject* c, void* b, uint32_t n)
{
    recvSizes.push_back(n);
    return realRead(c, b, n);
}
void recordReads(Sess_o* s)
{
    CommObject* c = s->sessGetCommt(s);
    if (c->commFunc.commRead == recordingRead) return;   // a session opened again
    realRead = c->commFunc.commRead;
    c->commFunc.commRead = recordingRead;
}

std::vector<int> feedbacks;
void feedback(sessFeedbackState_t state, void*) { feedbacks.push_back(state); }

struct Framing : ::testing::Test {
    std::unique_ptr<clientOptions> opts = sessionOptions();
    Sess_o* s = nullptr;
    void SetUp() override
    {
        recvSizes.clear();
        feedbacks.clear();
        s = new_SessionObject(opts.get());
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override
    {
        psSetSocketFuncsHook(nullptr);
        delete_SessionObject(s);
    }
    // Initialises and opens the session to 127.0.0.1:port.
    void open(int port)
    {
        opts->tcpPortNum = port;
        s->sessFillSCBstartUp(s, "127.0.0.1", uint32_t(port), "NODE", 1, bFalse, "AMENG");
        if (s->sessIsUninit(s)) {
            ASSERT_EQ(s->sessInit(s), 0);
        }
        ASSERT_EQ(s->sessOpen(s), 0);
        ASSERT_TRUE(s->sessIsSignedOn(s));
    }
    int pingRoundTrip()
    {
        uint8_t* buf = s->sessGetBufferP(s);
        verbSetHeader(buf, VB_Ping, VERB_HDR_LEN);
        int rc = s->sessSendVerb(s, buf);
        if (rc == 0) rc = s->sessFlushVerb(s);
        if (rc == 0) rc = s->sessRecvVerb(s, buf);
        return rc;
    }
};

std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b) s += char(c);
    return s;
}

} // namespace

TEST(VerbHeader, ShortAndExtendedForms)
{
    uint8_t v[16] = {};
    verbSetHeader(v, VB_Ping, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v), 4), bytes({0x00, 0x04, 24, 0xA5}));
    EXPECT_EQ(verbGetCode(v), 24u);
    EXPECT_EQ(verbGetLength(v), 4u);
    EXPECT_EQ(verbHeaderLength(v), VERB_HDR_LEN);
    verbSetHeader(v, VB_ExtendedData, 70000);
    EXPECT_EQ(v[2], 8);
    EXPECT_EQ(v[3], 0xA5);
    EXPECT_EQ(GetFour(v + 4), 256u);
    EXPECT_EQ(GetFour(v + 8), 70000u);
    EXPECT_EQ(verbGetCode(v), 256u);
    EXPECT_EQ(verbGetLength(v), 70000u);
    EXPECT_EQ(verbHeaderLength(v), VERB_EXT_HDR_LEN);
    EXPECT_STREQ(SessVerbType(256), "ExtendedData");
    for (uint32_t code : {0u, 2u, 8u, 257u, 1000u}) EXPECT_STREQ(SessVerbType(code), "(Unknown)") << code;
    EXPECT_STREQ(SessVerbType(3), "AuthDel");
    EXPECT_STREQ(SessVerbType(98), "VB_RestoreQry");
    EXPECT_STREQ(SessVerbType(241), "AdmCmdResp");
}

TEST(VerbHeader, VcharFieldsAreCheckedAgainstTheVerb)
{
    // Fixed part of 12 bytes: header, two descriptors; data area behind.
    uint8_t v[64] = {};
    uint16_t end = 0;
    verbPutVchar(v, 12, 4, &end, "node", 4);
    verbPutVchar(v, 12, 8, &end, "owner", 5);
    verbSetHeader(v, VB_SignOn, 12 + end);
    const uint8_t* data;
    uint16_t len;
    ASSERT_EQ(verbGetVchar(v, 21, 12, 8, &data, &len), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), len), "owner");
    ASSERT_EQ(verbGetVchar(v, 21, 12, 4, &data, &len), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), len), "node");
    EXPECT_EQ(verbGetVchar(v, 20, 12, 8, &data, &len), RC_INVALID_VERB);    // past the verb
    SetTwo(v + 8, 0xFFF0);
    EXPECT_EQ(verbGetVchar(v, 21, 12, 8, &data, &len), RC_INVALID_VERB);    // offset outside
    EXPECT_EQ(verbGetVchar(v, 21, 12, 10, &data, &len), RC_INVALID_VERB);   // descriptor outside the fixed part
    EXPECT_EQ(verbGetVchar(v, 8, 12, 4, &data, &len), RC_INVALID_VERB);     // verb shorter than its fixed part
}

TEST_F(Framing, FeedbackAndTimingAroundEachVerb)
{
    TinyPeer peer([](int fd) {
        readAll(fd, 4);
        sendAll(fd, bytes({0x00, 0x04, 24, 0xA5}));
        readAll(fd, 4);   // SignOff
    });
    open(peer.port());
    s->sessSetFeedBackRtn(s, feedback, nullptr);
    uint32_t before = s->sessGetUint32(s, SI_EXCHANGE);
    ASSERT_EQ(pingRoundTrip(), 0);
    EXPECT_EQ(feedbacks, (std::vector<int>{1, 0, 1, 0, 2, 0}));   // send, flush, receive
    EXPECT_GE(s->sessGetUint32(s, SI_EXCHANGE), before);
    EXPECT_FALSE(s->sessGetBool(s, SI_EXCHANGE));

    // With the timing switch the start time is left alone.
    s->sessSetBool(s, SI_NO_TIMING, bTrue);
    s->sessSetUint32(s, SI_EXCHANGE, 12345);
    uint8_t* buf = s->sessGetBufferP(s);
    verbSetHeader(buf, VB_Ping, 4);
    ASSERT_EQ(s->sessSendVerb(s, buf), 0);
    EXPECT_EQ(s->sessGetUint32(s, SI_EXCHANGE), 12345u);
    EXPECT_EQ(s->sessClose(s), 0);
}

TEST_F(Framing, ExtendedVerbIsReadInThreePieces)
{
    std::string verb(12 + 5000, 'd');
    verb.replace(0, 12, bytes({0x00, 0x00, 8, 0xA5, 0, 0, 1, 0, 0, 0, 0x13, 0x94}));   // 256, 5012 bytes
    TinyPeer peer([&](int fd) {
        readAll(fd, 4);
        sendAll(fd, verb);
        readAll(fd, 4);
    });
    open(peer.port());
    recordReads(s);
    uint8_t* buf = s->sessGetBufferP(s);
    verbSetHeader(buf, VB_Ping, 4);
    ASSERT_EQ(s->sessSendVerb(s, buf), 0);
    ASSERT_EQ(s->sessRecvVerb(s, buf), 0);
    EXPECT_EQ(recvSizes, (std::vector<size_t>{4, 8, 5000}));
    EXPECT_EQ(verbGetCode(buf), 256u);
    EXPECT_EQ(verbGetLength(buf), 5012u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), verb.size()), verb);
    EXPECT_EQ(s->sessClose(s), 0);
}

TEST_F(Framing, ReceivedLengthsThatDoNotFitAreRefusedBeforeTheBody)
{
    struct Case {
        const char* what;
        std::string header;
    } cases[] = {
        {"length below the header", bytes({0x00, 0x02, 24, 0xA5})},
        {"length over the buffer", bytes({0xFF, 0xFF, 24, 0xA5})},
        {"extended length below its header", bytes({0x00, 0x00, 8, 0xA5, 0, 0, 1, 0, 0, 0, 0, 8})},
        {"extended length over the buffer", bytes({0x00, 0x00, 8, 0xA5, 0, 0, 1, 0, 0, 0x20, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string signOff;
        {
            TinyPeer peer([&](int fd) {
                readAll(fd, 4);
                sendAll(fd, c.header);   // and no body: a read of one would hang
                signOff = readAll(fd, 4);
            });
            recvSizes.clear();
            open(peer.port());
            recordReads(s);
            s->sessSetFeedBackRtn(s, feedback, nullptr);
            feedbacks.clear();
            uint8_t* buf = s->sessGetBufferP(s);
            verbSetHeader(buf, VB_Ping, 4);
            ASSERT_EQ(s->sessSendVerb(s, buf), 0);
            LogCapture log;
            EXPECT_EQ(s->sessRecvVerb(s, buf), RC_INVALID_VERB);
            EXPECT_EQ(log.count("Invalid verb length"), 1u);
            EXPECT_EQ(recvSizes.size(), c.header.size() == 4 ? 1u : 2u);   // header only
            EXPECT_TRUE(s->sessIsInit(s));                                 // closed
            EXPECT_EQ(s->sessGetUint8(s, SI_ERROR_FLAG), 1);
            EXPECT_EQ(feedbacks, (std::vector<int>{1, 0, 2, 0}));
            psSetSocketFuncsHook(nullptr);
        }
        EXPECT_EQ(signOff, "");   // an error closes without SignOff
    }
}

TEST_F(Framing, ClosingWithTheErrorFlagSendsNoSignOff)
{
    std::string got = "x";
    {
        TinyPeer peer([&](int fd) { got = readAll(fd, 4); });
        open(peer.port());
        s->sessSetUint8(s, SI_ERROR_FLAG, 1);
        EXPECT_EQ(s->sessClose(s), 0);
        EXPECT_TRUE(s->sessIsInit(s));
    }
    EXPECT_EQ(got, "");
}

TEST_F(Framing, AVerbWithoutAHeaderLengthIsNotSent)
{
    std::string got = "x";
    {
        TinyPeer peer([&](int fd) { got = readAll(fd, 4); });
        open(peer.port());
        uint8_t bad[4] = {0x00, 0x02, 24, 0xA5};
        LogCapture log;
        EXPECT_EQ(s->sessSendVerb(s, bad), RC_INVALID_VERB);
        EXPECT_TRUE(s->sessIsSignedOn(s));
        EXPECT_EQ(s->sessClose(s), 0);
    }
    EXPECT_EQ(got, bytes({0x00, 0x04, 20, 0xA5}));   // only the SignOff
}

namespace {

// A verb as the server sends it: the header, then bodyLen bytes of a
// pattern of fill.
std::string dataVerb(uint32_t code, size_t bodyLen, char fill)
{
    uint8_t h[VERB_EXT_HDR_LEN];
    verbSetHeader(h, code, uint32_t((code > 0xFF ? VERB_EXT_HDR_LEN : VERB_HDR_LEN) + bodyLen));
    std::string v(reinterpret_cast<char*>(h), verbHeaderLength(h));
    for (size_t i = 0; i < bodyLen; ++i) v += char(fill + i % 7);
    return v;
}

}   // namespace

// A data verb's first bytes go to the file at the offset given, the rest
// of its body to the verb buffer at its place; other verbs come whole, and
// the stream stays in step: the first verb is read with what follows it,
// so a body may lie partly in memory already.
TEST_F(Framing, ADataVerbsBodyGoesToTheFileAndTheStreamStaysInStep)
{
    struct Case {
        const char* what;
        uint32_t code;
        size_t   bodyLen;
        uint32_t most;       // of the body to the file
        uint64_t offset;
        uint32_t written;    // expected in the file
    } cases[] = {
        {"a small verb read whole, with what follows", VB_EndTxn, 2, 0, 0, 0},
        {"a Data verb partly read ahead", VB_Data, 32764, 100000, 0, 32764},
        {"a Data verb whose block ends inside it", VB_Data, 30000, 1000, 32764, 1000},
        {"an ExtendedData verb", VB_ExtendedData, 30000, 30000, 33764, 30000},
        {"a verb that is no data", VB_EndTxn, 2, 100, 0, 0},
        {"a Data verb none of which is file data", VB_Data, 17, 0, 0, 0},
        {"a last Data verb at a far offset", VB_Data, 20000, 20000, 5000000, 20000},
    };
    std::string stream;
    for (const Case& c : cases) stream += dataVerb(c.code, c.bodyLen, char('a' + (&c - cases)));
    TinyPeer peer([&](int fd) {
        sendAll(fd, stream);
        readAll(fd, 4);   // SignOff
    });
    open(peer.port());
    TempDir dir;
    int fd = ::open(dir.file("f").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    std::string file;   // what the file must hold
    uint8_t* buf = s->sessGetBufferP(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expect = dataVerb(c.code, c.bodyLen, char('a' + (&c - cases)));
        memset(buf, 0x5A, VERB_EXT_HDR_LEN + c.bodyLen);
        uint32_t written = 12345;
        int err = 12345;
        int rc = &c == cases ? s->sessRecvVerb(s, buf) : sessRecvVerbToFile(s, buf, fd, c.offset, c.most, &written, &err);
        ASSERT_EQ(rc, 0);
        if (&c == cases) continue;
        const uint32_t header = verbHeaderLength(buf);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), header), expect.substr(0, header));
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + header + written, c.bodyLen - written),
                  expect.substr(header + written));
        if (file.size() < c.offset + written) file.resize(c.offset + written, '\0');
        file.replace(c.offset, written, expect.substr(header, written));
    }
    close(fd);
    EXPECT_TRUE(zqtReadFile(dir.file("f")) == file);
    EXPECT_EQ(s->sessClose(s), 0);
}

// A refused write to the file (full disk, an error, a short write) and a
// file that takes no moves: the bytes from the refusal on are in the verb
// buffer, the errno says why (-1: no moves), and the next verb is read in
// step.
TEST_F(Framing, AFileThatRefusesTheBodyGetsWhatWentAndTheRestIsInTheBuffer)
{
    struct Case {
        const char* what;
        std::vector<ZqtFault> rules;   // on the file
        bool     append;               // opened to append: no moves into it
        uint32_t written;
        int      err;
    } cases[] = {
        {"a full disk at the first move", {{ZqtCall::Write, "/f", 1, ENOSPC, 0}}, false, 0, ENOSPC},
        {"an error at the second move", {{ZqtCall::Write, "/f", 2, EIO, 0}, {ZqtCall::Recv, "", 1, 0, 0, 5000}},
         false, 5000, EIO},
        {"short moves", {{ZqtCall::Write, "/f", 1, 0, 0, 777}}, false, 30000, 0},
        {"a file that takes no moves", {}, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A session of its own: nothing of the verb is read ahead.
        const std::string expect = dataVerb(VB_Data, 30000, char('a' + (&c - cases)));
        TinyPeer peer([&](int fd) {
            sendAll(fd, expect + dataVerb(VB_EndTxn, 2, 'x'));
            readAll(fd, 4);   // SignOff
        });
        open(peer.port());
        uint8_t* buf = s->sessGetBufferP(s);
        TempDir dir;
        int fd = ::open(dir.file("f").c_str(), O_WRONLY | O_CREAT | (c.append ? O_APPEND : 0), 0600);
        ASSERT_GE(fd, 0);
        std::vector<ZqtFault> rules = c.rules;
        for (ZqtFault& r : rules)
            if (!r.file.empty()) r.file = dir.path() + r.file;
        memset(buf, 0x5A, 30004);
        uint32_t written = 12345;
        int err = 12345;
        {
            ZqtFaultTable t(rules);
            ASSERT_EQ(sessRecvVerbToFile(s, buf, fd, 0, 30000, &written, &err), 0);
        }
        close(fd);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(err, c.err);
        EXPECT_TRUE(zqtReadFile(dir.file("f")) == expect.substr(4, written));
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(buf) + 4 + written, 30000 - written) == expect.substr(4 + written));
        ASSERT_EQ(s->sessRecvVerb(s, buf), 0);
        EXPECT_EQ(verbGetCode(buf), uint32_t(VB_EndTxn));
        EXPECT_EQ(s->sessClose(s), 0);
    }
}

// Against the loopback test server.

namespace {
const char* kServerConfig =
    "[server]\n"
    "name = LOOPBACK\n"
    "[node ALPHA]\n"
    "password = SECRET1\n";

std::string faultConfig(const std::string& key, const std::string& value)
{
    return std::string(kServerConfig) + "[faults]\n" + key + " = " + value + "\n";
}
} // namespace

TEST_F(Framing, SessionPingsTheServerAndSignsOffOnClose)
{
    LoopbackServer server;
    ASSERT_TRUE(server.start(kServerConfig)) << server.error();
    open(server.port());
    ASSERT_EQ(pingRoundTrip(), 0);
    EXPECT_EQ(verbGetCode(s->sessGetBufferP(s)), uint32_t(VB_Ping));
    EXPECT_TRUE(s->sessIsSignedOn(s));
    char addr[COMM_VALUE_LEN];
    s->sessGetCommAddrString(s, addr);
    EXPECT_STREQ(addr, "127.0.0.1");
    EXPECT_EQ(s->sessClose(s), 0);
    EXPECT_TRUE(s->sessIsInit(s));
    EXPECT_TRUE(server.waitJournal("IN 20 SignOff 4 000414a5")) << server.journal();
    EXPECT_NE(server.journal().find("IN 24 Ping 4 000418a5"), std::string::npos);
    EXPECT_NE(server.journal().find("OUT 24 Ping 4 000418a5"), std::string::npos);

    // Open again on the same session: a fresh connection.
    ASSERT_EQ(s->sessOpen(s), 0);
    ASSERT_EQ(pingRoundTrip(), 0);
    EXPECT_EQ(s->sessClose(s), 0);
    EXPECT_EQ(s->sessTerminate(s), 0);
    EXPECT_TRUE(s->sessIsUninit(s));
    server.stop();
}

TEST_F(Framing, RefusedPortGivesTheRetriesAndTcpIpFailure)
{
    LoopbackServer server;
    ASSERT_TRUE(server.start(kServerConfig)) << server.error();
    int port = server.port();
    server.stop();   // nobody listens there now
    opts->tcpPortNum = port;
    s->sessFillSCBstartUp(s, "127.0.0.1", uint32_t(port), "NODE", 1, bFalse, "");
    ASSERT_EQ(s->sessInit(s), 0);
    Trace[TR_COMM] = 1;
    LogCapture log;
    EXPECT_EQ(s->sessOpen(s), RC_TCPIP_FAILURE);
    Trace[TR_COMM] = 0;
    EXPECT_EQ(log.count("Re-trying connect"), size_t(TCP_CONNECT_ATTEMPTS - 1));
    EXPECT_EQ(log.count("after 5 attempts"), 1u);
    EXPECT_EQ(log.message(20010, "The session to the server could not be opened"), 1u);
    EXPECT_TRUE(s->sessIsInit(s));
}

TEST_F(Framing, MalformedVerbsFromTheServerGiveInvalidVerbAndAClosedSession)
{
    struct Case {
        const char* fault;
        const char* logLine;
    } cases[] = {
        {"badmagic", "sessRecvVerb(): Invalid verb received."},
        {"shortlength", "Invalid verb length 2 received"},
        {"longlength", "Invalid verb length 65535 received"},
        {"extlength", "Invalid verb length 20971"},   // 2 MB and a little
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        LoopbackServer server;
        ASSERT_TRUE(server.start(faultConfig(c.fault, "Ping"))) << server.error();
        open(server.port());
        recvSizes.clear();
        recordReads(s);
        LogCapture log;
        EXPECT_EQ(pingRoundTrip(), RC_INVALID_VERB);
        psSetSocketFuncsHook(nullptr);
        // Refused on its header: nothing of the announced body was asked for.
        if (std::string(c.fault) == "extlength") {
            EXPECT_EQ(recvSizes, (std::vector<size_t>{4, 8}));
        } else {
            EXPECT_EQ(recvSizes, (std::vector<size_t>{4}));
        }
        EXPECT_EQ(log.count(c.logLine), 1u) << log.text();
        if (std::string(c.fault) == "badmagic") {
            EXPECT_EQ(log.count("sessRecvVerb(): length=0004, verb=18,magic=00"), 1u) << log.text();
        }
        EXPECT_TRUE(s->sessIsInit(s));
        EXPECT_EQ(s->sessGetUint8(s, SI_ERROR_FLAG), 1);
        EXPECT_TRUE(server.waitJournal(std::string("SWITCH ") + c.fault)) << server.journal();
        EXPECT_EQ(server.journal().find("IN 20 SignOff"), std::string::npos);
        server.stop();
    }
}
