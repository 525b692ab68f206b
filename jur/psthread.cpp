// Worker threads, mutexes and conditions of this system.
#include "jur/psthread.h"

#include <csignal>

int psThreadStart(psThread* t, void* (*fn)(void*), void* arg)
{
    t->started = 0;
    // The new thread inherits the mask: block everything around its
    // creation so that no signal is ever handled on it.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    int rc = pthread_create(&t->id, nullptr, fn, arg);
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

void psMutexInit(psMutex* m) { pthread_mutex_init(&m->m, nullptr); }
void psMutexDestroy(psMutex* m) { pthread_mutex_destroy(&m->m); }
void psMutexLock(psMutex* m) { pthread_mutex_lock(&m->m); }
void psMutexUnlock(psMutex* m) { pthread_mutex_unlock(&m->m); }

void psCondInit(psCond* c) { pthread_cond_init(&c->c, nullptr); }
void psCondDestroy(psCond* c) { pthread_cond_destroy(&c->c); }
void psCondWait(psCond* c, psMutex* m) { pthread_cond_wait(&c->c, &m->m); }
void psCondBroadcast(psCond* c) { pthread_cond_broadcast(&c->c); }
