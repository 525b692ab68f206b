// The writer threads of a restore and the ring of jobs they share with the
// receiving thread: the receiving thread fills slots and publishes them by
// one index, the writers claim them by another and mark each done; the
// receiving thread takes them back in order. No lock: a writer sleeps only
// when there is nothing to claim and is woken once a batch waits, or when
// the receiving thread must wait for a job.
#include "engine/rcwriters.h"

#include "engine/rcprivate.h"
#include "fileaccess/fileprim.h"
#include "jur/psdirat.h"
#include "jur/psfile.h"
#include "jur/psthread.h"
#include "runtime/memheap.h"

#include <cerrno>
#include <new>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

namespace {

// Three writers: the receiving thread spends about a third of a small
// file's time on its own part (receive, names, reports), the writers the
// rest in the kernel; a fourth mostly waits on the directory's lock that
// every create and link in it takes.
constexpr int kWriters = 3;
// Jobs in flight: enough to keep the writers busy across a slow report,
// few enough that their buffers stay small (a job holds one data verb).
constexpr uint32_t kJobs = 64;
// Sleeping writers are woken once this many jobs wait for them: one wake
// serves many files.
constexpr uint32_t kBatch = 16;

}   // namespace

struct RcWriters {
    RcJob                 jobs[kJobs];
    psThread              threads[kWriters];
    int                   started = 0;
    std::atomic<uint32_t> tail{0};       // jobs given
    std::atomic<uint32_t> bell{0};       // rung to wake the writers, which sleep on it
    std::atomic<uint32_t> next{0};       // jobs claimed by a writer
    uint32_t              head = 0;      // jobs taken back (the receiving thread's)
    uint32_t              rungAt = 0;    // jobs given when the bell was rung last (the receiving thread's)
    std::atomic<int>      sleepers{0};
    std::atomic<uint32_t> finished{0};   // jobs done; the receiving thread sleeps on it
    std::atomic<int>      waiting{0};    // the receiving thread sleeps
    std::atomic<uint32_t> awaited{0};    // until this job is done
    std::atomic<bool>     quit{false};
};

RcDirHold::~RcDirHold()
{
    if (fd >= 0) psFioClose(fd);
}

namespace {

// The file work of a job, system calls only: created without a name,
// written, given its attributes and named; where a step is refused
// nothing stays.
void writeJob(RcJob* j)
{
    j->err = 0;
    const int fd = psOpenUnnamedAt(j->dirFd, j->createMode);
    if (fd < 0) {
        j->end = RcJobEnd::Create;
        j->err = errno;
        return;
    }
    j->end = RcJobEnd::Named;
    if (j->dataLength && psFioWriteAll(fd, j->verb.data() + j->dataOffset, j->dataLength, 0) < 0) {
        j->end = RcJobEnd::Write;
        j->err = errno;
    } else {
        // As the file layer does, a step of these that fails is no failure of the file.
        int attrErr = 0;
        psFioApplyAttr(fd, nullptr, &j->attr, &attrErr);
        if (psLinkUnnamed(fd, j->dirFd, j->linkName) != 0) {
            j->end = RcJobEnd::Name;
            j->err = errno;
        }
    }
    // Unnamed, the file goes with its descriptor.
    if (psFioClose(fd) != 0 && j->end == RcJobEnd::Named) {
        j->end = RcJobEnd::Close;
        j->err = errno;
        psUnlinkAt(j->dirFd, j->linkName);
    }
}

const uint32_t* word(const std::atomic<uint32_t>& a) { return reinterpret_cast<const uint32_t*>(&a); }

void ring(RcWriters* w)
{
    w->bell.fetch_add(1);
    psWordWake(word(w->bell));
}

void wakeWriters(RcWriters* w)
{
    if (w->sleepers.load() > 0) ring(w);
}

void* writer(void* arg)
{
    RcWriters* w = static_cast<RcWriters*>(arg);
    for (;;) {
        uint32_t n = w->next.load(std::memory_order_acquire);
        const uint32_t t = w->tail.load(std::memory_order_acquire);
        if (n != t) {
            if (!w->next.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) continue;
            RcJob* j = &w->jobs[n % kJobs];
            writeJob(j);
            j->done.store(true, std::memory_order_release);
            w->finished.fetch_add(1);
            if (w->waiting.load() > 0 && w->awaited.load() == n) psWordWake(word(w->finished));
            continue;
        }
        if (w->quit.load(std::memory_order_acquire)) break;
        w->sleepers.fetch_add(1);
        const uint32_t rung = w->bell.load();
        if (w->next.load() == w->tail.load() && !w->quit.load()) psWordWait(word(w->bell), rung);
        w->sleepers.fetch_sub(1);
    }
    return nullptr;
}

}   // namespace

void rcUnnameJob(RcJob* j)
{
    if (j->end == RcJobEnd::Named && j->dir && j->linkName) psUnlinkAt(j->dir->fd, j->linkName);
}

void rcClearJob(RcJob* j)
{
    RestData* rd = &j->rd;
    if (rd->dest) fmDeleteFileSpec(rd->dest);
    if (rd->finalName) ZQ_FREE(rd->finalName);
    rd->dest = nullptr;
    rd->finalName = nullptr;
    j->linkName = nullptr;
    j->entry = nullptr;
    j->dir.reset();
}

RcWriters* new_RcWriters()
{
    RcWriters* w = new (std::nothrow) RcWriters;
    if (!w) return nullptr;
    for (int i = 0; i < kWriters; ++i) {
        if (psThreadStart(&w->threads[i], writer, w) != 0) break;
        w->started++;
    }
    if (w->started == 0) {
        delete w;
        return nullptr;
    }
    return w;
}

void delete_RcWriters(RcWriters* w)
{
    if (!w) return;
    w->quit.store(true);
    ring(w);
    for (int i = 0; i < w->started; ++i) psThreadJoin(&w->threads[i]);
    const uint32_t given = w->tail.load();
    for (uint32_t i = w->head; i != given; ++i) {
        RcJob* j = &w->jobs[i % kJobs];
        rcUnnameJob(j);
        rcClearJob(j);
    }
    delete w;
}

RcJob* rcWritersJob(RcWriters* w)
{
    const uint32_t t = w->tail.load(std::memory_order_relaxed);
    if (t - w->head >= kJobs) return nullptr;
    RcJob* j = &w->jobs[t % kJobs];
    j->done.store(false, std::memory_order_relaxed);
    return j;
}

void rcWritersGive(RcWriters* w)
{
    const uint32_t t = w->tail.load(std::memory_order_relaxed) + 1;
    w->tail.store(t);
    // Once per batch: woken writers take a while to stop counting as asleep.
    if (t - w->next.load(std::memory_order_relaxed) >= kBatch && t - w->rungAt >= kBatch) {
        w->rungAt = t;
        wakeWriters(w);
    }
}

void rcWritersAwait(RcWriters* w, uint32_t n)
{
    const uint32_t given = w->tail.load(std::memory_order_relaxed) - w->head;
    if (given == 0) return;
    const uint32_t at = w->head + (n < given ? n : given) - 1;
    const RcJob* j = &w->jobs[at % kJobs];
    if (j->done.load(std::memory_order_acquire)) return;
    wakeWriters(w);
    w->awaited.store(at);
    w->waiting.fetch_add(1);
    for (;;) {
        const uint32_t seen = w->finished.load();
        if (j->done.load(std::memory_order_acquire)) break;
        psWordWait(word(w->finished), seen);
    }
    w->waiting.fetch_sub(1);
}

RcJob* rcWritersNext(RcWriters* w, bool wait)
{
    if (w->head == w->tail.load(std::memory_order_relaxed)) return nullptr;
    RcJob* j = &w->jobs[w->head % kJobs];
    if (!j->done.load(std::memory_order_acquire)) {
        if (!wait) return nullptr;
        rcWritersAwait(w, 1);
    }
    w->head++;
    return j;
}
