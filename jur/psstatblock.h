// The block that the client and the stat helper share: 1212 bytes of
// native words at fixed offsets (both ends run on this host), read and
// written through memcpy so that no struct layout is assumed, and behind
// it, when the segment has room, the two sequence words described below.
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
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

// The sequence words behind the block. Each tells the other end, in
// memory, that a semaphore change is complete, so that a waiting end sees
// it without a system call per look. The client numbers its requests n
// = 1, 2, ...: it stores 2n-1 in SHB_REQ_SEQ before it sets the semaphores
// for request n and 2n after; the helper stores in SHB_ANS_SEQ the number
// of the request it answered once the semaphores say so. The semaphores
// stay the protocol: an end that waits in vain for a number (or one that
// meets an end which writes none) waits on them as before.
// Each word has a cache line of its own (the segment starts on a page), so
// that the end watching one does not take the line from the end writing it.
constexpr int SHB_REQ_SEQ      = 1216;
constexpr int SHB_ANS_SEQ      = 1280;
constexpr int SHB_SEGMENT_SIZE = 1284;   // the segment the client makes
constexpr uint32_t SHB_SEQ_WRAP = 1u << 30;   // request numbers run from 1 to this, then again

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

// How long a waiting end polls before it sleeps in the kernel: the other
// end usually answers within a few microseconds, and a sleep and wake-up
// on each side costs far more than the call itself. Bounded, so that an
// idle end does not spin.
constexpr long SHB_POLL_MICROS = 50;

// Polls semaphore num for zero without blocking, at most micros: 1 when
// it reached zero, 0 otherwise (the caller then waits as usual).
inline int shbPollZero(int semId, int num, long micros)
{
    struct sembuf op = {static_cast<unsigned short>(num), 0, IPC_NOWAIT};
    struct timespec start, now;
    int saved = errno;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (semop(semId, &op, 1) == 0) { errno = saved; return 1; }
        if (errno != EAGAIN && errno != EINTR) break;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000 >= micros) break;
    }
    errno = saved;
    return 0;
}

inline uint32_t shbLoadSeq(const void* block, int off)
{
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(static_cast<const char*>(block) + off), __ATOMIC_ACQUIRE);
}
inline void shbStoreSeq(void* block, int off, uint32_t v)
{
    __atomic_store_n(reinterpret_cast<uint32_t*>(static_cast<char*>(block) + off), v, __ATOMIC_RELEASE);
}

inline void shbCpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Watches the sequence word at off, at most micros, for the value want:
// 1 when seen, 0 otherwise (the caller then waits on the semaphore).
inline int shbWatchSeq(const void* block, int off, uint32_t want, long micros)
{
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (unsigned spins = 0;; spins++) {
        if (shbLoadSeq(block, off) == want) return 1;
        shbCpuRelax();
        if ((spins & 31) != 31) continue;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000 >= micros) return 0;
    }
}
