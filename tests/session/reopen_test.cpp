// Reconnecting a lost session against the loopback test server: through a
// restart of the server, giving up after COMMRESTARTDURATION (a minute is
// a second here), not configured at all, and "for ever" until the caller's
// callback stops it.
#include "session/policy.h"
#include "tests/support/signontest.h"

#include <chrono>
#include <vector>

namespace {

struct Calls {
    std::vector<int> phases;
    std::vector<std::string> texts;
    int waits = 0;
    std::function<int(int phase)> answer;
};

int callback(Sess_o*, int phase, void* data, const char* text)
{
    Calls* c = static_cast<Calls*>(data);
    c->phases.push_back(phase);
    c->texts.push_back(text);
    if (phase == RECONNECT_WAITING) ++c->waits;
    return c->answer ? c->answer(phase) : RC_CONTINUE;
}

struct Reopen : Scenario {
    void SetUp() override
    {
        Scenario::SetUp();
        scSetRestartMinute(1);
    }
    void TearDown() override
    {
        scSetRestartMinute(60);
        Scenario::TearDown();
    }
    Sess_o* lost(uint16_t duration, uint16_t interval)
    {
        start(scenarioConfig());
        Sess_o* s = alphaSession();
        options(s)->commRestartDuration = duration;
        options(s)->commRestartInterval = interval;
        EXPECT_EQ(Logon(s), 0);
        server.stop();
        EXPECT_FALSE(IsConnected(s));   // the session notices and is closed
        return s;
    }
};

} // namespace

TEST_F(Reopen, SurvivesARestartOfTheServer)
{
    Sess_o* s = lost(2, 1);
    Calls c;
    c.answer = [&](int phase) {
        // The server comes back while the client waits for its second try.
        if (phase == RECONNECT_WAITING && c.waits == 2) {
            EXPECT_TRUE(server.restartOnSamePort());
        }
        return RC_CONTINUE;
    };
    LogCapture log;
    EXPECT_EQ(ReopenSess(s, callback, &c), 0);
    EXPECT_TRUE(s->sessIsSignedOn(s));
    EXPECT_EQ(s->sessGetUint32(s, SI_RECONNECTS), 1u);
    EXPECT_EQ(c.phases.front(), RECONNECT_START);
    EXPECT_EQ(c.phases.back(), RECONNECT_DONE);
    EXPECT_EQ(c.waits, 2);
    EXPECT_EQ(log.message(1809, "trying to reconnect"), 1u);
    EXPECT_EQ(log.message(1810, "was restored after"), 1u);
    // The policy queries are allowed again.
    EXPECT_EQ(s->sessGetPolicy(s)->priv->queryEnabled, 1);
    EXPECT_TRUE(IsConnected(s));
}

TEST_F(Reopen, GivesUpAfterTheDuration)
{
    Sess_o* s = lost(2, 1);
    Calls c;
    LogCapture log;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReopenSess(s, callback, &c), RC_REOPEN_FAILED);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 10.0);
    EXPECT_EQ(c.phases.back(), RECONNECT_GIVEN_UP);
    EXPECT_EQ(c.texts[1], "00:00:02");   // the time left while waiting
    EXPECT_EQ(log.message(1811, "was given up after"), 1u) << log.text();
    EXPECT_FALSE(s->sessIsSignedOn(s));
}

TEST_F(Reopen, WithoutADurationThereIsNoReconnect)
{
    Sess_o* s = lost(0, 1);
    Calls c;
    EXPECT_EQ(ReopenSess(s, callback, &c), RC_REOPEN_FAILED);
    EXPECT_TRUE(c.phases.empty());
}

TEST_F(Reopen, TheCallbackMayRefuseOrStopTheWaiting)
{
    Sess_o* s = lost(RESTART_FOREVER, 1);
    Calls refuse;
    refuse.answer = [](int) { return RC_USER_ABORT; };
    EXPECT_EQ(ReopenSess(s, callback, &refuse), RC_USER_ABORT);
    EXPECT_EQ(refuse.phases, std::vector<int>{RECONNECT_START});

    // For ever: until the callback stops it at the third wait.
    Calls stop;
    stop.answer = [&](int phase) { return phase == RECONNECT_WAITING && stop.waits == 3 ? RC_USER_ABORT : RC_CONTINUE; };
    EXPECT_EQ(ReopenSess(s, callback, &stop), RC_USER_ABORT);
    EXPECT_EQ(stop.waits, 3);
    EXPECT_EQ(stop.texts[1], "");   // no time left to show
    EXPECT_EQ(stop.phases.back(), RECONNECT_GIVEN_UP);
}

TEST_F(Reopen, WithoutAnIntervalTheCallbackIsStillAskedBeforeEveryTry)
{
    // COMMRESTARTINTERVAL 0 tries at once, but never past the callback.
    Sess_o* s = lost(2, 0);
    Calls c;
    c.answer = [&](int phase) { return phase == RECONNECT_WAITING && c.waits == 3 ? RC_USER_ABORT : RC_CONTINUE; };
    EXPECT_EQ(ReopenSess(s, callback, &c), RC_USER_ABORT);
    EXPECT_EQ(c.waits, 3);
    EXPECT_EQ(c.phases.back(), RECONNECT_GIVEN_UP);
}
