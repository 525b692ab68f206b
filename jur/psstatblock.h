// The block that the client and the stat helper share: 1212 bytes of
// native words at fixed offsets (both ends run on this host), read and
// written through memcpy so that no struct layout is assumed, and behind
// it, when the segment has room, the words of the memory exchange below.
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

constexpr int SHB_SEMSET   = 0;      // semaphore set id
constexpr int SHB_OP       = 4;      // operation
constexpr int SHB_ARG      = 8;      // argument, passed through
constexpr int SHB_ERRNO    = 12;     // errno of the helper's call
constexpr int SHB_RESULT   = 16;     // the call's result; -1 when the helper failed to start
constexpr int SHB_WAIT0    = 20;     // semaphore operation: wait for semaphore 0 to be zero
constexpr int SHB_WAIT1    = 26;     // semaphore operation on semaphore 1
constexpr int SHB_AREA     = 32;     // the statvfs or stat record
constexpr int SHB_AREA_LEN = 156;
constexpr int SHB_PATH     = 188;    // the path, terminated
constexpr int SHB_PATH_LEN = 1024;
constexpr int SHB_SIZE     = 1212;

// The memory exchange behind the block. While both ends are awake they
// hand requests and answers over in memory alone; a semaphore is touched
// only by an end that goes to sleep and by the end that finds it asleep.
// The client numbers its requests n = 1, 2, ... and stores n in SHB_REQ_SEQ
// once request n is in the block; the helper stores n in SHB_ANS_SEQ once
// its answer is. An end about to sleep first arms its semaphore (the
// helper semaphore 1 := 1, the client semaphore 0 := 1), then sets its
// sleep word, then looks once more for the number it waits for; the other
// end stores its number, then reads that sleep word, and only when it is
// set releases the semaphore (to 0). Each side stores before it loads, with
// a full fence between, so that at least one of them sees the other: no
// wake-up is lost, and a late one only makes the sleeper look again. The
// helper says it speaks this exchange in SHB_MEM_EXCHANGE before it reports
// ready; with a helper that does not, or a segment too small for these
// words, the semaphores alone carry every request.
// Each word has a cache line of its own (the segment starts on a page), so
// that the end watching one does not take the line from the end writing it.
constexpr int SHB_REQ_SEQ       = 1216;
constexpr int SHB_ANS_SEQ       = 1280;
constexpr int SHB_HELPER_SLEEPS = 1344;
constexpr int SHB_CLIENT_SLEEPS = 1408;
constexpr int SHB_MEM_EXCHANGE  = 1412;   // 1: the helper speaks the memory exchange
constexpr int SHB_SEGMENT_SIZE  = 1416;   // the segment the client makes
constexpr uint32_t SHB_SEQ_WRAP = 1u << 30;   // request numbers run from 1 to this, then again

inline uint32_t shbNextSeq(uint32_t n) { return n >= SHB_SEQ_WRAP ? 1 : n + 1; }

// Operations.
enum : int32_t { SHB_OP_STATFS = 0, SHB_OP_STATVFS = 1, SHB_OP_STAT = 2, SHB_OP_LSTAT = 3, SHB_OP_FULLSTAT = 4 };

// Semaphores: 0 is 1 while the client waits; 1 is 1 while the helper waits.
constexpr int SHB_SEM_CLIENT = 0, SHB_SEM_HELPER = 1;

// This platform's records fit the area the block has for them.
static_assert(sizeof(struct stat) <= SHB_AREA_LEN, "struct stat exceeds the result area");
static_assert(sizeof(struct statvfs) <= SHB_AREA_LEN, "struct statvfs exceeds the result area");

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
// A 6-byte semaphore operation (number, operation, flags), native shorts.
inline void shbPutSemOp(void* block, int off, int16_t num, int16_t op, int16_t flags)
{
    int16_t v[3] = {num, op, flags};
    memcpy(static_cast<char*>(block) + off, v, sizeof v);
}

// How long a waiting end watches in memory before it sleeps in the
// kernel: the other end usually answers within a few microseconds, and a
// sleep and wake-up on each side costs far more than the call itself.
// Bounded, so that an idle end does not spin.
constexpr long SHB_POLL_MICROS = 50;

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

// Watches the sequence word at off, at most micros, for the value want:
// 1 when seen, 0 otherwise (the caller then sleeps on its semaphore).
inline int shbWatchSeq(const void* block, int off, uint32_t want, long micros)
{
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long spent = 0;
    for (unsigned spins = 0;; spins++) {
        if (shbLoadSeq(block, off) == want) return 1;
        if (spent < SHB_SPIN_MICROS) shbCpuRelax();
        else sched_yield();
        if (spent < SHB_SPIN_MICROS && (spins & 31) != 31) continue;
        clock_gettime(CLOCK_MONOTONIC, &now);
        spent = (now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000;
        if (spent >= micros) return 0;
    }
}
