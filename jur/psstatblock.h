// The block that the client and the stat helper share: 1212 bytes of
// native words at fixed offsets (both ends run on this host), read and
// written through memcpy so that no struct layout is assumed, and behind
// it, when the segment has room, the words of the memory exchange below.
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

constexpr int SHB_SEMSET   = 0;      // semaphore set id
constexpr int SHB_OP       = 4;      // operation
constexpr int SHB_ARG      = 8;      // argument, passed through
constexpr int SHB_ERRNO    = 12;     // errno of the helper's call
constexpr int SHB_RESULT   = 16;     // the call's result
constexpr int SHB_WAIT0    = 20;     // semaphore operation: wait for semaphore 0 to be zero
constexpr int SHB_WAIT1    = 26;     // semaphore operation on semaphore 1
constexpr int SHB_AREA     = 32;     // the statvfs or stat record
constexpr int SHB_AREA_LEN = 156;
constexpr int SHB_PATH     = 188;    // the path, terminated
constexpr int SHB_PATH_LEN = 1024;
constexpr int SHB_SIZE     = 1212;

// The memory exchange behind the block. While both ends are awake they
// hand requests and answers over in memory alone; the kernel is entered
// only by an end that goes to sleep and by the end that finds it asleep.
// The client numbers its requests n = 1, 2, ... and stores n in SHB_REQ_SEQ
// once request n is in the block; the helper stores n in SHB_ANS_SEQ once
// its answer is. An end about to sleep sets its sleep word, then looks once
// more for the number it waits for and sleeps on that sequence word (a
// futex: the sleep does not begin when the word has changed); the other end
// stores its number, then reads that sleep word, and only when it is set
// wakes the sleeper. Each side stores before it loads, with a full fence
// between, so that at least one of them sees the other: no wake-up is
// lost, and a late one only makes the sleeper look again. The helper says
// it speaks this exchange by storing SHB_EXCHANGE_VERSION in
// SHB_MEM_EXCHANGE before it reports ready; with a helper that does not, or
// a segment too small for these words, the semaphores alone carry every
// request.
// Each word has a cache line of its own (the segment starts on a page), so
// that the end watching one does not take the line from the end writing it.
constexpr int SHB_REQ_SEQ       = 1216;
constexpr int SHB_ANS_SEQ       = 1280;
constexpr int SHB_HELPER_SLEEPS = 1344;
constexpr int SHB_CLIENT_SLEEPS = 1408;
constexpr int SHB_MEM_EXCHANGE  = 1412;   // SHB_EXCHANGE_VERSION: the helper speaks the memory exchange
constexpr uint32_t SHB_EXCHANGE_VERSION = 4;   // ends sleep on the sequence words; batches of 512 names

// A batch: the status of up to SHB_BATCH_MAX names in the directory at
// SHB_PATH, which the helper opens and checks to be the one of the given
// device and inode (else the call's result is -1, errno ESTALE), one
// result after the other; SHB_BATCH_DONE counts the results in the block,
// so that a waiting client sees the helper still at work. A name slot and
// a result hold native words at fixed offsets like the block.
constexpr int SHB_BATCH_MAX       = 512;
constexpr int SHB_BATCH_DONE      = 1472;
constexpr int SHB_BATCH_COUNT     = 1536;
constexpr int SHB_BATCH_DEV       = 1544;   // 8 bytes
constexpr int SHB_BATCH_INO       = 1552;   // 8 bytes
constexpr int SHB_BATCH_NAMES     = 2048;   // SHB_BATCH_MAX slots of SHB_NAME_SLOT bytes, terminated
constexpr int SHB_NAME_SLOT       = 256;
constexpr int SHB_BATCH_RESULTS   = SHB_BATCH_NAMES + SHB_BATCH_MAX * SHB_NAME_SLOT;
constexpr int SHB_RESULT_RC       = 0;      // in a result: the call's result, its errno, the stat record
constexpr int SHB_RESULT_ERRNO    = 4;
constexpr int SHB_RESULT_STAT     = 8;
constexpr int SHB_RESULT_SLOT     = 160;
constexpr int SHB_SEGMENT_SIZE    = SHB_BATCH_RESULTS + SHB_BATCH_MAX * SHB_RESULT_SLOT;   // the segment the client makes
constexpr uint32_t SHB_SEQ_WRAP = 1u << 30;   // request numbers run from 1 to this, then again

inline uint32_t shbNextSeq(uint32_t n) { return n >= SHB_SEQ_WRAP ? 1 : n + 1; }

// Operations; the last two take a batch.
enum : int32_t { SHB_OP_STATFS = 0, SHB_OP_STATVFS = 1, SHB_OP_STAT = 2, SHB_OP_LSTAT = 3, SHB_OP_FULLSTAT = 4,
                 SHB_OP_STAT_NAMES = 5, SHB_OP_LSTAT_NAMES = 6 };

// Semaphores: 0 is 1 while the client waits; 1 is 1 while the helper waits.
constexpr int SHB_SEM_CLIENT = 0, SHB_SEM_HELPER = 1;

// This platform's records fit the area the block has for them.
static_assert(sizeof(struct stat) <= SHB_AREA_LEN, "struct stat exceeds the result area");
static_assert(sizeof(struct statvfs) <= SHB_AREA_LEN, "struct statvfs exceeds the result area");
static_assert(SHB_RESULT_STAT + sizeof(struct stat) <= SHB_RESULT_SLOT, "struct stat exceeds a batch result");

// Bytes of the record an operation returns (0 for an unknown one).
inline int shbResultLen(int32_t op)
{
    if (op == SHB_OP_STATFS || op == SHB_OP_STATVFS) return int(sizeof(struct statvfs));
    if (op == SHB_OP_STAT || op == SHB_OP_LSTAT) return int(sizeof(struct stat));
    return 0;
}

inline int32_t shbGet(const void* block, int off)
{
    int32_t v;
    memcpy(&v, static_cast<const char*>(block) + off, sizeof v);
    return v;
}
inline void shbPut(void* block, int off, int32_t v)
{
    memcpy(static_cast<char*>(block) + off, &v, sizeof v);
}
inline uint64_t shbGet64(const void* block, int off)
{
    uint64_t v;
    memcpy(&v, static_cast<const char*>(block) + off, sizeof v);
    return v;
}
inline void shbPut64(void* block, int off, uint64_t v)
{
    memcpy(static_cast<char*>(block) + off, &v, sizeof v);
}
// A 6-byte semaphore operation (number, operation, flags), native shorts.
inline void shbPutSemOp(void* block, int off, int16_t num, int16_t op, int16_t flags)
{
    int16_t v[3] = {num, op, flags};
    memcpy(static_cast<char*>(block) + off, v, sizeof v);
}

// How long a waiting end watches in memory before it sleeps in the
// kernel: the other end usually answers within a few microseconds, and a
// sleep and wake-up on each side costs far more than the call itself. No
// longer than a watch spins (SHB_SPIN_MICROS): a yield between looks gives
// the processor away on a busy machine for a whole slice (milliseconds)
// while the answer may be there already, where a sleep is ended by the
// answer itself.
constexpr long SHB_POLL_MICROS = 5;

inline uint32_t shbLoadSeq(const void* block, int off)
{
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(static_cast<const char*>(block) + off), __ATOMIC_ACQUIRE);
}
inline void shbStoreSeq(void* block, int off, uint32_t v)
{
    __atomic_store_n(reinterpret_cast<uint32_t*>(static_cast<char*>(block) + off), v, __ATOMIC_RELEASE);
}
// A store that a later load of the other end's word cannot pass (the fence
// of the memory exchange).
inline void shbStoreFenced(void* block, int off, uint32_t v)
{
    __atomic_store_n(reinterpret_cast<uint32_t*>(static_cast<char*>(block) + off), v, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

inline void shbCpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// How long a watch spins before it yields the processor between looks: on
// a busy machine the other end may be waiting for this very processor.
constexpr long SHB_SPIN_MICROS = 5;

// Watches, at most micros, until seen() holds: 1 when it did, 0 otherwise
// (the caller then sleeps on its semaphore).
template <class Seen> inline int shbWatchFor(Seen seen, long micros)
{
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long spent = 0;
    for (unsigned spins = 0;; spins++) {
        if (seen()) return 1;
        if (spent < SHB_SPIN_MICROS) shbCpuRelax();
        else sched_yield();
        if (spent < SHB_SPIN_MICROS && (spins & 31) != 31) continue;
        clock_gettime(CLOCK_MONOTONIC, &now);
        spent = (now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000;
        if (spent >= micros) return 0;
    }
}

// Watches the sequence word at off, at most micros, for the value want.
inline int shbWatchSeq(const void* block, int off, uint32_t want, long micros)
{
    return shbWatchFor([=] { return shbLoadSeq(block, off) == want; }, micros);
}

// Number want is in the sequence word at off: tells the other end, which
// sleeps when its sleep word at sleepsOff is set.
inline void shbHandOver(void* block, int off, int sleepsOff, uint32_t want)
{
    shbStoreFenced(block, off, want);
    if (shbLoadSeq(block, sleepsOff))
        syscall(SYS_futex, static_cast<char*>(block) + off, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// Sleeps, at most millis, until the sequence word at off holds want, the
// sleep word at sleepsOff set meanwhile: 1 when it does; else 0 with errno
// EAGAIN (woken without it: look again), ETIMEDOUT (the time ran out) or
// EINTR (a signal came).
inline int shbSleepFor(void* block, int off, int sleepsOff, uint32_t want, long millis)
{
    shbStoreFenced(block, sleepsOff, 1);
    uint32_t seen = shbLoadSeq(block, off);
    long rc = 0;
    if (seen != want) {
        struct timespec t = {millis / 1000, (millis % 1000) * 1000000L};
        rc = syscall(SYS_futex, static_cast<char*>(block) + off, FUTEX_WAIT, seen, &t, nullptr, 0);
    }
    int err = errno;
    shbStoreSeq(block, sleepsOff, 0);
    if (shbLoadSeq(block, off) == want) return 1;
    // Woken, or the word changed before the sleep began: a stray or an
    // earlier number; the caller looks again.
    errno = rc == 0 || err == EAGAIN ? EAGAIN : err;
    return 0;
}
