// zqvstat: performs status calls for its parent, the client, which may have
// to give up a call that hangs on an unreachable network file system. One
// argument: the shared block's id. Requests arrive one at a time through
// the block's two semaphores (and, when the segment has them, the sequence
// words behind it); the helper ends when its parent is gone.
// Exit statuses: 255 bad start (argument, block, semaphores) or an unknown
// operation; 1 the parent is gone or a semaphore call failed.
#include "jur/psstatblock.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr int PARENT_CHECK_SECONDS = 2;   // how often a waiting helper looks for its parent
pid_t parentPid;

// The parent is gone when our parent id is no longer the one we started
// with: an orphan may be adopted by a subreaper rather than by process 1.
bool parentGone() { return getppid() != parentPid; }

void wakeClient(int semId)
{
    // Semaphore 1 back to 1 first, so that this helper waits for the next request.
    unsigned short values[2] = {0, 1};
    while (semctl(semId, 0, SETALL, values) != 0)
        if (errno != EINTR) _exit(1);
}

// Waits for the request after the one answered; seq says whether the
// segment has the sequence words.
void waitForRequest(const void* block, bool seq, uint32_t answered, int semId)
{
    // The next request usually follows at once. Its number, stored after
    // the client set the semaphores, says that semaphore 1 is 0 already.
    uint32_t next = answered >= SHB_SEQ_WRAP ? 1 : answered + 1;
    if (seq ? shbWatchSeq(block, SHB_REQ_SEQ, 2 * next, SHB_POLL_MICROS)
            : shbPollZero(semId, SHB_SEM_HELPER, SHB_POLL_MICROS))
        return;
    struct sembuf op = {SHB_SEM_HELPER, 0, 0};
    for (;;) {
        struct timespec t = {PARENT_CHECK_SECONDS, 0};
        if (semtimedop(semId, &op, 1, &t) == 0) return;
        if (errno != EAGAIN && errno != EINTR) _exit(1);
        if (parentGone()) _exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 255;
    parentPid = getppid();
    // Also end at once when the parent dies; the check above covers the moment before this.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parentGone()) return 1;

    char* end = nullptr;
    errno = 0;
    long id = strtol(argv[1], &end, 10);
    if (errno || end == argv[1] || *end || id < 0 || id > INT_MAX) return 255;
    struct shmid_ds ds;
    if (shmctl(int(id), IPC_STAT, &ds) != 0 || ds.shm_segsz < size_t(SHB_SIZE)) return 255;
    const bool seq = ds.shm_segsz >= size_t(SHB_SEGMENT_SIZE);
    void* block = shmat(int(id), nullptr, 0);
    if (block == reinterpret_cast<void*>(-1)) return 255;
    int semId = shbGet(block, SHB_SEMSET);
    if (semctl(semId, SHB_SEM_HELPER, SETVAL, 1) != 0) return 255;

    char path[SHB_PATH_LEN];
    alignas(8) char area[SHB_AREA_LEN];
    uint32_t answered = 0;
    for (;;) {
        wakeClient(semId);   // ready, or the answer is there
        if (seq) shbStoreSeq(block, SHB_ANS_SEQ, answered);
        waitForRequest(block, seq, answered, semId);
        // The request's number: 2n-1 or 2n, as far as the client has come.
        if (seq) answered = (shbLoadSeq(block, SHB_REQ_SEQ) + 1) / 2;
        // Only the block's own bytes are read: the path is cut at the area's end.
        memcpy(path, static_cast<char*>(block) + SHB_PATH, sizeof path);
        path[sizeof path - 1] = '\0';
        int32_t op = shbGet(block, SHB_OP);
        int rc;
        memset(area, 0, sizeof area);
        errno = 0;
        switch (op) {
        case SHB_OP_STATFS:
        case SHB_OP_STATVFS: rc = statvfs(path, reinterpret_cast<struct statvfs*>(area)); break;
        case SHB_OP_STAT:    rc = stat(path, reinterpret_cast<struct stat*>(area)); break;
        case SHB_OP_LSTAT:   rc = lstat(path, reinterpret_cast<struct stat*>(area)); break;
        default:             _exit(255);
        }
        shbPut(block, SHB_ERRNO, rc == 0 ? 0 : errno);
        shbPut(block, SHB_RESULT, rc);
        memcpy(static_cast<char*>(block) + SHB_AREA, area, sizeof area);
    }
}
