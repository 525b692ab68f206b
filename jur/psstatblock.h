// The block that the client and the stat helper share: 1212 bytes of
// native words at fixed offsets (both ends run on this host), read and
// written through memcpy so that no struct layout is assumed.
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
