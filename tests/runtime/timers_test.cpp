// Timers, the phased sleep's call sequences and time-of-day differences.
#include "jur/psdelay.h"
#include "runtime/retcodes.h"
#include "runtime/timers.h"

#include <gtest/gtest.h>
#include <vector>

TEST(Timers, StartPopRestartStop)
{
    EXPECT_EQ(zqHasTimerPopped(nullptr), 0);
    EXPECT_EQ(zqElapsedTime(nullptr), 0);
    EXPECT_EQ(zqTimeRemaining(nullptr), 0);
    zqStartTimer(nullptr, 5);
    zqStopTimer(nullptr);
    zqDestroyTimer(nullptr);

    zqTimer_t* t = zqCreateTimer();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->running, 0);
    EXPECT_EQ(zqHasTimerPopped(t), 0);   // not running
    EXPECT_EQ(zqTimeRemaining(t), 0);

    zqStartTimer(t, 5);
    EXPECT_GT(zqTimeRemaining(t), 4.0);
    EXPECT_LE(zqTimeRemaining(t), 5.0);
    EXPECT_EQ(zqHasTimerPopped(t), 0);

    t->startTime -= 6;                   // as if six seconds had passed
    EXPECT_GE(zqElapsedTime(t), 6.0);
    EXPECT_EQ(zqTimeRemaining(t), 0);
    EXPECT_EQ(zqHasTimerPopped(t), 1);
    EXPECT_LT(zqElapsedTime(t), 1.0);    // restarted at the test
    EXPECT_EQ(zqHasTimerPopped(t), 0);
    t->startTime -= 5;
    EXPECT_EQ(zqHasTimerPopped(t), 1);   // and pops again after a further duration

    zqStopTimer(t);
    t->startTime -= 10;
    EXPECT_EQ(zqHasTimerPopped(t), 0);
    EXPECT_EQ(zqTimeRemaining(t), 0);
    zqStartTimer(t, 0);
    t->startTime -= 10;
    EXPECT_EQ(zqHasTimerPopped(t), 0);   // a zero duration never pops
    zqDestroyTimer(t);
}

TEST(Timers, FormatTime)
{
    struct { double in; uint32_t h, m, s; } rows[] = {
        {0, 0, 0, 0}, {59.4, 0, 0, 59}, {59.5, 0, 1, 0}, {3725.9, 1, 2, 6},
        {86399.6, 24, 0, 0}, {-3, 0, 0, 0}, {360000, 100, 0, 0},
    };
    for (auto& r : rows) {
        uint32_t h, m, s;
        zqFormatTime(r.in, &h, &m, &s);
        EXPECT_EQ(h, r.h) << r.in;
        EXPECT_EQ(m, r.m) << r.in;
        EXPECT_EQ(s, r.s) << r.in;
    }
}

// Records every phase; answers polls from a script (140 once it runs out)
// and, at the given wait, moves the timer past its end.
struct SleepScript {
    std::vector<int> answers;
    int expireAtWait = -1;
    std::vector<int> phases;
    int waits = 0, polls = 0;
};

static int recordPhase(int phase, zqTimer_t* timer, void* data)
{
    auto* s = (SleepScript*)data;
    s->phases.push_back(phase);
    EXPECT_NE(timer, nullptr);
    if (phase == ZQ_SLEEP_POLL) {
        size_t i = (size_t)s->polls++;
        return i < s->answers.size() ? s->answers[i] : RC_CONTINUE;
    }
    if (phase == ZQ_SLEEP_WAIT && ++s->waits == s->expireAtWait) timer->startTime -= 1000;
    return RC_CONTINUE;
}

TEST(Timers, SleepPhaseSequences)
{
    struct Case { uint32_t seconds; std::vector<int> answers; int expireAtWait; int result; std::vector<int> phases; };
    const Case cases[] = {
        {60, {RC_USER_ABORT}, -1, 0, {0, 1, 3}},
        {60, {RC_CONTINUE, RC_USER_ABORT}, -1, 0, {0, 1, 2, 5, 1, 3}},
        {60, {}, 3, 1, {0, 1, 2, 5, 1, 2, 5, 1, 2, 5, 2, 4}},
        {60, {RC_SKIP}, 1, 1, {0, 1, 2, 5, 2, 4}},   // any answer but 101 keeps sleeping
        {0, {}, -1, 1, {0, 2, 4}},
    };
    for (const Case& c : cases) {
        SleepScript s;
        s.answers = c.answers;
        s.expireAtWait = c.expireAtWait;
        EXPECT_EQ(zqvSleep(c.seconds, recordPhase, &s), c.result);
        EXPECT_EQ(s.phases, c.phases);
    }
}

// The console's way: wait a little in phase 5 until the real time is up.
static int waitAWhile(int phase, zqTimer_t*, void* data)
{
    auto* last = (int*)data;
    *last = phase;
    if (phase == ZQ_SLEEP_WAIT) psDelay(20000);
    return RC_CONTINUE;
}

TEST(Timers, RealSleepRunsOut)
{
    int last = -1;
    struct timeval start, end;
    GetTod(&start);
    EXPECT_EQ(zqvSleep(1, waitAWhile, &last), 1);
    GetTod(&end);
    EXPECT_GE(SubTod(&end, &start), 1e6);
    EXPECT_EQ(last, ZQ_SLEEP_TIMEUP);
}

TEST(Timers, TimeOfDayDifference)
{
    struct timeval later = {1, 250}, earlier = {86399, 250};
    EXPECT_EQ(SubTod(&later, &earlier), 2000000.0);
    EXPECT_EQ(later.tv_sec, 86401);   // carried into the next day in place

    struct timeval a = {100, 900000}, b = {99, 100000};
    EXPECT_EQ(SubTod(&a, &b), 1800000.0);
    EXPECT_EQ(a.tv_sec, 100);

    struct timeval t1, t2;
    GetTod(&t1);
    GetTod(&t2);
    EXPECT_GE(SubTod(&t2, &t1), 0.0);
    EXPECT_EQ(timerSleep(0), 1);
}
