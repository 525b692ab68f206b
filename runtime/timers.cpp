// Timer records, the phased sleep and time-of-day differences, all on the
// monotonic clock.
#include "runtime/timers.h"
#include "jur/psdelay.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cmath>
#include <ctime>

// Measures time on the monotonic clock for polled timers, sleeps and time differences. A timer
// only records a start and a duration; nothing fires by itself, so the owner must keep asking
// zqHasTimerPopped. zqvSleep builds on this with a timer on its own stack and leaves the waiting
// to its callback.
static constexpr double US_PER_SEC  = 1000000.0;
static constexpr long   SECS_PER_DAY = 86400;

static double nowSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void initTimer(zqTimer_t* t)
{
    t->startTime = nowSeconds();
    t->duration  = 0;
    t->running   = 0;
}

zqTimer_t* zqCreateTimer()
{
    zqTimer_t* t = (zqTimer_t*)ZQ_MALLOC(sizeof(zqTimer_t));
    if (t) initTimer(t);
    return t;
}

void zqDestroyTimer(zqTimer_t* timer)
{
    if (timer) ZQ_FREE(timer);
}

void zqStartTimer(zqTimer_t* timer, uint32_t seconds)
{
    if (!timer) return;
    timer->startTime = nowSeconds();
    timer->duration  = seconds;
    timer->running   = 1;
}

void zqStopTimer(zqTimer_t* timer)
{
    if (timer) timer->running = 0;
}

double zqElapsedTime(const zqTimer_t* timer)
{
    return timer ? nowSeconds() - timer->startTime : 0;
}

int zqHasTimerPopped(zqTimer_t* timer)
{
    // A timer that is stopped, or was started with 0 seconds, never pops.
    if (!timer || !timer->running || timer->duration <= 0) return 0;
    if (zqElapsedTime(timer) < timer->duration) return 0;
    timer->startTime = nowSeconds();   // a running timer pops again after each further duration
    return 1;
}

double zqTimeRemaining(const zqTimer_t* timer)
{
    // 0 stands for a stopped timer as well as for one whose time is up.
    if (!timer || !timer->running) return 0;
    double left = timer->duration - zqElapsedTime(timer);
    return left > 0 ? left : 0;
}

void zqFormatTime(double seconds, uint32_t* hours, uint32_t* minutes, uint32_t* secs)
{
    // Rounds to whole seconds and clamps to the 32-bit range before the cast: 3725.4 becomes 3725,
    // that is 1 hour, 2 minutes and 5 seconds, and a negative time becomes 0.
    double r = std::round(seconds);
    uint32_t n = r <= 0 ? 0 : r >= 4294967295.0 ? 4294967295u : (uint32_t)r;
    *hours   = n / 3600;
    *minutes = n % 3600 / 60;
    *secs    = n % 60;
}

int zqvSleep(uint32_t seconds, zqSleepCallback_t callback, void* data)
{
    // The timer lives only for this call; a record of our own cannot fail.
    zqTimer_t timer;
    // The begin phase may look at the timer, so it needs valid fields before the real start below.
    initTimer(&timer);
    callback(ZQ_SLEEP_BEGIN, &timer, data);
    zqStartTimer(&timer, seconds);
    int answer = RC_CONTINUE;
    bool timeUp = false;
    do {
        // A sleep of no time is over at once (a zero-length timer never pops).
        if (seconds > 0 && !zqHasTimerPopped(&timer)) answer = callback(ZQ_SLEEP_POLL, &timer, data);
        else timeUp = true;
        if (answer != RC_USER_ABORT) callback(ZQ_SLEEP_POLLED, &timer, data);
        if (!timeUp && answer != RC_USER_ABORT) callback(ZQ_SLEEP_WAIT, &timer, data);
    } while (!timeUp && answer != RC_USER_ABORT);
    // After a time-out the pop has already restarted the timer, so the callback sees an elapsed
    // time near 0 here, not the full duration.
    callback(timeUp ? ZQ_SLEEP_TIMEUP : ZQ_SLEEP_STOPPED, &timer, data);
    return timeUp ? 1 : 0;
}

int timerSleep(uint32_t seconds)
{
    if (seconds) psSuspendCPU(seconds);
    return 1;
}

void GetTod(struct timeval* now)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    now->tv_sec  = ts.tv_sec;
    now->tv_usec = ts.tv_nsec / 1000;
}

double SubTod(struct timeval* later, const struct timeval* earlier)
{
    // Only the seconds decide: with later at 10 s and earlier at 86390 s, later becomes 86410 and
    // the result is 20 seconds. A negative microsecond difference is balanced by the seconds.
    if (later->tv_sec < earlier->tv_sec) later->tv_sec += SECS_PER_DAY;
    return (double)(later->tv_sec - earlier->tv_sec) * US_PER_SEC + (double)(later->tv_usec - earlier->tv_usec);
}
