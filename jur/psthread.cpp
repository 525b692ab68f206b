// Worker threads, mutexes and conditions of this system.
#include "jur/psthread.h"

#include <climits>
#include <cstdint>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

// Puts pthread threads, mutexes and conditions, and Linux futex words, behind small calls. The
// started field carries a thread's life: psThreadStart sets it on success, and psThreadJoin or
// psThreadDetach clears it, so a later call of either does nothing. Timed waits and
// psCondClockMillis share the monotonic clock, so a deadline is that clock's value plus the wait
// wanted.
int psThreadStart(psThread* t, void* (*fn)(void*), void* arg)
{
    t->started = 0;
    // The new thread inherits the mask: block everything around its
    // creation so that no signal is ever handled on it.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    int rc = pthread_create(&t->id, nullptr, fn, arg);
    // Put back whether or not the creation worked, or the caller would stay deaf to signals.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc == 0) t->started = 1;
    return rc;
}

void psThreadJoin(psThread* t)
{
    if (!t->started) return;
    pthread_join(t->id, nullptr);
    t->started = 0;
}

void psThreadDetach(psThread* t)
{
    if (!t->started) return;
    pthread_detach(t->id);
    t->started = 0;
}

void psMutexInit(psMutex* m) { pthread_mutex_init(&m->m, nullptr); }
void psMutexDestroy(psMutex* m) { pthread_mutex_destroy(&m->m); }
void psMutexLock(psMutex* m) { pthread_mutex_lock(&m->m); }
void psMutexUnlock(psMutex* m) { pthread_mutex_unlock(&m->m); }

void psCondInit(psCond* c)
{
    // Deadlines on the monotonic clock: a change of the date moves none.
    pthread_condattr_t a;
    pthread_condattr_init(&a);
    pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
    pthread_cond_init(&c->c, &a);
    pthread_condattr_destroy(&a);
}
void psCondDestroy(psCond* c) { pthread_cond_destroy(&c->c); }
void psCondWait(psCond* c, psMutex* m) { pthread_cond_wait(&c->c, &m->m); }
// The caller holds m, which is released during the wait and held again on return, after a time-out
// too. A 0 may be a spurious wake, so the condition has to be checked again.
int psCondWaitUntil(psCond* c, psMutex* m, long long deadline)
{
    struct timespec ts;
    // A deadline of 12345 becomes 12 s and 345000000 ns.
    ts.tv_sec = time_t(deadline / 1000);
    ts.tv_nsec = long(deadline % 1000) * 1000000L;
    return pthread_cond_timedwait(&c->c, &m->m, &ts) == ETIMEDOUT ? ETIMEDOUT : 0;
}

long long psCondClockMillis()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void psCondBroadcast(psCond* c) { pthread_cond_broadcast(&c->c); }

void psWordWait(const uint32_t* word, uint32_t seen)
{
    // The kernel compares the word with seen and goes to sleep as one step, so a change followed
    // by a wake just before this call is not missed. The private form works between threads of one
    // process only.
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void psWordWake(const uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0); }
