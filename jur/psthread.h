// Threads of this system for a library worker: a thread that runs with
// every signal blocked (signals stay with the program's own threads), and
// the mutex and condition it shares with the thread that started it.
#pragma once
#include <cstdint>
#include <pthread.h>

struct psThread {
    pthread_t id;
    int       started;
};
struct psMutex {
    pthread_mutex_t m;
};
struct psCond {
    pthread_cond_t c;
};

// Starts fn(arg) on a new thread with all signals blocked; 0, or the errno.
int  psThreadStart(psThread* t, void* (*fn)(void*), void* arg);
// Waits for a started thread to end; nothing for one never started.
void psThreadJoin(psThread* t);
// Lets a started thread end on its own, never joined.
void psThreadDetach(psThread* t);

void psMutexInit(psMutex* m);
void psMutexDestroy(psMutex* m);
void psMutexLock(psMutex* m);
void psMutexUnlock(psMutex* m);

void psCondInit(psCond* c);
void psCondDestroy(psCond* c);
void psCondWait(psCond* c, psMutex* m);
// Waits at most until deadline (milliseconds of psCondClockMillis): 0 when
// woken, ETIMEDOUT when the deadline passed.
int  psCondWaitUntil(psCond* c, psMutex* m, long long deadline);
// The clock of the conditions' deadlines (monotonic), in milliseconds.
long long psCondClockMillis();
void psCondBroadcast(psCond* c);
// A word threads sleep on: psWordWait sleeps while *word is still seen
// (returning at once otherwise, or at a wake), psWordWake wakes all that
// sleep on it. No spinning: the caller checks its condition around it.
void psWordWait(const uint32_t* word, uint32_t seen);
void psWordWake(const uint32_t* word);
