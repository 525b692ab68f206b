// The write-behind worker: FIO_BEHIND_BUFFERS buffers in a ring. The caller
// fills one; the full ones wait, in order, for the worker; the worker takes
// the oldest under the mutex and writes it without.
#include "fileaccess/fiobehind.h"

#include "jur/psthread.h"
#include "runtime/memheap.h"

#include <cstring>

struct fioBehindPriv {
    psMutex          mu;
    psCond           cv;
    psThread         thread;
    fioBehindWriter* writer;
    void*            ctx;
    unsigned char*   buffers;
    uint64_t         at[FIO_BEHIND_BUFFERS];    // file offset of each buffer's bytes
    size_t           len[FIO_BEHIND_BUFFERS];
    int              head;       // the oldest full buffer (the worker's)
    int              queued;     // full buffers from head on
    int              err;        // errno of the write of buffer head; it stopped the worker
    int              reported;   // err was returned once
    int              quit;
    // The caller's, without the lock.
    int              fill;       // the buffer being filled
    size_t           filled;
    uint64_t         next;       // file offset of the next byte taken
};

namespace {

void* work(void* arg)
{
    fioBehindPriv* p = static_cast<fioBehindPriv*>(arg);
    psMutexLock(&p->mu);
    for (;;) {
        while (!p->quit && (p->queued == 0 || p->err)) psCondWait(&p->cv, &p->mu);
        if (p->quit) break;
        int i = p->head;
        psMutexUnlock(&p->mu);
        int err = p->writer(p->ctx, p->buffers + (size_t)i * FIO_BEHIND_BUFFER, p->len[i], p->at[i]);
        psMutexLock(&p->mu);
        if (err) {
            p->err = err;
            p->reported = 0;
        } else {
            p->head = (p->head + 1) % FIO_BEHIND_BUFFERS;
            p->queued--;
        }
        psCondBroadcast(&p->cv);
    }
    psMutexUnlock(&p->mu);
    return nullptr;
}

// Under the lock, on entry to put and settle: a failure not said yet is
// said now; one said already is written again from here on.
int seen(fioBehindPriv* p)
{
    if (!p->err) return 0;
    if (!p->reported) {
        p->reported = 1;
        return p->err;
    }
    p->err = 0;
    psCondBroadcast(&p->cv);
    return 0;
}

// Under the lock: the failure that stopped the worker, said now.
int failed(fioBehindPriv* p)
{
    if (!p->err) return 0;
    p->reported = 1;
    return p->err;
}

// Under the lock: the buffer being filled goes to the worker.
void hand(fioBehindPriv* p)
{
    p->at[p->fill] = p->next - p->filled;
    p->len[p->fill] = p->filled;
    p->queued++;
    p->fill = (p->fill + 1) % FIO_BEHIND_BUFFERS;
    p->filled = 0;
    psCondBroadcast(&p->cv);
}

// The caller's: the buffer to fill, once the worker is done with it; null
// when a failure came meanwhile.
unsigned char* fillPlace(fioBehindPriv* p)
{
    if (p->filled == 0) {
        psMutexLock(&p->mu);
        while (p->queued == FIO_BEHIND_BUFFERS && !p->err) psCondWait(&p->cv, &p->mu);
        bool stop = p->err != 0;
        psMutexUnlock(&p->mu);
        if (stop) return nullptr;
    }
    return p->buffers + (size_t)p->fill * FIO_BEHIND_BUFFER + p->filled;
}

void took(fioBehind* b, size_t n)
{
    fioBehindPriv* p = b->priv;
    p->filled += n;
    p->next += n;
    if (p->filled == FIO_BEHIND_BUFFER) {
        psMutexLock(&p->mu);
        hand(p);
        psMutexUnlock(&p->mu);
    }
}

unsigned char* room(fioBehind* b, size_t n, size_t* room)
{
    fioBehindPriv* p = b->priv;
    *room = 0;
    psMutexLock(&p->mu);
    bool failing = p->err != 0;
    psMutexUnlock(&p->mu);
    unsigned char* at = failing || n == 0 ? nullptr : fillPlace(p);
    if (at) *room = FIO_BEHIND_BUFFER - p->filled < n ? FIO_BEHIND_BUFFER - p->filled : n;
    return at;
}

int put(fioBehind* b, const unsigned char* src, size_t n, size_t* taken)
{
    fioBehindPriv* p = b->priv;
    *taken = 0;
    psMutexLock(&p->mu);
    int err = seen(p);
    psMutexUnlock(&p->mu);
    while (!err && n) {
        // The buffer to fill may still wait for the worker. A failure
        // seen after some bytes were taken is said at the next call: a
        // write that fails takes nothing.
        unsigned char* at = fillPlace(p);
        if (!at) {
            if (*taken == 0) {
                psMutexLock(&p->mu);
                err = failed(p);
                psMutexUnlock(&p->mu);
            }
            break;
        }
        size_t m = FIO_BEHIND_BUFFER - p->filled;
        if (m > n) m = n;
        memcpy(at, src, m);
        src += m;
        n -= m;
        *taken += m;
        took(b, m);
    }
    return err;
}

int settle(fioBehind* b)
{
    fioBehindPriv* p = b->priv;
    psMutexLock(&p->mu);
    int err = seen(p);
    if (!err) {
        if (p->filled) hand(p);
        while (p->queued && !p->err) psCondWait(&p->cv, &p->mu);
        err = failed(p);
    }
    psMutexUnlock(&p->mu);
    return err;
}

}   // namespace

fioBehind* new_fioBehind(fioBehindWriter* writer, void* ctx, uint64_t off)
{
    fioBehind* b = static_cast<fioBehind*>(ZQ_CALLOC(1, sizeof(fioBehind)));
    fioBehindPriv* p = static_cast<fioBehindPriv*>(ZQ_CALLOC(1, sizeof(fioBehindPriv)));
    unsigned char* buffers = static_cast<unsigned char*>(ZQ_MALLOC((size_t)FIO_BEHIND_BUFFERS * FIO_BEHIND_BUFFER));
    if (b && p && buffers) {
        p->writer = writer;
        p->ctx = ctx;
        p->buffers = buffers;
        p->next = off;
        psMutexInit(&p->mu);
        psCondInit(&p->cv);
        if (psThreadStart(&p->thread, work, p) == 0) {
            b->put = put;
            b->room = room;
            b->took = took;
            b->settle = settle;
            b->priv = p;
            return b;
        }
        psCondDestroy(&p->cv);
        psMutexDestroy(&p->mu);
    }
    ZQ_FREE(buffers);
    ZQ_FREE(p);
    ZQ_FREE(b);
    return nullptr;
}

void delete_fioBehind(fioBehind* b)
{
    if (!b) return;
    fioBehindPriv* p = b->priv;
    psMutexLock(&p->mu);
    p->quit = 1;
    psCondBroadcast(&p->cv);
    psMutexUnlock(&p->mu);
    psThreadJoin(&p->thread);
    psCondDestroy(&p->cv);
    psMutexDestroy(&p->mu);
    ZQ_FREE(p->buffers);
    ZQ_FREE(p);
    ZQ_FREE(b);
}
