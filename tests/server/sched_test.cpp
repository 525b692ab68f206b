// The test server's schedules: the pending schedule with its start and
// result, the list of a node's schedules, and the connection the server
// opens to a prompted client at the due time.
#include "servertest.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tsc;

namespace {

// Drives the server through verbs laid out by hand and checks its replies byte by byte at fixed
// offsets. The fixture joins these schedule sections to the base configuration, and the tests talk
// through sessions signed on as ALPHA. A query's reply carries the start date that later start and
// result verbs hand back, so the order query, start, result matters. Tests that need other
// settings stop the running server and start it again with edited text. What leaves no trace in a
// reply is looked up in the server's journal.
const char* kSchedules = R"(
[node GAMMA]
password = gamma3

[schedule ALPHA NIGHTLY]
description = every night
action = 1
options = -subdir=yes
objects = /home/*
duration = 90
priority = 3
window = 2 1
period = 1 2
days = 9
expiration = 2025-01-02 03:04:05
pending = yes
startin = 0
retry = 3
retryperiod = 10
queryperiod = 12
mode = 1

[schedule ALPHA WEEKLY]
description = on sundays
action = 5
objects = macro.txt

[schedule BETA LATER]
pending = yes
startin = 150
)";

// The 1 at offset 8, the address and the port go in together. Without an address their bytes stay
// zero, and a port passed alone is dropped.
Bytes qryPending(const std::string& node, const std::string& address = "", const std::string& port = "")
{
    Out o(32, 20);
    o.v(4, node);
    if (!address.empty()) o.l(8, 1).v(12, address).v(16, port);
    return o.done();
}

// CSStartOp or CSResults: the schedule name first in the data, the node after it.
Bytes startOrResult(uint8_t code, const std::string& name, const std::string& node, const Bytes& start, int32_t result = 0)
{
    // The seven start bytes end the 19-byte form (12 + 7). A result adds a 2-byte success word at
    // 19 and a 4-byte code at 21, which makes 25.
    Out o(code, code == 34 ? 19 : 25);
    // The order of the v calls sets the order in the data area, whatever the descriptor offsets.
    // For NIGHTLY and ALPHA the name gets offset 0 and length 7, the node offset 7 and length 5.
    o.v(8, name).v(4, node).raw(12, start);
    // Success is derived from the code: 0 gives the word 1, while 12 gives the word 0 followed by
    // the code 12.
    if (code == 35) o.w(19, result == 0 ? 1 : 0).l(21, uint32_t(result));
    return o.done();
}

// A loopback socket on a port the system picks, for the server to call. The port stays 0 unless
// bind, listen and getsockname all succeed, so a test checks it before use.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd, 1) == 0
            && getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            port = ntohs(sa.sin_port);
    }
    ~Listener() { if (fd >= 0) close(fd); }
    // The connection the server opens, within the time.
    bool acceptOne(Client& c, int timeoutMs)
    {
        // The poll bounds the wait, since accept4 alone would block for good if the server did not
        // call. On success the client owns the accepted descriptor, and the listener goes on
        // owning its own.
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return false;
        int a = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (a < 0) return false;
        c.adopt(a);
        return true;
    }
};

class SchedTest : public ServerTest {
protected:
    // Runs before each test, so a server is already up when a test body begins.
    void SetUp() override { startWith(std::string(kBaseConfig) + kSchedules); }
};

} // namespace

TEST_F(SchedTest, PendingScheduleAtZeroMinutesStartsAndItsResultIsKept)
{
    Client c = session();
    ASSERT_TRUE(c.send(qryPending("ALPHA")));
    Verb r;
    ASSERT_TRUE(c.recv(r));
    ASSERT_EQ(r.code, 33u);
    EXPECT_EQ(text(field(r.bytes, 49, 8)), "NIGHTLY");
    // Two bytes of year, then month, day, hour, minute and second: 0x07E8 is 2024. The copy goes
    // back unchanged in the start and the result, which ties both to the announced window.
    Bytes start(r.bytes.begin() + 12, r.bytes.begin() + 19);
    EXPECT_EQ(start, (Bytes{0x07, 0xE8, 3, 5, 10, 20, 30}));   // the server clock
    EXPECT_EQ(be32(r.bytes, 19), 0u);
    EXPECT_EQ(be32(r.bytes, 23), 90u);
    EXPECT_EQ(be32(r.bytes, 27), 1u);
    EXPECT_EQ(text(field(r.bytes, 49, 31)), "-subdir=yes");
    EXPECT_EQ(text(field(r.bytes, 49, 35)), "/home/*");
    EXPECT_EQ(be16(r.bytes, 39), 3);
    EXPECT_EQ(be16(r.bytes, 41), 10);
    EXPECT_EQ(be16(r.bytes, 43), 12);
    EXPECT_EQ(be32(r.bytes, 45), 1u);

    ASSERT_TRUE(c.send(startOrResult(34, "NIGHTLY", "ALPHA", start)));
    ASSERT_TRUE(c.recv(r));
    ASSERT_EQ(r.code, 10u);
    EXPECT_EQ(r.bytes[4], 1);
    ASSERT_TRUE(c.send(startOrResult(35, "NIGHTLY", "ALPHA", start, 12)));
    ASSERT_TRUE(c.recv(r));
    ASSERT_EQ(r.code, 10u);
    EXPECT_EQ(r.bytes[4], 1);
    signOff(c);
    // The two journal lines show the start as the server decoded it, and the code 12 with success
    // 0 as startOrResult derived them.
    EXPECT_TRUE(journalHas("SCHED start NIGHTLY node ALPHA start 2024-03-05 10:20:30 answer 1"));
    EXPECT_TRUE(journalHas("SCHED result NIGHTLY node ALPHA start 2024-03-05 10:20:30 success 0 code 12 answer 1"));
}

TEST_F(SchedTest, PendingAnswersMinutesAheadAndNothingPending)
{
    // A start 150 s ahead is 3 minutes away (rounded up), the window starts then.
    Client c = session();
    ASSERT_TRUE(c.send(qryPending("BETA")));
    Verb r;
    ASSERT_TRUE(c.recv(r));
    ASSERT_EQ(r.code, 33u);
    EXPECT_EQ(text(field(r.bytes, 49, 8)), "LATER");
    // 10:20:30 plus 150 s is 10:23:00, and the 2.5 minutes are announced as 3.
    EXPECT_EQ(Bytes(r.bytes.begin() + 12, r.bytes.begin() + 19), (Bytes{0x07, 0xE8, 3, 5, 10, 23, 0}));
    EXPECT_EQ(be32(r.bytes, 19), 3u);
    // No pending schedule: no name, and the three parameters "not set".
    ASSERT_TRUE(c.send(qryPending("GAMMA")));
    ASSERT_TRUE(c.recv(r));
    ASSERT_EQ(r.code, 33u);
    // Offset 10 is the length half of the name's descriptor at 8. A verb of exactly 49 bytes has
    // no data area at all.
    EXPECT_EQ(be16(r.bytes, 10), 0);
    EXPECT_EQ(r.bytes.size(), 49u);
    EXPECT_EQ(be16(r.bytes, 39), 0xFFFF);
    EXPECT_EQ(be16(r.bytes, 41), 0xFFFF);
    EXPECT_EQ(be16(r.bytes, 43), 0xFFFF);
    signOff(c);
}

TEST_F(SchedTest, RefusedStartAndResultAndAMalformedStart)
{
    // SetUp has started a server without faults. It has to stop before the one with the set
    // answers takes its place.
    server.stop();
    startWith(std::string(kBaseConfig) + kSchedules + "[faults 1]\nstartop = 2\nresults = 0\n");
    Client c = session();
    Bytes start(7, 0);
    Verb r;
    ASSERT_TRUE(c.send(startOrResult(34, "NIGHTLY", "ALPHA", start)));
    ASSERT_TRUE(c.recv(r));
    EXPECT_EQ(r.bytes[4], 2);
    ASSERT_TRUE(c.send(startOrResult(35, "NIGHTLY", "ALPHA", start)));
    ASSERT_TRUE(c.recv(r));
    EXPECT_EQ(r.bytes[4], 0);
    // The node name before the schedule name is not the layout.
    Client d = session();
    // Both descriptors are valid by themselves: the node at offset 0 with length 5, the name at 5
    // with length 7. The swapped data order alone makes the server close, hence a session of its
    // own.
    ASSERT_TRUE(d.send(Out(34, 19).v(4, "ALPHA").v(8, "NIGHTLY").done()));
    EXPECT_TRUE(d.closedByPeer());
    EXPECT_TRUE(journalHas("FAULT badlayout: CSStartOp"));
}

TEST_F(SchedTest, ScheduleListAnswersEveryDefinitionOfTheNode)
{
    Client c = session();
    QueryResult q = c.query(Out(36, 8).v(4, "ALPHA").done());
    ASSERT_TRUE(q.ended);
    EXPECT_EQ(q.vote, 1);
    // The configuration defines three schedules, and the one of BETA must not appear. The replies
    // come in the order of the definitions.
    ASSERT_EQ(q.replies.size(), 2u);
    const Bytes& a = q.replies[0].bytes;
    EXPECT_EQ(q.replies[0].code, 37u);
    EXPECT_EQ(text(field(a, 61, 8)), "NIGHTLY");
    EXPECT_EQ(text(field(a, 61, 12)), "every night");
    EXPECT_EQ(be32(a, 16), 90u);
    EXPECT_EQ(be32(a, 20), 1u);
    EXPECT_EQ(text(field(a, 61, 24)), "-subdir=yes");
    EXPECT_EQ(text(field(a, 61, 28)), "/home/*");
    EXPECT_EQ(be16(a, 32), 3);
    EXPECT_EQ(be32(a, 34), 2u);
    EXPECT_EQ(be32(a, 38), 1u);
    EXPECT_EQ(be32(a, 42), 1u);
    EXPECT_EQ(be32(a, 46), 2u);
    EXPECT_EQ(be32(a, 50), 9u);
    EXPECT_EQ(Bytes(a.begin() + 54, a.begin() + 61), (Bytes{0x07, 0xE9, 1, 2, 3, 4, 5}));
    EXPECT_EQ(text(field(q.replies[1].bytes, 61, 8)), "WEEKLY");
    EXPECT_EQ(be32(q.replies[1].bytes, 20), 5u);
    // A node without schedules: nothing matched.
    q = c.query(Out(36, 8).v(4, "GAMMA").done());
    ASSERT_TRUE(q.ended);
    EXPECT_TRUE(q.replies.empty());
    // An empty list is told by the closing vote and reason, 2 and 2, where the list with entries
    // closed with vote 1.
    EXPECT_EQ(q.vote, 2);
    EXPECT_EQ(q.reason, 2);
}

TEST_F(SchedTest, PromptedClientIsCalledAtTheDueTimeWithTheRightOrTheWrongNode)
{
    struct Case { const char* faults; long startIn; const char* node; };
    // The first case waits two seconds for a call that names the right node. The second is due at
    // once and has the fault put another name in the call, which arrives in upper case.
    const Case cases[] = {{"", 2, "ALPHA"}, {"[faults]\npingname = other\n", 0, "OTHER"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.node);
        server.stop();
        std::string cfg = std::string(kBaseConfig) + kSchedules + k.faults;
        // The 11 characters are the length of the searched text. The first match lies in NIGHTLY,
        // the schedule ALPHA has pending.
        cfg.replace(cfg.find("startin = 0"), 11, "startin = " + std::to_string(k.startIn));
        startWith(cfg);
        Listener l;
        ASSERT_NE(l.port, 0);
        Client c = session();
        auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(c.send(qryPending("ALPHA", "127.0.0.1", std::to_string(l.port))));
        Verb r;
        ASSERT_TRUE(c.recv(r));
        // Two seconds round up to one minute, yet the call is expected after the seconds, as the
        // wait below checks.
        EXPECT_EQ(be32(r.bytes, 19), k.startIn > 0 ? 1u : 0u);
        signOff(c);
        // The asking session has signed off by now, so what arrives here is a connection the
        // server opened by itself.
        Client p;
        ASSERT_TRUE(l.acceptOne(p, 15000));
        Verb ping;
        ASSERT_TRUE(p.recv(ping));
        double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        // Half a second of slack allows for the server's clock and this one not starting at the
        // same moment.
        EXPECT_GE(waited, double(k.startIn) - 0.5);
        EXPECT_EQ(ping.code, 0x26u);
        EXPECT_EQ(text(field(ping.bytes, 8, 4)), k.node);
        EXPECT_EQ(ping.bytes.size(), 8u + strlen(k.node));
        // The client signs on over the connection it accepted.
        EXPECT_TRUE(p.logon("ALPHA", "SECRET1"));
        signOff(p);
    }
}

TEST_F(SchedTest, PromptedAddressOutsideTheLoopbackIsNotCalled)
{
    Client c = session();
    ASSERT_TRUE(c.send(qryPending("ALPHA", "192.0.2.1", "1501")));
    Verb r;
    ASSERT_TRUE(c.recv(r));
    signOff(c);
    // The journal line may come later than the reply, so it is polled for up to 50 times 100 ms,
    // about five seconds.
    for (int i = 0; i < 50 && !journalHas("PROMPT not a loopback"); ++i) usleep(100000);
    EXPECT_TRUE(journalHas("PROMPT not a loopback address and port: \"192.0.2.1\" \"1501\""));
}

// A window whose result the server agreed to has run: the next query
// announces the window a period later, or nothing when the period has no
// next window; a refused result leaves the window due.
TEST_F(SchedTest, AWindowThatHasRunIsNotAnnouncedAgain)
{
    struct Case { const char* period; const char* faults; Bytes next; uint32_t minutes; bool pending; };
    // From the window at 10:20:30, "1 2" leads to the same time next day, 1440 minutes on, and "30
    // 0" to 10:50:30. With the result refused, the same window comes back at 0 minutes. The last
    // two periods leave nothing to announce.
    const Case cases[] = {
        {"1 2", "", {0x07, 0xE8, 3, 6, 10, 20, 30}, 1440, true},
        {"30 0", "", {0x07, 0xE8, 3, 5, 10, 50, 30}, 30, true},
        {"2 1", "[faults 1]\nresults = 0\n", {0x07, 0xE8, 3, 5, 10, 20, 30}, 0, true},
        {"1 7", "", {}, 0, false},
        {"0 2", "", {}, 0, false},
    };
    const std::string name = "NIGHTLY";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.period);
        // A new start forgets the windows that ran.
        server.stop();
        std::string cfg = std::string(kBaseConfig) + kSchedules + k.faults;
        // The blank between the two numbers keeps this search from matching retryperiod = 10 or
        // queryperiod = 12, which also contain "period = 1".
        cfg.replace(cfg.find("period = 1 2"), 12, std::string("period = ") + k.period);
        startWith(cfg);
        Client c = session();
        Verb r;
        ASSERT_TRUE(c.send(qryPending("ALPHA")));
        ASSERT_TRUE(c.recv(r));
        Bytes start(r.bytes.begin() + 12, r.bytes.begin() + 19);
        // The result is sent without a start before it: the agreed result alone marks the window
        // as run.
        ASSERT_TRUE(c.send(startOrResult(35, name, "ALPHA", start)));
        ASSERT_TRUE(c.recv(r));
        signOff(c);
        // A later session, as the scheduler's next query.
        Client d = session();
        ASSERT_TRUE(d.send(qryPending("ALPHA")));
        ASSERT_TRUE(d.recv(r));
        ASSERT_EQ(r.code, 33u);
        // With nothing pending the name is empty, and the date and minutes have no expected value
        // to compare.
        if (!k.pending) {
            EXPECT_EQ(be16(r.bytes, 10), 0);
            signOff(d);
            continue;
        }
        EXPECT_EQ(text(field(r.bytes, 49, 8)), name);
        EXPECT_EQ(Bytes(r.bytes.begin() + 12, r.bytes.begin() + 19), k.next);
        EXPECT_EQ(be32(r.bytes, 19), k.minutes);
        signOff(d);
    }
}
