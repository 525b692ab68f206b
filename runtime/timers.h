// Timers for reconnect waits, confirm intervals and scheduler sleeps, the
// phased sleep with a caller's callback, and time-of-day differences. All
// of them run on the monotonic clock, so that setting the wall clock
// neither fires nor stalls them.
#pragma once
#include <cstdint>
#include <sys/time.h>

struct zqTimer_t {
    double  startTime;   // monotonic seconds
    double  duration;    // seconds
    int32_t running;
};

zqTimer_t* zqCreateTimer();
void       zqDestroyTimer(zqTimer_t* timer);
void       zqStartTimer(zqTimer_t* timer, uint32_t seconds);
void       zqStopTimer(zqTimer_t* timer);
double     zqElapsedTime(const zqTimer_t* timer);
int        zqHasTimerPopped(zqTimer_t* timer);
double     zqTimeRemaining(const zqTimer_t* timer);
void       zqFormatTime(double seconds, uint32_t* hours, uint32_t* minutes, uint32_t* secs);

// Phases of zqvSleep's callback.
enum zqSleepPhase : int {
    ZQ_SLEEP_BEGIN   = 0,   // timer made, not yet started
    ZQ_SLEEP_POLL    = 1,   // answer RC_USER_ABORT to stop the sleep
    ZQ_SLEEP_POLLED  = 2,   // after each poll that did not stop it
    ZQ_SLEEP_STOPPED = 3,   // the end: the callback stopped it
    ZQ_SLEEP_TIMEUP  = 4,   // the end: the time ran out
    ZQ_SLEEP_WAIT    = 5,   // the callback waits here; zqvSleep itself never sleeps
};
typedef int (*zqSleepCallback_t)(int phase, zqTimer_t* timer, void* data);

// 1 when the time ran out, 0 when the callback stopped the sleep.
int zqvSleep(uint32_t seconds, zqSleepCallback_t callback, void* data);
int timerSleep(uint32_t seconds);

// Time of day on the monotonic clock, and microseconds from earlier to
// later; a later record below the earlier counts as the next day (its
// seconds are moved on by a day in place).
void   GetTod(struct timeval* now);
double SubTod(struct timeval* later, const struct timeval* earlier);
