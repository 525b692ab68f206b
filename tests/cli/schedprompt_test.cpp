// The scheduler waiting for the server's call (SCHEDMODE PROMPTED): the
// loopback server connects to the advertised address and port when the
// window starts and the schedule runs; a call that names another node, or
// that comes from another address than the server's, is turned away and
// the scheduler goes on waiting.
#include "tests/cli/schedtest.h"

namespace {

// The window starts `at` seconds after the server started, so that the
// query after the server's call finds it due.
std::string promptedSchedule(const std::string& marks, int at, const std::string& faults = "")
{
    return "[schedule ALPHA NIGHTLY]\npending = yes\naction = 6\nobjects = echo run >> " + marks +
           "\nstartat = " + std::to_string(at) + "\n" + faults;
}

// The first verb the server sends on a connection it opened, written here
// field by field: length, code 0x26, magic, node name offset and length.
std::string inboundPing(const std::string& node)
{
    size_t n = node.size(), total = 8 + n;
    std::string v = {char(total >> 8), char(total & 0xFF), char(0x26), char(0xA5), 0, 0, char(n >> 8), char(n & 0xFF)};
    return v + node;
}

// Connects from source to the scheduler's port, sends the ping and tells
// whether the scheduler closed the connection without answering.
bool turnedAway(const char* source, int port, const std::string& node)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in src{}, dst{};
    src.sin_family = dst.sin_family = AF_INET;
    inet_pton(AF_INET, source, &src.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
    dst.sin_port = htons(uint16_t(port));
    timeval tv{30, 0};   // bounds a hang only: a loaded machine may answer late
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bool closed = false;
    if (bind(fd, (sockaddr*)&src, sizeof src) == 0 && connect(fd, (sockaddr*)&dst, sizeof dst) == 0) {
        std::string ping = inboundPing(node);
        if (send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) == ssize_t(ping.size())) {
            char b;
            ssize_t r = recv(fd, &b, 1, 0);
            closed = r == 0 || (r < 0 && errno == ECONNRESET);
        }
    }
    close(fd);
    return closed;
}

} // namespace

class SchedPrompt : public SchedRun {
protected:
    std::string marks;
    void SetUp() override
    {
        SchedRun::SetUp();
        marks = dir.file("marks");
    }
    void writePromptedOptions() { writeOptions("  SCHEDMODE PROMPTED\n  TCPCLIENTADDRESS 127.0.0.1\n"); }
    // The server with the window `at` seconds after its start, and the
    // scheduler. A scheduler whose first query came after the window had
    // started (a loaded machine) would run at once, unprompted: it is
    // stopped, and both start again with a window four times as late.
    pid_t startPrompted(int at, const std::string& faults = "")
    {
        for (;;) {
            unlink(marks.c_str());
            startServer(promptedSchedule(marks, at, faults));
            writePromptedOptions();
            pid_t pid = start();
            if (!waitJournal("SCHED pending ") || journal().find(" in 0 minutes") == std::string::npos || at >= 60)
                return pid;
            kill(pid, SIGKILL);
            finish(pid, 30);
            server.stop();
            at *= 4;
        }
    }
    // The port the scheduler advertised in its query.
    int advertisedPort()
    {
        const std::string form = "prompted address \"127.0.0.1\" port \"";
        // Up to 30 s: a loaded machine may start the scheduler slowly.
        for (int i = 0; i < 3000; i++) {
            std::string j = journal();
            size_t at = j.find(form);
            if (at != std::string::npos && j.find('"', at + form.size()) != std::string::npos)
                return std::atoi(j.c_str() + at + form.size());
            usleep(10000);
        }
        return 0;
    }
    void expectRunAfterCall(const SchedProc& p, const std::string& j)
    {
        EXPECT_EQ(p.status, 0) << p.out << p.err;
        EXPECT_EQ(zqtReadFile(marks), "run\n");
        EXPECT_NE(p.out.find("QEL1338I"), std::string::npos) << p.out;
        // The query after the call found the schedule due and ran it.
        size_t second = j.find("SCHED query node ALPHA prompted", j.find("SCHED query node ALPHA prompted") + 1);
        ASSERT_NE(second, std::string::npos) << j;
        EXPECT_LT(second, j.find("SCHED start NIGHTLY")) << j;
        EXPECT_NE(j.find("success 1 code 0 answer 1"), std::string::npos) << j;
        EXPECT_NE(zqtReadFile(schedLog()).find("TCP/IP accepted connection from server."), std::string::npos);
    }
};

TEST_F(SchedPrompt, ServerCallsAtTheWindowStartAndTheScheduleRuns)
{
    SchedProc p = finish(startPrompted(3));
    ASSERT_TRUE(waitJournal("SCHED result")) << journal();
    std::string j = journal();
    EXPECT_NE(j.find("PROMPT inbound ping names ALPHA"), std::string::npos) << j;
    expectRunAfterCall(p, j);
}

TEST_F(SchedPrompt, CallsNamingAnotherNodeOrFromAnotherAddressAreTurnedAway)
{
    // The server's call names OTHER, so that however late the scheduler
    // comes up, the first call it takes is the test's own, made after the
    // server's: refused calls are then told by the queries that follow.
    struct Case {
        const char* what;
        int at;                 // window start
        const char* source;     // the test's call before the server's (or none)
    } cases[] = {
        {"another node", 2, nullptr},
        // From 127.0.0.2 with the right node, before the window starts.
        {"another address", 6, "127.0.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pid_t pid = startPrompted(c.at, "[faults]\npingname = other\n");
        int advertised = advertisedPort();
        ASSERT_NE(advertised, 0) << journal();
        if (c.source) {
            ASSERT_TRUE(waitSchedLog("QEL1338I"));
            EXPECT_TRUE(turnedAway(c.source, advertised, "ALPHA"));
            // Refused: no query followed, nothing ran.
            usleep(500000);
            EXPECT_EQ(zqtCount(journal(), "SCHED query node"), 1u) << journal();
        }
        ASSERT_TRUE(waitJournal("PROMPT inbound ping names OTHER")) << journal();
        usleep(1000000);
        EXPECT_EQ(zqtCount(journal(), "SCHED query node"), 1u) << journal();
        EXPECT_EQ(zqtReadFile(marks), "");
        // A call from the server's address naming this node is taken.
        EXPECT_TRUE(turnedAway("127.0.0.1", advertised, "ALPHA"));
        SchedProc p = finish(pid, 40);
        ASSERT_TRUE(waitJournal("SCHED result")) << journal();
        std::string j = journal();
        expectRunAfterCall(p, j);
        // Only the call taken led to a query.
        EXPECT_EQ(zqtCount(j, "SCHED query node"), 2u) << j;
        if (c.source) {
            EXPECT_NE(zqtReadFile(dir.file("zqverror.log")).find("came from " + std::string(c.source)), std::string::npos);
        }
        server.stop();
    }
}

// A connection from the server's address that never sends a byte is given
// up after a short wait: the server's own call, made meanwhile, is taken
// and the schedule runs long before the receive bound of a session.
TEST_F(SchedPrompt, ASilentConnectionDoesNotHoldTheListener)
{
    pid_t pid = startPrompted(4);
    int advertised = advertisedPort();
    ASSERT_NE(advertised, 0) << journal();
    ASSERT_TRUE(waitSchedLog("QEL1338I"));
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
    dst.sin_port = htons(uint16_t(advertised));
    ASSERT_EQ(connect(fd, (sockaddr*)&dst, sizeof dst), 0);
    auto begun = std::chrono::steady_clock::now();
    SchedProc p = finish(pid, 45);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    close(fd);
    ASSERT_TRUE(waitJournal("SCHED result")) << journal();
    expectRunAfterCall(p, journal());
    EXPECT_LT(took, 40.0);
}

TEST_F(SchedPrompt, TerminateEndsTheWaitForTheCall)
{
    // The server would call only after a minute.
    startServer(promptedSchedule(marks, 60));
    writePromptedOptions();
    pid_t pid = start();
    ASSERT_NE(advertisedPort(), 0) << journal();
    ASSERT_TRUE(waitSchedLog("QEL1338I")) << zqtReadFile(schedLog());
    auto at = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    SchedProc p = finish(pid, 20);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count(), 10.0);
    EXPECT_EQ(p.status, 255) << p.out << p.err;
    EXPECT_NE(p.err.find("QEL1159W"), std::string::npos) << p.err;
    EXPECT_EQ(zqtReadFile(marks), "");
}
