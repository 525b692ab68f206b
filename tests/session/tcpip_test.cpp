// The TCP/IP method against a peer run by the test: buffered writes, exact
// reads, connect retries on a refused port, address look-ups, the zero-byte
// read recovery, SIGPIPE, the window fall-back, no delay of small sends,
// the listener and accept.
#include "runtime/options/optobject.h"
#include "session/commfunc.h"
#include "session/commobj.h"
#include "session/tcpip.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "tests/support/sessiontest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <chrono>
#include <netdb.h>
#include <netinet/tcp.h>
#include <csignal>
#include <cstring>
#include <random>
#include <vector>
#include <sys/wait.h>

namespace {

int connects = 0;
int lookups = 0;
int zeroReads = 0;
int acceptErrors = 0;

int (*realConnect)(int, const sockaddr*, socklen_t) = nullptr;
int countingConnect(int fd, const sockaddr* a, socklen_t l) { ++connects; return realConnect(fd, a, l); }
int (*realResolve)(const char*, uint8_t*) = nullptr;
int countingResolve(const char* n, uint8_t* a) { ++lookups; return realResolve(n, a); }
int unknownHost(const char*, uint8_t*) { ++lookups; return EAI_NONAME; }
ssize_t (*realRecv)(int, void*, size_t, int) = nullptr;
ssize_t oneZeroRecv(int fd, void* b, size_t n, int f)
{
    if (zeroReads++ == 0) return 0;
    return realRecv(fd, b, n, f);
}
int recvCalls = 0;
ssize_t countingRecv(int fd, void* b, size_t n, int f)
{
    ++recvCalls;
    return realRecv(fd, b, n, f);
}
ssize_t (*realRecvmsg)(int, msghdr*, int) = nullptr;
int recvmsgCalls = 0;
ssize_t countingRecvmsg(int fd, msghdr* m, int f)
{
    ++recvmsgCalls;
    return realRecvmsg(fd, m, f);
}
ssize_t (*realSend)(int, const void*, size_t, int) = nullptr;
std::vector<size_t> sends;
ssize_t recordingSend(int fd, const void* b, size_t n, int f)
{
    sends.push_back(n);
    return realSend(fd, b, n, f);
}
int failingAccept(int, sockaddr*, socklen_t*) { ++acceptErrors; errno = EMFILE; return -1; }

enum class Hook { None, Count, Unknown, ZeroOnce, AcceptFails, CountRecv, RecordSend };
Hook hookKind = Hook::None;

void hook(psSocketFuncs* t)
{
    realConnect = ::connect;
    if (!realResolve) realResolve = t->gethostbyname;
    realRecv = t->recv;
    realSend = t->send;
    realRecvmsg = t->recvmsg;
    switch (hookKind) {
    case Hook::None: break;
    case Hook::Count: t->connect = countingConnect; t->gethostbyname = countingResolve; break;
    case Hook::Unknown: t->gethostbyname = unknownHost; break;
    case Hook::ZeroOnce: t->recv = oneZeroRecv; break;
    case Hook::AcceptFails: t->accept = failingAccept; break;
    case Hook::CountRecv: t->recv = countingRecv; t->recvmsg = countingRecvmsg; break;
    case Hook::RecordSend: t->send = recordingSend; break;
    }
}

struct Tcp : ::testing::Test {
    MemPool pool = MEMPOOL_INVALID;
    CommObject* obj = nullptr;

    // Each test starts with the option object the program starts with (some
    // replace it with another program type's): without one, nothing reaches
    // the error log that the tests read.
    void SetUp() override
    {
        optNewProcessObject(ctCLBackup);
        commInitGlobalFuncTable();
        connects = lookups = zeroReads = acceptErrors = 0;
        hookKind = Hook::Count;
        psSetSocketFuncsHook(hook);
        pool = mpCreate(16);
        obj = make();
        TcpSetZeroReadWait(TCP_ZERO_READ_SECONDS);
    }
    void TearDown() override
    {
        psSetSocketFuncsHook(nullptr);
        optNewProcessObject(ctCLBackup);
        mpDestroy(pool);
    }
    CommObject* make()
    {
        CommObject* o = commNewCommMethod(pool, nullptr);
        EXPECT_EQ(commLoad(o, COMM_TCPIP), 0);
        return o;
    }
    void target(CommObject* o, const char* addr, int port, uint32_t buffSize = 4096)
    {
        TcpCommInfo& t = commGetCommInfo(o)->tcp;
        strcpy(t.serverAddr, addr);
        t.serverPort = port;
        t.buffSize = buffSize;
        t.windowSize = 32768;
    }
};

// What the buffer gathers goes out at the flush, not after the peer's
// delayed acknowledgement of the bytes before it.
bool noDelay(int fd)
{
    int on = 0;
    socklen_t len = sizeof on;
    return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on != 0;
}

std::string pattern(size_t n)
{
    std::string s(n, '\0');
    std::mt19937 g(1);
    for (auto& c : s) c = char(g());
    return s;
}

} // namespace

TEST_F(Tcp, LargeWriteArrivesInOrderThroughASmallBuffer)
{
    const std::string data = pattern(100 * 1024);
    std::string got;
    {
        TinyPeer peer([&](int fd) { got = readAll(fd, data.size()); });
        target(obj, "127.0.0.1", peer.port(), 4096);
        ASSERT_EQ(commOpen(obj), 0);
        EXPECT_EQ(lookups, 0);   // a dotted address needs no look-up
        EXPECT_EQ(obj->outSize, 4096u);
        EXPECT_TRUE(noDelay(obj->sk.fd));
        // Written in odd pieces so that copies straddle the buffer's end.
        for (size_t pos = 0; pos < data.size();) {
            size_t n = std::min<size_t>(3001, data.size() - pos);
            ASSERT_EQ(commWrite(obj, data.data() + pos, uint32_t(n)), 0);
            pos += n;
        }
        ASSERT_EQ(commFlush(obj), 0);
        EXPECT_EQ(commClose(obj), 0);
    }
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    EXPECT_EQ(obj->sk.fd, -1);
    EXPECT_EQ(obj->outBuf, nullptr);
}

// Writes at least as large as the buffer go out from the caller's memory
// in one send, after the small ones gathered before them; small ones are
// still gathered, and the peer gets every byte in order.
TEST_F(Tcp, LargeWritesGoOutWholeAfterWhatWasGathered)
{
    hookKind = Hook::RecordSend;
    const std::string data = pattern(300 * 1024);
    const size_t pieces[] = {10, 20, 4096, 70000, 5, 4096, 4090, 9000, 100, 65536, 3};
    std::string got;
    size_t total = 0;
    {
        TinyPeer peer([&](int fd) { got = readAll(fd, data.size()); });
        target(obj, "127.0.0.1", peer.port(), 4096);
        ASSERT_EQ(commOpen(obj), 0);
        sends.clear();
        for (size_t n : pieces) {
            ASSERT_EQ(commWrite(obj, data.data() + total, uint32_t(n)), 0);
            total += n;
        }
        ASSERT_EQ(commWrite(obj, data.data() + total, uint32_t(data.size() - total)), 0);
        ASSERT_EQ(commFlush(obj), 0);
        EXPECT_EQ(commClose(obj), 0);
    }
    EXPECT_TRUE(got == data);
    // 10+20 gathered; 4096 does not fit beside them: both out, then 4096
    // whole; 70000 whole; 5 gathered, 4096 out after it; 4090+9000: 4090
    // gathered, 9000 whole after it; 100 gathered, 65536 whole after it;
    // 3 gathered with nothing after it; the rest whole.
    const std::vector<size_t> expected = {30, 4096, 70000, 5, 4096, 4090, 9000, 100, 65536, 3,
                                          data.size() - total};
    EXPECT_EQ(sends, expected);
}

TEST_F(Tcp, ReadGetsExactlyTheBytesAskedForAcrossPieces)
{
    const std::string data = pattern(70000);
    TinyPeer peer([&](int fd) {
        for (size_t pos = 0; pos < data.size(); pos += 999) {
            sendAll(fd, data.substr(pos, 999));
            if (pos % 9990 == 0) usleep(2000);
        }
        readAll(fd, 1);
    });
    target(obj, "localhost", peer.port());
    ASSERT_EQ(commOpen(obj), 0);
    EXPECT_EQ(lookups, 1);
    obj->maxRecv = 5000;   // several receive calls per read
    std::string got(data.size(), '\0');
    ASSERT_EQ(commRead(obj, got.data(), 12), 0);
    ASSERT_EQ(commRead(obj, got.data() + 12, uint32_t(data.size() - 12)), 0);
    EXPECT_TRUE(got == data);
    commClose(obj);
}

// Small verbs, a header and a body each, come out of a few large receives
// in their order, also through the read-what-is-there operation; a read as
// large as the read-ahead still gets exactly its bytes.
TEST_F(Tcp, SmallReadsShareReceivesAndKeepTheOrder)
{
    hookKind = Hook::CountRecv;
    const int frames = 3000;
    std::string small;
    for (int i = 0; i < frames; ++i) small += pattern(4 + size_t(i % 40)).replace(0, 4, std::to_string(1000 + i));
    const std::string large = pattern(TCP_READ_AHEAD + 12345);
    TinyPeer peer([&](int fd) {
        sendAll(fd, small + large + "tail");
        readAll(fd, 1);
    });
    target(obj, "localhost", peer.port());
    ASSERT_EQ(commOpen(obj), 0);
    recvCalls = 0;
    std::string got;
    for (int i = 0; i < frames; ++i) {
        char head[4], body[64];
        ASSERT_EQ(commRead(obj, head, 4), 0);
        got.append(head, 4);
        uint32_t want = uint32_t(i % 40), have = 0;
        if (i % 3 == 0 && want) {
            int err = 0;
            int n = commReadAvailable(obj, body, want, &err);
            ASSERT_GT(n, 0);
            ASSERT_EQ(err, 0);
            have = uint32_t(n);
        }
        ASSERT_EQ(commRead(obj, body + have, want - have), 0);
        got.append(body, want);
    }
    EXPECT_TRUE(got == small);
    EXPECT_LT(recvCalls, frames / 10);
    std::string big(large.size(), '\0');
    ASSERT_EQ(commRead(obj, big.data(), uint32_t(big.size())), 0);
    EXPECT_TRUE(big == large);
    char tail[4];
    ASSERT_EQ(commRead(obj, tail, 4), 0);
    EXPECT_EQ(std::string(tail, 4), "tail");
    commClose(obj);
    EXPECT_EQ(obj->inBuf, nullptr);
}

// Data verbs: a header, then a body large enough to be read straight into
// place, with the next header read beside it. Every byte arrives in order,
// whether the bodies come whole or in pieces, and bodies shorter or longer
// than what is read beside them.
TEST_F(Tcp, LargeBodiesAreReadInPlaceWithTheNextHeaderBeside)
{
    hookKind = Hook::CountRecv;
    const size_t bodies[] = {TCP_DIRECT_READ, TCP_DIRECT_READ + 1, 32764, 65536, TCP_DIRECT_READ - 1, 100, 1048576};
    std::string stream;
    for (int round = 0; round < 3; ++round)
        for (size_t b : bodies) stream += pattern(4).replace(0, 4, std::to_string(1000 + b % 9000)) + pattern(b + round);
    TinyPeer peer([&](int fd) {
        // Once whole, then in pieces that end inside headers and bodies.
        sendAll(fd, stream.substr(0, stream.size() / 3));
        for (size_t pos = stream.size() / 3; pos < stream.size(); pos += 7001) {
            sendAll(fd, stream.substr(pos, 7001));
            if (pos % 5 == 0) usleep(500);
        }
        readAll(fd, 1);
    });
    target(obj, "localhost", peer.port());
    ASSERT_EQ(commOpen(obj), 0);
    recvmsgCalls = 0;
    std::string got;
    for (int round = 0; round < 3; ++round)
        for (size_t b : bodies) {
            std::string part(4 + b + round, '\0');
            ASSERT_EQ(commRead(obj, part.data(), 4), 0);
            ASSERT_EQ(commRead(obj, part.data() + 4, uint32_t(b + round)), 0);
            got += part;
        }
    EXPECT_TRUE(got == stream);
    EXPECT_GT(recvmsgCalls, 0);
    commClose(obj);
}

TEST_F(Tcp, RefusedPortIsTriedFiveTimesThenFails)
{
    // A port that was just free: nobody listens there.
    int port;
    {
        TinyPeer probe([](int) {});
        port = probe.port();
    }
    target(obj, "127.0.0.1", port);
    Trace[TR_COMM] = 1;
    LogCapture log;
    EXPECT_EQ(commOpen(obj), RC_TCPIP_FAILURE);
    Trace[TR_COMM] = 0;
    EXPECT_EQ(connects, TCP_CONNECT_ATTEMPTS);
    EXPECT_EQ(log.count("Re-trying connect"), size_t(TCP_CONNECT_ATTEMPTS - 1));
    EXPECT_EQ(log.count("ECONNREFUSED after 5 attempts"), 1u);
    EXPECT_EQ(log.message(20591, "the connection to the server could not be made"), 1u);
    EXPECT_EQ(obj->sk.fd, -1);          // nothing left open or allocated
    EXPECT_EQ(obj->outBuf, nullptr);
}

TEST_F(Tcp, UnknownHostGivesItsOwnCode)
{
    hookKind = Hook::Unknown;
    target(obj, "no-such-host.invalid", 1500);
    LogCapture log;
    EXPECT_EQ(commOpen(obj), RC_TCPIP_HOST_UNKNOWN);
    EXPECT_EQ(lookups, 1);   // a final answer is not retried
    EXPECT_EQ(log.count("GetHostnameOrNumber(): gethostbyname()"), 1u);
    EXPECT_EQ(obj->outBuf, nullptr);
}

TEST_F(Tcp, PeerThatClosesGivesFailureAfterTheRecoveryWait)
{
    TcpSetZeroReadWait(2);
    TinyPeer peer([](int) {});   // accepts and closes at once
    target(obj, "127.0.0.1", peer.port());
    ASSERT_EQ(commOpen(obj), 0);
    char buf[16];
    LogCapture log;
    time_t start = time(nullptr);
    EXPECT_EQ(commRead(obj, buf, sizeof buf), RC_TCPIP_FAILURE);
    EXPECT_GE(time(nullptr) - start, 1);
    EXPECT_EQ(log.message(20596, "the server sent nothing for"), 1u);
    commClose(obj);
}

TEST_F(Tcp, ZeroByteReadFollowedByDataIsRecovered)
{
    hookKind = Hook::ZeroOnce;
    TinyPeer peer([](int fd) {
        sendAll(fd, "ABCDEFGH");
        readAll(fd, 1);
    });
    target(obj, "127.0.0.1", peer.port());
    ASSERT_EQ(commOpen(obj), 0);
    char buf[8];
    EXPECT_EQ(commRead(obj, buf, 8), 0);
    EXPECT_EQ(std::string(buf, 8), "ABCDEFGH");
    EXPECT_EQ(zeroReads, 2);
    commClose(obj);
}

TEST_F(Tcp, SendingToAPeerThatWentAwayFailsWithoutSigpipe)
{
    signal(SIGPIPE, SIG_DFL);
    TinyPeer peer([](int fd) {
        readAll(fd, 1);                    // the client is open: now go away
        struct linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);   // close with a reset
    });
    target(obj, "127.0.0.1", peer.port(), 65536);
    ASSERT_EQ(commOpen(obj), 0);
    ASSERT_EQ(commWrite(obj, "g", 1), 0);
    ASSERT_EQ(commFlush(obj), 0);
    usleep(100000);
    std::string data(1 << 20, 'x');
    int rc = 0;
    LogCapture log;
    for (int i = 0; i < 20 && rc == 0; ++i) {
        rc = commWrite(obj, data.data(), uint32_t(data.size()));
        if (rc == 0) rc = commFlush(obj);
    }
    EXPECT_EQ(rc, RC_TCPIP_FAILURE);
    commClose(obj);
}

TEST_F(Tcp, WindowTheSystemCutsDownFallsBackToTheDefault)
{
    TinyPeer peer([](int fd) { readAll(fd, 1); });
    target(obj, "127.0.0.1", peer.port());
    commGetCommInfo(obj)->tcp.windowSize = 512 * 1024 * 1024;
    LogCapture log;
    ASSERT_EQ(commOpen(obj), 0);
    EXPECT_EQ(commGetCommInfo(obj)->tcp.windowSize, TCP_DEFAULT_WINDOW);
    EXPECT_EQ(log.count("The TCP window size defined to Oryx is not supported"), 1u);
    int snd = 0;
    socklen_t len = sizeof snd;
    getsockopt(obj->sk.fd, SOL_SOCKET, SO_SNDBUF, &snd, &len);
    EXPECT_GE(snd, TCP_DEFAULT_WINDOW);
    EXPECT_LT(snd, 1024 * 1024);
    commClose(obj);
}

// A small window is offered in whole segments: segments of at most a
// quarter of the receive buffer the kernel keeps keep loopback's large ones
// from halving it, and no smaller: each costs the receiver the peer's send.
// A window far beyond any segment leaves the segment as the link makes it.
TEST_F(Tcp, SmallWindowBoundsTheSegmentSize)
{
    struct Case { int window; bool bounded; };
    for (const Case c : {Case{32768, true}, Case{2 * 1024 * 1024, false}}) {
        CommObject* o = make();
        TinyPeer peer([](int fd) { readAll(fd, 4); });
        target(o, "127.0.0.1", peer.port());
        commGetCommInfo(o)->tcp.windowSize = c.window;
        ASSERT_EQ(commOpen(o), 0);
        int segment = 0, room = 0;
        socklen_t len = sizeof segment;
        ASSERT_EQ(getsockopt(o->sk.fd, IPPROTO_TCP, TCP_MAXSEG, &segment, &len), 0);
        len = sizeof room;
        ASSERT_EQ(getsockopt(o->sk.fd, SOL_SOCKET, SO_RCVBUF, &room, &len), 0);
        ASSERT_GE(room, c.window);
        if (c.bounded) {
            EXPECT_LE(segment, room / 4) << c.window;
            // Where the kernel keeps more than was asked (Linux twice), the bound follows it.
            if (room >= 2 * c.window) {
                EXPECT_GT(segment, c.window / 4) << c.window;
            }
        } else {
            EXPECT_GT(segment, 2 * 32768 / 4) << c.window;
        }
        ASSERT_EQ(commWrite(o, "data", 4), 0);
        ASSERT_EQ(commFlush(o), 0);
        commClose(o);
    }
}

TEST_F(Tcp, NonBlockingProgramsYieldWhileTheyWait)
{
    optNewProcessObject(ctGUIBackup);
    TinyPeer peer([](int fd) {
        usleep(300000);
        sendAll(fd, "late");
        readAll(fd, 1);
    });
    target(obj, "127.0.0.1", peer.port());
    ASSERT_EQ(commOpen(obj), 0);
    zqtResetSwitchCount();
    char buf[4];
    EXPECT_EQ(commRead(obj, buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), "late");
    EXPECT_GT(zqtSwitchCount, 10);
    EXPECT_EQ(zqtSwitchReentries, 0);
    commClose(obj);
}

// A server that keeps the connection open but stops sending: the receive
// gives up after the bound as a lost connection (-50), whether nothing came
// at all or the answer was cut short; a blocking and a non-blocking program.
TEST_F(Tcp, AStalledServerIsALostConnectionAfterTheBound)
{
    struct Case { const char* what; std::string sent; cliType_t type; };
    const Case cases[] = {
        {"nothing sent", "", ctCLBackup},
        {"answer cut short", "ab", ctCLBackup},
        {"non-blocking program", "a", ctGUIBackup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        optNewProcessObject(c.type);
        std::atomic<bool> done{false};
        TinyPeer peer([&](int fd) {
            sendAll(fd, c.sent);
            for (int i = 0; i < 200 && !done; ++i) usleep(50000);   // holds the connection, silent
        });
        CommObject* o = make();
        target(o, "127.0.0.1", peer.port());
        commSetRecvBound(o, 1);
        ASSERT_EQ(commOpen(o), 0);
        char buf[8];
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(commRead(o, buf, 4), RC_TCPIP_FAILURE);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(took, 0.9);
        EXPECT_LT(took, 5.0);
        done = true;
        commClose(o);
    }
    optNewProcessObject(ctCLBackup);
}

// The bound follows the server's communication time-out (session item 42).
TEST(RecvBound, ServerTimeOutWithAMarginElseTheDefault)
{
    EXPECT_EQ(commRecvBoundFor(0), COMM_RECV_BOUND_DEFAULT);
    EXPECT_EQ(commRecvBoundFor(30), 30 + COMM_RECV_BOUND_MARGIN);
    EXPECT_EQ(commRecvBoundFor(0xFFFFFFFFu), COMM_RECV_BOUND_DEFAULT);
}

// No value leaves a receive unbounded: zero and below take the default.
TEST(RecvBound, NoValueLiftsTheBound)
{
    MemPool pool = mpCreate(16);
    ASSERT_NE(pool, MEMPOOL_INVALID);
    CommObject* o = commNewCommMethod(pool, nullptr);
    ASSERT_NE(o, nullptr);
    for (int32_t asked : {0, -1, INT32_MIN}) {
        commSetRecvBound(o, 5);
        commSetRecvBound(o, asked);
        EXPECT_EQ(o->recvBound, COMM_RECV_BOUND_DEFAULT) << asked;
    }
    commSetRecvBound(o, 7);
    EXPECT_EQ(o->recvBound, 7);
    mpDestroy(pool);
}

TEST_F(Tcp, ListenerTakesAnyPortWhenTheDefaultIsTakenAndAccepts)
{
    // Hold the default port ourselves (or find it held by somebody else).
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(TCP_DEFAULT_CLIENT_PORT);
    bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(holder, 1);

    commGetCommInfo(obj)->tcp.clientPort = TCP_DEFAULT_CLIENT_PORT;
    commGetCommInfo(obj)->tcp.buffSize = 2048;
    Trace[TR_COMM] = 1;
    LogCapture log;
    ASSERT_EQ(commInitInbound(obj), 0);
    Trace[TR_COMM] = 0;
    EXPECT_NE(obj->port, TCP_DEFAULT_CLIENT_PORT);
    EXPECT_NE(obj->port, 0);
    EXPECT_EQ(log.count("Re-trying bind with any port"), 1u);
    EXPECT_EQ(log.count("Obtained new port number on which to listen."), 1u);
    EXPECT_EQ(log.count("TCP Driver Ready for connections on Port " + std::to_string(obj->port)), 1u);

    int port = obj->port;
    std::thread client([port] {
        usleep(200000);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(port));
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        sendAll(fd, "hello");
        readAll(fd, 5);
        close(fd);
    });
    CommObject* conn = make();
    zqtResetSwitchCount();
    ASSERT_EQ(commAcceptInbound(obj, conn, 1), 0);
    EXPECT_GT(zqtSwitchCount, 0);
    EXPECT_TRUE(conn->connected);
    EXPECT_TRUE(noDelay(conn->sk.fd));
    EXPECT_NE(conn->port, 0);
    EXPECT_EQ(conn->outSize, 2048u);   // the listener's buffer size
    char buf[5];
    EXPECT_EQ(commRead(conn, buf, 5), 0);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(commWrite(conn, "world", 5), 0);
    EXPECT_EQ(commFlush(conn), 0);
    char text[COMM_VALUE_LEN];
    EXPECT_EQ(commGetValue(conn, COMM_VALUE_PEER_ADDR, text), 1);
    EXPECT_STREQ(text, "127.0.0.1");
    client.join();
    commClose(conn);
    EXPECT_EQ(commTerminateInbound(obj), 0);
    close(holder);
}

TEST_F(Tcp, PersistentAcceptFailureBacksOffAndEnds)
{
    commGetCommInfo(obj)->tcp.clientPort = 0;
    ASSERT_EQ(commInitInbound(obj), 0);
    hookKind = Hook::AcceptFails;
    CommObject* conn = make();
    psLoadSocketFunctions(&obj->sk);   // the listener's table, with the failing accept
    LogCapture log;
    time_t start = time(nullptr);
    EXPECT_EQ(TcpAcceptInbound(obj, conn, 0), RC_TCPIP_FAILURE);
    EXPECT_EQ(acceptErrors, TCP_ACCEPT_FAILURES);
    EXPECT_GE(time(nullptr) - start, TCP_ACCEPT_FAILURES - 2);
    EXPECT_EQ(log.count("trying to accept connection from server"), size_t(TCP_ACCEPT_FAILURES));
    commTerminateInbound(obj);
}

TEST_F(Tcp, DataOperationsOnAClosedObjectFail)
{
    char buf[4] = {};
    EXPECT_EQ(commWrite(obj, buf, 4), RC_TCPIP_FAILURE);
    EXPECT_EQ(commRead(obj, buf, 4), RC_TCPIP_FAILURE);
    EXPECT_EQ(commFlush(obj), RC_TCPIP_FAILURE);
    obj->sk.shutDown = 1;
    EXPECT_EQ(commWrite(obj, buf, 4), RC_TCPIP_SHUTDOWN);
    EXPECT_EQ(commRead(obj, buf, 4), RC_TCPIP_SHUTDOWN);
    EXPECT_EQ(commFlush(obj), RC_TCPIP_SHUTDOWN);
}

namespace {
// Whether a command the program starts (as schedule commands and the mail
// program are started) finds descriptor fd open.
bool commandSees(int fd)
{
    std::string cmd = "test -e /proc/self/fd/" + std::to_string(fd);
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

TEST_F(Tcp, CommandsTheProgramStartsInheritNoSocket)
{
    // A child holding the session's socket would keep the connection open
    // after the client closed it, and could speak on it.
    {
        TinyPeer peer([&](int fd) { readAll(fd, 1); });
        target(obj, "127.0.0.1", peer.port());
        ASSERT_EQ(commOpen(obj), 0);
        EXPECT_FALSE(commandSees(obj->sk.fd));
        commClose(obj);
    }
    commGetCommInfo(obj)->tcp.clientPort = 0;
    ASSERT_EQ(commInitInbound(obj), 0);
    EXPECT_FALSE(commandSees(obj->sk.fd));
    int port = obj->port;
    std::thread client([port] {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(port));
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        readAll(fd, 1);
        close(fd);
    });
    CommObject* conn = make();
    ASSERT_EQ(commAcceptInbound(obj, conn, 0), 0);
    EXPECT_FALSE(commandSees(conn->sk.fd));
    commClose(conn);
    client.join();
    commTerminateInbound(obj);
}
