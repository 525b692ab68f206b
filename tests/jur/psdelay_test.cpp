// Short waits: no time for 0, the whole time through signals, and the
// process's interval timer and SIGALRM handling left as they were.
#include "jur/psdelay.h"

#include <gtest/gtest.h>
#include <csignal>
#include <ctime>
#include <sys/time.h>

static double monoMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static volatile sig_atomic_t alarms = 0;
static void countAlarm(int) { alarms = alarms + 1; }

TEST(PsDelay, ZeroReturnsAtOnce)
{
    double t0 = monoMs();
    EXPECT_EQ(psDelay(0), 0);
    EXPECT_EQ(psDelay(-5), 0);
    EXPECT_LT(monoMs() - t0, 50.0);   // a hang, not a speed, is what this catches
}

TEST(PsDelay, LeavesIntervalTimerAndAlarmAlone)
{
    struct sigaction sa = {}, before = {}, after = {};
    sa.sa_handler = countAlarm;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &before), 0);
    struct itimerval armed = {{0, 0}, {30, 0}}, now = {};
    ASSERT_EQ(setitimer(ITIMER_REAL, &armed, nullptr), 0);

    double t0 = monoMs();
    EXPECT_EQ(psDelay(20000), 0);
    EXPECT_GE(monoMs() - t0, 20.0);
    EXPECT_EQ(psDelay(800), 0);

    ASSERT_EQ(getitimer(ITIMER_REAL, &now), 0);
    EXPECT_GE(now.it_value.tv_sec, 29);   // still our 30-second timer
    ASSERT_EQ(sigaction(SIGALRM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, countAlarm);
    EXPECT_EQ(alarms, 0);

    struct itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &before, nullptr);
}

TEST(PsDelay, SignalsDoNotCutTheWaitShort)
{
    struct sigaction sa = {}, before = {};
    sa.sa_handler = countAlarm;   // no SA_RESTART: the sleep sees EINTR
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &before), 0);
    alarms = 0;
    struct itimerval every = {{0, 30000}, {0, 30000}}, off = {};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);

    double t0 = monoMs();
    EXPECT_EQ(psDelay(200000), 0);
    double waited = monoMs() - t0;
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &before, nullptr);
    EXPECT_GE(alarms, 2);
    EXPECT_GE(waited, 200.0);

    t0 = monoMs();
    psSuspendCPU(1);
    EXPECT_GE(monoMs() - t0, 1000.0);
}
