// Confirm verbs during a long send, with the test flags CONFIRMINIT (first
// Confirm after 1 s) and CONFIRMTXNTIME (then every 2 s): a slow link (the
// status callback holds every data verb 100 ms) and a server that answers
// late; the times come from the client, the order from the server's journal.
#include "engine/confirm.h"
#include "runtime/testflags.h"
#include "tests/engine/sendtest.h"

#include <chrono>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFirst = 1.0, kInterval = 2.0, kVerbPause = 0.1;
constexpr double kSlack = 1.5;   // a loaded machine may be late, never early
constexpr double kEarly = 0.05;
constexpr double kAnswerDelay = 0.3;   // the server's delay before every verb it sends

struct Timeline {
    ConfirmSettings* cs = nullptr;
    Clock::time_point start;
    int verbs = 0, seen = 0;
    std::vector<double> confirmAt;   // seconds from the start, one per Confirm
    std::vector<int> afterVerb;      // the data verb each Confirm followed
    double lastVerbAt = 0;
    static int cb(int code, void* record, void* data)
    {
        auto* t = static_cast<Timeline*>(data);
        if (code != SD_STATUS_RATE || static_cast<sdRateRecord*>(record)->kind != SD_RATE_SENT) return RC_CONTINUE;
        // A Confirm after the last verb shows in the count now.
        int done = zqGetNumberOfConfirmsDone(t->cs);
        for (; t->seen < done; t->seen++) {
            t->confirmAt.push_back(t->lastVerbAt);
            t->afterVerb.push_back(t->verbs);
        }
        t->verbs++;
        std::this_thread::sleep_for(std::chrono::milliseconds(int(kVerbPause * 1000)));
        t->lastVerbAt = std::chrono::duration<double>(Clock::now() - t->start).count();
        return RC_CONTINUE;
    }
};

struct SendConfirms : SendServer {
    ConfirmSettings* cs = nullptr;
    void SetUp() override
    {
        SendServer::SetUp();
        ASSERT_EQ(trProcTestFlags("CONFIRMINIT:1 CONFIRMTXNTIME:2"), 0);
        cs = zqCreateConfirmSettings(0, 60, 0);
        zqSetupConfirmThresholds(cs);
        ASSERT_EQ(cs->firstDelay, 1u);
        ASSERT_EQ(cs->txnInterval, 2u);
    }
    void TearDown() override
    {
        zqDestroyConfirmSettings(cs);
        SendServer::TearDown();
    }
    std::string noise(size_t n)
    {
        std::mt19937 rng(9);
        std::string s(n, '\0');
        for (auto& c : s) c = char(rng());
        return s;
    }
    // The data verbs between the Confirms of the journal, from the object's insert on.
    std::vector<int> dataBetweenConfirms(size_t insert)
    {
        std::vector<int> out;
        std::istringstream j(server.journal());
        size_t inserts = 0;
        int data = 0;
        for (std::string line; std::getline(j, line);) {
            if (line.find(" IN 141 BackIns ") != std::string::npos) inserts++;
            if (inserts != insert) continue;
            if (line.find(" IN 7 Data ") != std::string::npos) data++;
            if (line.find(" IN 9 Confirm ") != std::string::npos) out.push_back(data);
        }
        return out;
    }
};

}   // namespace

// The first Confirm of the first transaction after 1 s, then 2 s after the
// server's late answer (300 ms) to the last one; the next transaction starts
// with the interval. Each Confirm is answered.
TEST_F(SendConfirms, ConfirmsComeAtTheIntervals)
{
    logon(false, "", "\n[faults]\ndelay = 300\n");
    const std::string body = noise(40 * 32764);
    for (int obj = 1; obj <= 2; obj++) {
        SCOPED_TRACE("object " + std::to_string(obj));
        SendItem o(file("slow" + std::to_string(obj), body), 1, fsID);
        Timeline t;
        t.cs = cs;
        t.start = Clock::now();
        uint8_t vote = 0;
        ASSERT_EQ(send(o.item, 0, Timeline::cb, &t, cs, &vote), 0);
        EXPECT_EQ(vote, TXN_VOTE_COMMIT);
        ASSERT_GE(t.confirmAt.size(), 1u);
        double first = obj == 1 ? kFirst : kInterval;
        EXPECT_GE(t.confirmAt[0], first - kEarly);
        EXPECT_LE(t.confirmAt[0], first + kSlack);
        for (size_t i = 1; i < t.confirmAt.size(); i++) {
            double gap = t.confirmAt[i] - t.confirmAt[i - 1];
            EXPECT_GE(gap, kInterval + kAnswerDelay - kEarly) << i;
            EXPECT_LE(gap, kInterval + kAnswerDelay + kSlack) << i;
        }
        // 4 s of data at least: a Confirm at 1 (or 2) s and one 2 s later.
        EXPECT_GE(t.confirmAt.size(), obj == 1 ? 2u : 1u);
        EXPECT_EQ(zqGetNumberOfConfirmsDone(cs), int(t.confirmAt.size()));
        // The server saw them where the client sent them.
        EXPECT_EQ(dataBetweenConfirms(size_t(obj)), t.afterVerb);
    }
    EXPECT_EQ(verbsIn("9 Confirm"), size_t(zqGetTotalConfirmsDone(cs)));
}

// A server that answers a Confirm no: the object ends with 157.
TEST_F(SendConfirms, ConfirmAnsweredNoEndsTheObject)
{
    logon(false, "", "\n[faults]\nconfirm = 2\n");
    SendItem o(file("refused", noise(30 * 32764)), 1, fsID);
    Timeline t;
    t.cs = cs;
    t.start = Clock::now();
    EXPECT_EQ(send(o.item, 0, Timeline::cb, &t, cs), RC_WILL_ABORT);
    EXPECT_EQ(verbsIn("9 Confirm"), 1u);
    EXPECT_LT(t.verbs, 30);
    EXPECT_TRUE(stored().empty());
}
