// The read-ahead worker and its queue. The main thread plans (entries and
// their names in its own heap blocks), the worker walks the plan under the
// mutex and fills the slots; an entry the send has passed is let go by
// whichever side holds it. With status calls through the helper the send
// waits for the worker no longer than one such call may take: a worker
// hung in a call is left there, and nothing is read ahead until it is back.
#include "fileaccess/fioahead.h"

#include "fileaccess/statcli.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/psprivilege.h"
#include "jur/psthread.h"
#include "runtime/int64.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/testflags.h"

#include <cerrno>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

enum : uint8_t { E_PLANNED, E_WORKING, E_READY, E_FAILED, E_TAKEN, E_DROPPED };

struct Entry {
    const fileSpec_t* spec;
    size_t            name;    // offset of its path in the names block
    uint32_t          want;    // bytes of the head
    uint32_t          len;     // bytes read
    uint32_t          pos;     // bytes served
    int               fd;
    int               slot;    // its buffer, -1 none
    int               err;     // errno of a failed open
    uint8_t           state;
    uint64_t          dev, ino;   // the opened object, as fstat showed it
    uint32_t          mode;
};

thread_local fioAhead* bound = nullptr;

// Descriptors handed back and not yet closed: at most CLOSING_MAX with the
// worker and HANDED_MAX with the send; beyond that the send closes its own.
constexpr int CLOSING_MAX = FIO_AHEAD_FILES;
constexpr int HANDED_MAX  = FIO_AHEAD_FILES / 4;
constexpr int CLOSE_BATCH = FIO_AHEAD_FILES / 4;   // the least the idle worker is woken for

// The directory of the worker's last open, held open while its files
// follow each other: each is opened by its last name below it, the
// directory's part of the name looked up once for all of them.
struct DirAt {
    int    fd;
    size_t len;    // bytes of path
    char   path[PATH_MAX];
};

}   // namespace

struct fioAheadPriv {
    psMutex        mu;
    psCond         cv;
    psThread       thread;
    int            quit;
    int            live;        // the worker may go on with the plan
    int            busy;        // the worker is between taking and storing an entry
    int            waiting;     // the worker waits for a change
    int            full;        // it ran out of slots and waits for a quarter of them
    int            watchers;    // the send waits for the worker
    int            given[FIO_AHEAD_FILES];   // slots the send is done with, given back at its next take
    int            givenCount;
    // Descriptors the send is done with: kept open until closed here, so
    // that their numbers are not given out again before that. The send
    // puts them aside without the lock and passes them on at its next
    // take; the worker closes them in batches before it sleeps or while
    // well ahead of the send. A worker behind the send leaves them be, and
    // past HANDED_MAX the send closes its own: it never waits on a close.
    int            handed[HANDED_MAX];
    int            handedCount;
    int            closing[CLOSING_MAX];
    int            closingCount;
    Entry*         entries;
    int            cap, count;
    int            next;        // the worker's next entry
    int            cursor;      // the send's next entry
    char*          names;
    size_t         namesCap, namesUsed;
    unsigned char* buffers;     // FIO_AHEAD_FILES slots of FIO_AHEAD_HEAD bytes
    int            freeSlots[FIO_AHEAD_FILES];
    int            freeCount;
    int            held;        // descriptors read ahead, not taken
    int            current;     // the entry the send reads, -1 none
    long           taken;
    long long      waitMillis;  // the longest the send waits for the worker, 0 no limit
    int            stuck;       // the worker was left in a call that did not return in time
    int            off;         // nothing is read ahead for this plan (the send's own)
    DirAt          dir;         // the worker's while it is busy; closed at the end of the plan
};

namespace {

void freeSlot(fioAheadPriv* p, Entry* e)
{
    if (e->slot < 0) return;
    p->freeSlots[p->freeCount++] = e->slot;
    e->slot = -1;
}

// Lets go of entry e (the mutex held): what the worker holds, it closes.
void drop(fioAheadPriv* p, Entry* e)
{
    switch (e->state) {
    case E_READY:
        psFioClose(e->fd);
        e->fd = -1;
        p->held--;
        freeSlot(p, e);
        e->state = E_DROPPED;
        break;
    case E_PLANNED: case E_WORKING: e->state = E_DROPPED; break;
    default: break;
    }
}

// After the send gave slots or descriptors back (the mutex held): the
// worker sleeps and now has something to do, a file to open or a batch to
// close. It is woken after the mutex is let go, so that it does not wake
// only to wait for the mutex.
bool workerToWake(const fioAheadPriv* p)
{
    if (!p->waiting) return false;
    const bool files = (p->next > p->cursor ? p->next : p->cursor) < p->count && p->freeCount > 0 &&
                       (!p->full || p->freeCount >= FIO_AHEAD_FILES / 4);
    return files || p->closingCount >= CLOSE_BATCH;
}

// Closes every descriptor handed back and not taken out by the worker (the
// mutex held, on the send's thread).
void closeHanded(fioAheadPriv* p)
{
    while (p->closingCount > 0) psFioClose(p->closing[--p->closingCount]);
    while (p->handedCount > 0) psFioClose(p->handed[--p->handedCount]);
}

// The slots and descriptors the send is done with (the mutex held); what
// the worker has no room for stays with the send.
void giveBack(fioAheadPriv* p)
{
    while (p->givenCount > 0) p->freeSlots[p->freeCount++] = p->given[--p->givenCount];
    int n = CLOSING_MAX - p->closingCount;
    if (n > p->handedCount) n = p->handedCount;
    memcpy(p->closing + p->closingCount, p->handed, sizeof(int) * size_t(n));
    p->closingCount += n;
    p->handedCount -= n;
    memmove(p->handed, p->handed + n, sizeof(int) * size_t(p->handedCount));
}

void dropFrom(fioAheadPriv* p, int from, int to)
{
    for (int i = from; i < to; ++i) drop(p, &p->entries[i]);
}

void closeDir(DirAt* d)
{
    if (d->fd >= 0) psFioClose(d->fd);
    d->fd = -1;
}

// The open of the plain backup read, below the directory held open when
// the name is in it. A last name that is a link now is not followed: the
// send opens that one itself, as it does every file the worker could not.
int openAhead(DirAt* d, const char* path)
{
    const char* slash = strrchr(path, '/');
    const size_t len = slash ? size_t(slash - path) : 0;
    if (len == 0 || len >= sizeof d->path) return psFioOpen(path, O_RDONLY | O_NONBLOCK, 0);
    if (d->fd < 0 || d->len != len || memcmp(d->path, path, len) != 0) {
        closeDir(d);
        memcpy(d->path, path, len);
        d->path[len] = '\0';
        d->len = len;
        d->fd = psFioOpen(d->path, O_PATH | O_DIRECTORY, 0);
        if (d->fd < 0) return psFioOpen(path, O_RDONLY | O_NONBLOCK, 0);
    }
    return psOpenAt(d->fd, slash + 1, O_RDONLY | O_NONBLOCK, 0);
}

// One entry outside the mutex: the open of the plain backup read, then the
// head when the object still is a regular file.
void readAhead(DirAt* d, const char* path, uint32_t want, unsigned char* buf, int* fd, uint32_t* len, int* err,
               struct stat* st)
{
    *len = 0;
    *err = 0;
    *fd = openAhead(d, path);
    if (*fd < 0) {
        *err = errno;
        return;
    }
    ssize_t n = -1;
    if (psFioFstat(*fd, st) == 0 && S_ISREG(st->st_mode)) n = want ? psFioRead(*fd, buf, want) : 0;
    if (n < 0) {   // left to the send, which sees the object as it is
        psFioClose(*fd);
        *fd = -1;
        return;
    }
    *len = (uint32_t)n;
}

void* worker(void* arg)
{
    auto* p = static_cast<fioAheadPriv*>(arg);
    int batch[CLOSING_MAX];
    // The send waits for what was just stored: told once the mutex is let go.
    bool tell = false;
    psMutexLock(&p->mu);
    while (!p->quit) {
        if (p->next < p->cursor) p->next = p->cursor;
        while (p->next < p->count && p->entries[p->next].state != E_PLANNED) p->next++;
        // Once full, the worker sleeps until a quarter of the slots came
        // back, rather than waking for each one.
        const bool idle = !p->live || p->next >= p->count || p->freeCount == 0 ||
                          (p->full && p->freeCount < FIO_AHEAD_FILES / 4);
        // It closes what the send handed back before it sleeps, or while
        // well ahead of the send; behind it, it leaves them to the send.
        if (p->closingCount > 0 &&
            (idle || (p->closingCount >= CLOSE_BATCH && p->held >= FIO_AHEAD_FILES / 2))) {
            // Taken out of the list under the mutex: each is closed once,
            // by whoever empties the list.
            const int n = p->closingCount;
            memcpy(batch, p->closing, sizeof(int) * size_t(n));
            p->closingCount = 0;
            p->busy = 1;
            psMutexUnlock(&p->mu);
            if (tell) psCondBroadcast(&p->cv);
            for (int i = 0; i < n; ++i) psFioClose(batch[i]);
            psMutexLock(&p->mu);
            p->busy = 0;
            p->stuck = 0;
            tell = p->watchers != 0;
            continue;
        }
        if (idle) {
            if (tell) psCondBroadcast(&p->cv);
            tell = false;
            p->full = p->freeCount == 0 ? 1 : p->full;
            p->waiting = 1;
            psCondWait(&p->cv, &p->mu);
            p->waiting = 0;
            continue;
        }
        p->full = 0;
        Entry* e = &p->entries[p->next++];
        e->state = E_WORKING;
        e->slot = p->freeSlots[--p->freeCount];
        unsigned char* buf = p->buffers + size_t(e->slot) * FIO_AHEAD_HEAD;
        const char* path = p->names + e->name;
        const uint32_t want = e->want;
        p->busy = 1;
        psMutexUnlock(&p->mu);
        if (tell) psCondBroadcast(&p->cv);
        int fd, err;
        uint32_t len;
        struct stat st;
        readAhead(&p->dir, path, want, buf, &fd, &len, &err, &st);
        psMutexLock(&p->mu);
        p->busy = 0;
        p->stuck = 0;
        if (e->state == E_DROPPED || !p->live) {
            if (fd >= 0) psFioClose(fd);
            freeSlot(p, e);
            e->state = E_DROPPED;
        } else if (fd < 0) {
            freeSlot(p, e);
            e->err = err;
            e->state = E_FAILED;
        } else {
            e->fd = fd;
            e->len = len;
            e->dev = uint64_t(st.st_dev);
            e->ino = uint64_t(st.st_ino);
            e->mode = uint32_t(st.st_mode);
            e->state = E_READY;
            p->held++;
        }
        tell = p->watchers != 0;
    }
    if (tell) psCondBroadcast(&p->cv);
    psMutexUnlock(&p->mu);
    closeDir(&p->dir);
    return nullptr;
}

// Waits for a change while the worker is out (the mutex held): false when
// the send's limit passed first, the worker then left in its call.
bool awaitWorker(fioAheadPriv* p, long long deadline)
{
    p->watchers++;
    bool woken = true;
    if (!p->waitMillis) psCondWait(&p->cv, &p->mu);
    else woken = psCondWaitUntil(&p->cv, &p->mu, deadline) == 0;
    p->watchers--;
    if (!woken && p->busy) p->stuck = 1;
    return woken;
}

long long deadlineOf(const fioAheadPriv* p) { return p->waitMillis ? psCondClockMillis() + p->waitMillis : 0; }

// Ends the plan; true when the worker is still out in a call it was left in.
bool endPlan(fioAheadPriv* p)
{
    psMutexLock(&p->mu);
    p->live = 0;
    if (p->current >= 0) freeSlot(p, &p->entries[p->current]);
    p->current = -1;
    giveBack(p);
    closeHanded(p);
    dropFrom(p, p->cursor, p->count);
    // A worker out in a call holds its entry, its name and its slot: they
    // stay as they are (the entry dropped) until it is back.
    const long long deadline = deadlineOf(p);
    while (p->busy && !p->stuck)
        if (!awaitWorker(p, deadline)) break;
    if (!p->busy) closeDir(&p->dir);
    p->count = p->cursor = p->next = 0;
    p->namesUsed = 0;
    p->full = 0;
    const bool stuck = p->stuck;
    psMutexUnlock(&p->mu);
    return stuck;
}

void finishPlan(fioAhead* ah) { endPlan(ah->priv); }

bool safeHere()
{
    // A stronger process than its caller checks access before every open;
    // the test flag fails the reads themselves.
    return psCallerEnvTrusted() && !trTestVec[TF_RETURNRC].set;
}

int planFiles(fioAhead* ah, int count)
{
    fioAheadPriv* p = ah->priv;
    const bool stuck = endPlan(p);
    p->off = 1;
    if (count < 2 || !safeHere() || stuck) return RC_OK;
    // The send waits for an open no longer than for a status call.
    p->waitMillis = 1000LL * zqvStatCallSeconds();
    if (!p->buffers) {
        p->buffers = static_cast<unsigned char*>(ZQ_MALLOC(size_t(FIO_AHEAD_FILES) * FIO_AHEAD_HEAD));
        if (!p->buffers) return RC_NO_MEMORY;
    }
    if (count > p->cap) {
        auto* e = static_cast<Entry*>(ZQ_MALLOC(sizeof(Entry) * size_t(count)));
        if (!e) return RC_NO_MEMORY;
        if (p->entries) ZQ_FREE(p->entries);
        p->entries = e;
        p->cap = count;
    }
    p->off = 0;
    return RC_OK;
}

void addFile(fioAhead* ah, fileSpec_t* spec, const Attrib* attr)
{
    fioAheadPriv* p = ah->priv;
    if (p->off || p->live || p->count >= p->cap || !spec || !attr) return;
    const uint64_t size = pkTo64(attr->size);
    if (spec->dirFdSet || (spec->nameSpace != 0 && spec->nameSpace != FM_NS_LOCAL)) return;
    if (attrKind(attr->objType) != ATTR_KIND_FILE || (attr->mode & S_IFMT) != S_IFREG) return;
    if (size == 0 || !fioIsFilesizeSupported(attr)) return;
    const char* path = fmGetFullName(spec);
    if (!path) return;
    const size_t n = strlen(path) + 1;
    if (p->namesUsed + n > p->namesCap) {
        size_t cap = p->namesCap ? p->namesCap : 16384;
        while (cap < p->namesUsed + n) cap *= 2;
        auto* names = static_cast<char*>(ZQ_MALLOC(cap));
        if (!names) return;
        if (p->namesUsed) memcpy(names, p->names, p->namesUsed);
        if (p->names) ZQ_FREE(p->names);
        p->names = names;
        p->namesCap = cap;
    }
    memcpy(p->names + p->namesUsed, path, n);
    Entry& e = p->entries[p->count++];
    e = Entry{spec, p->namesUsed, size < FIO_AHEAD_HEAD ? uint32_t(size) : FIO_AHEAD_HEAD, 0, 0, -1, -1, 0,
              E_PLANNED, 0, 0, 0};
    p->namesUsed += n;
}

void startPlan(fioAhead* ah)
{
    fioAheadPriv* p = ah->priv;
    if (p->count < 2 || p->off) {
        p->count = 0;
        return;
    }
    if (!p->thread.started && psThreadStart(&p->thread, worker, p) != 0) {
        p->count = 0;
        return;
    }
    psMutexLock(&p->mu);
    p->live = 1;
    psCondBroadcast(&p->cv);
    psMutexUnlock(&p->mu);
}

}   // namespace

fioAhead* new_fioAhead()
{
    auto* ah = static_cast<fioAhead*>(ZQ_CALLOC(1, sizeof(fioAhead)));
    if (!ah) return nullptr;
    ah->priv = static_cast<fioAheadPriv*>(ZQ_CALLOC(1, sizeof(fioAheadPriv)));
    if (!ah->priv) {
        ZQ_FREE(ah);
        return nullptr;
    }
    fioAheadPriv* p = ah->priv;
    psMutexInit(&p->mu);
    psCondInit(&p->cv);
    p->current = -1;
    p->off = 1;
    p->dir.fd = -1;
    p->freeCount = FIO_AHEAD_FILES;
    for (int i = 0; i < FIO_AHEAD_FILES; ++i) p->freeSlots[i] = i;
    ah->plan = planFiles;
    ah->add = addFile;
    ah->start = startPlan;
    ah->finish = finishPlan;
    return ah;
}

void delete_fioAhead(fioAhead* ah)
{
    if (!ah) return;
    if (bound == ah) bound = nullptr;
    finishPlan(ah);
    fioAheadPriv* p = ah->priv;
    psMutexLock(&p->mu);
    p->quit = 1;
    const bool out = p->stuck;
    psCondBroadcast(&p->cv);
    psMutexUnlock(&p->mu);
    if (out) {
        // Still in a call that did not return: the worker keeps its queue
        // and ends by itself when the call does.
        psThreadDetach(&p->thread);
        ZQ_FREE(ah);
        return;
    }
    psThreadJoin(&p->thread);
    psCondDestroy(&p->cv);
    psMutexDestroy(&p->mu);
    if (p->entries) ZQ_FREE(p->entries);
    if (p->names) ZQ_FREE(p->names);
    if (p->buffers) ZQ_FREE(p->buffers);
    ZQ_FREE(p);
    ZQ_FREE(ah);
}

void fioAheadBind(fioAhead* ah) { bound = ah; }

int fioAheadTake(const fileSpec_t* spec, const char* path)
{
    fioAheadPriv* p = bound ? bound->priv : nullptr;
    if (!p || !p->live || !path) return -1;
    psMutexLock(&p->mu);
    int i = p->cursor;
    while (i < p->count && p->entries[i].spec != spec) ++i;
    int fd = -1;
    giveBack(p);
    if (i < p->count) {
        Entry* e = &p->entries[i];
        dropFrom(p, p->cursor, i);
        p->cursor = i + 1;
        const long long deadline = deadlineOf(p);
        bool late = false;
        while (e->state == E_WORKING && !late) late = !awaitWorker(p, deadline) && e->state == E_WORKING;
        if (late) {
            // Its open hangs: given up like a status call that timed out,
            // and nothing more is read ahead until the worker is back.
            p->stuck = 1;
            p->live = 0;
            closeHanded(p);
            dropFrom(p, i, p->count);
            psMutexUnlock(&p->mu);
            errno = ESTALE;
            return FIO_AHEAD_HUNG;
        }
        if (e->state == E_READY && strcmp(p->names + e->name, path) == 0) {
            e->state = E_TAKEN;
            p->held--;
            p->taken++;
            if (p->current >= 0) freeSlot(p, &p->entries[p->current]);
            p->current = i;
            fd = e->fd;
            if (e->len == 0) freeSlot(p, e);
        } else if (e->state == E_FAILED && (e->err == EMFILE || e->err == ENFILE)) {
            // Out of descriptors: the send's own open must not lack those held here.
            p->live = 0;
            closeHanded(p);
            dropFrom(p, p->cursor, p->count);
        } else {
            drop(p, e);
        }
    }
    const bool wake = workerToWake(p);
    psMutexUnlock(&p->mu);
    if (wake) psCondBroadcast(&p->cv);
    return fd;
}

int fioAheadServe(int fd, unsigned char* buf, uint32_t length, uint32_t* got)
{
    fioAheadPriv* p = bound ? bound->priv : nullptr;
    if (!p || p->current < 0) return 0;
    Entry* e = &p->entries[p->current];
    if (e->fd != fd || e->slot < 0 || e->pos >= e->len) return 0;
    uint32_t n = e->len - e->pos < length ? e->len - e->pos : length;
    memcpy(buf, p->buffers + size_t(e->slot) * FIO_AHEAD_HEAD + e->pos, n);
    e->pos += n;
    *got = n;
    return 1;
}

int fioAheadPending(int fd)
{
    fioAheadPriv* p = bound ? bound->priv : nullptr;
    if (!p || p->current < 0) return 0;
    const Entry* e = &p->entries[p->current];
    return e->fd == fd && e->slot >= 0 && e->pos < e->len;
}

int fioAheadIdentity(int fd, struct stat* st)
{
    fioAheadPriv* p = bound ? bound->priv : nullptr;
    if (!p || p->current < 0 || p->entries[p->current].fd != fd) return 0;
    const Entry* e = &p->entries[p->current];
    st->st_dev = dev_t(e->dev);
    st->st_ino = ino_t(e->ino);
    st->st_mode = mode_t(e->mode);
    return 1;
}

int fioAheadRelease(int fd)
{
    fioAheadPriv* p = bound ? bound->priv : nullptr;
    if (!p || p->current < 0 || p->entries[p->current].fd != fd) return 0;
    // The slot and the descriptor go back with the next take: no lock per
    // file here.
    Entry* e = &p->entries[p->current];
    e->fd = -1;
    if (e->slot >= 0) p->given[p->givenCount++] = e->slot;
    e->slot = -1;
    p->current = -1;
    if (p->handedCount == HANDED_MAX) return 0;
    p->handed[p->handedCount++] = fd;
    return 1;
}

void fioAheadGetCounts(fioAhead* ah, fioAheadCounts* out)
{
    out->taken = 0;
    out->held = 0;
    out->handed = 0;
    if (!ah) return;
    psMutexLock(&ah->priv->mu);
    out->taken = ah->priv->taken;
    out->held = ah->priv->held;
    out->handed = ah->priv->handedCount + ah->priv->closingCount;
    psMutexUnlock(&ah->priv->mu);
}
