// zqvstat: performs status calls for its parent, the client, which may have
// to give up a call that hangs on an unreachable network file system. One
// argument: the shared block's id. Requests arrive one at a time through
// the block's two semaphores, or, when the segment has the words for it,
// through the memory exchange behind the block, which sleeps on the same
// semaphores; the helper ends when its parent is gone.
// Exit statuses: 255 bad start (argument, block, semaphores), an unknown
// operation or a bad batch; 1 the parent is gone or a semaphore call failed.
#include "jur/psstatblock.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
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

void setSem(int semId, int num, int value)
{
    while (semctl(semId, num, SETVAL, value) != 0)
        if (errno != EINTR) _exit(1);
}

// Sleeps until semaphore 1 is 0, looking for the parent now and then.
void sleepOnRequest(int semId)
{
    struct sembuf op = {SHB_SEM_HELPER, 0, 0};
    for (;;) {
        struct timespec t = {PARENT_CHECK_SECONDS, 0};
        if (semtimedop(semId, &op, 1, &t) == 0) return;
        if (errno != EAGAIN && errno != EINTR) _exit(1);
        if (parentGone()) _exit(1);
    }
}

// The semaphores alone: semaphore 0 := 0 (ready, or the answer is there)
// with semaphore 1 back to 1 in the same call, then the wait for the next
// request.
void semaphoreTurn(int semId)
{
    unsigned short values[2] = {0, 1};
    while (semctl(semId, 0, SETALL, values) != 0)
        if (errno != EINTR) _exit(1);
    sleepOnRequest(semId);
}

// The memory exchange: request number want, watched for a moment, then
// slept for, looking for the parent now and then.
void awaitRequest(void* block, uint32_t want)
{
    if (shbWatchSeq(block, SHB_REQ_SEQ, want, SHB_POLL_MICROS)) return;
    while (!shbSleepFor(block, SHB_REQ_SEQ, SHB_HELPER_SLEEPS, want, PARENT_CHECK_SECONDS * 1000L)) {
        if (errno != EAGAIN && errno != ETIMEDOUT && errno != EINTR) _exit(1);
        if (errno == ETIMEDOUT && parentGone()) _exit(1);
    }
}

// A batch: the status of each name in the directory at path, the result
// in its slot, counted in SHB_BATCH_DONE as it is there. The number of
// names, or -1 when the directory is not the one the client has open.
int statNames(void* block, const char* path, bool follow)
{
    char* b = static_cast<char*>(block);
    int count = shbGet(block, SHB_BATCH_COUNT);
    if (count < 0 || count > SHB_BATCH_MAX) _exit(255);
    int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    struct stat st;
    if (fstat(dir, &st) != 0 || uint64_t(st.st_dev) != shbGet64(block, SHB_BATCH_DEV) ||
        uint64_t(st.st_ino) != shbGet64(block, SHB_BATCH_INO)) {
        close(dir);
        errno = ESTALE;
        return -1;
    }
    char name[SHB_NAME_SLOT];
    for (int i = 0; i < count; i++) {
        memcpy(name, b + SHB_BATCH_NAMES + i * SHB_NAME_SLOT, sizeof name);
        name[sizeof name - 1] = '\0';
        memset(&st, 0, sizeof st);
        int rc = fstatat(dir, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
        char* slot = b + SHB_BATCH_RESULTS + i * SHB_RESULT_SLOT;
        shbPut(slot, SHB_RESULT_RC, rc);
        shbPut(slot, SHB_RESULT_ERRNO, rc == 0 ? 0 : errno);
        memcpy(slot + SHB_RESULT_STAT, &st, sizeof st);
        shbStoreSeq(block, SHB_BATCH_DONE, uint32_t(i + 1));
    }
    close(dir);
    return count;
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
    const bool inMemory = ds.shm_segsz >= size_t(SHB_SEGMENT_SIZE);
    void* block = shmat(int(id), nullptr, 0);
    if (block == reinterpret_cast<void*>(-1)) return 255;
    int semId = shbGet(block, SHB_SEMSET);
    if (semctl(semId, SHB_SEM_HELPER, SETVAL, 1) != 0) return 255;

    char path[SHB_PATH_LEN];
    alignas(8) char area[SHB_AREA_LEN];
    uint32_t n = 0;   // the request being answered, in the memory exchange
    if (inMemory) {
        shbStoreSeq(block, SHB_HELPER_SLEEPS, 0);
        shbStoreSeq(block, SHB_MEM_EXCHANGE, SHB_EXCHANGE_VERSION);
        setSem(semId, SHB_SEM_CLIENT, 0);   // ready
    }
    for (;;) {
        if (inMemory) {
            n = shbNextSeq(n);
            awaitRequest(block, n);
        } else {
            semaphoreTurn(semId);
        }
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
        case SHB_OP_STAT_NAMES:
        case SHB_OP_LSTAT_NAMES:
            if (!inMemory) _exit(255);
            rc = statNames(block, path, op == SHB_OP_STAT_NAMES);
            break;
        default:             _exit(255);
        }
        shbPut(block, SHB_ERRNO, rc == 0 ? 0 : errno);
        shbPut(block, SHB_RESULT, rc);
        memcpy(static_cast<char*>(block) + SHB_AREA, area, sizeof area);
        if (inMemory) shbHandOver(block, SHB_ANS_SEQ, SHB_CLIENT_SLEEPS, n);
    }
}
