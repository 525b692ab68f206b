// System calls of the trusted agent channel (see jur/psagent.h).
#include "jur/psagent.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Only the permission bits: the kernel adds flags (removal marked, locked).
constexpr mode_t kPermBits = 0777;

// Creator and owner are both compared because IPC_SET can hand an object to another uid while the
// creator stays fixed.
bool ownedBy(const struct ipc_perm& p, uid_t uid) { return p.cuid == uid && p.uid == uid; }

} // namespace

int psShmCheckOwned(int id, uid_t uid, size_t minSize, size_t maxSize, size_t* size)
{
    if (id < 0) {
        errno = EINVAL;
        return -1;
    }
    struct shmid_ds ds;
    if (shmctl(id, IPC_STAT, &ds) != 0) return -1;
    // The mode must match exactly, so 0640 and 0400 are both refused. *size is written only after
    // every check has passed.
    if (!ownedBy(ds.shm_perm, uid) || (ds.shm_perm.mode & kPermBits) != 0600 || ds.shm_segsz < minSize ||
        ds.shm_segsz > maxSize) {
        errno = EPERM;
        return -1;
    }
    *size = ds.shm_segsz;
    return 0;
}

int psSemCheckOwned(int id, uid_t uid, int nsems)
{
    if (id < 0) {
        errno = EINVAL;
        return -1;
    }
    struct semid_ds ds;
    if (semctl(id, 0, IPC_STAT, &ds) != 0) return -1;
    if (!ownedBy(ds.sem_perm, uid) || (ds.sem_perm.mode & kPermBits) != 0600 || int(ds.sem_nsems) != nsems) {
        errno = EPERM;
        return -1;
    }
    return 0;
}

int psSemGetVal(int id, int num) { return semctl(id, num, GETVAL); }

int psSemWaitZeroFor(int id, int num, long millis)
{
    // An operation of 0 waits for the value to become zero and leaves it unchanged.
    struct sembuf op = {static_cast<unsigned short>(num), 0, 0};
    // 2500 ms becomes 2 s and 500000000 ns, which keeps tv_nsec below one second.
    struct timespec t = {millis / 1000, (millis % 1000) * 1000000L};
    return semtimedop(id, &op, 1, &t);
}

pid_t psForkExecv(const char* path, char* const argv[], void (*inChild)(void*), void* data,
                  int (*exitFor)(int err))
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (inChild) inChild(data);
    execv(path, argv);
    // Reached only when execv failed, with errno still its own. _exit skips the exit handlers and
    // stdio buffers copied from the parent.
    _exit(exitFor ? exitFor(errno) : 127);
}

int psCollectChild(pid_t pid, int* status)
{
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return 1;
    // *status holds nothing new for a result of 2 or 0.
    return r < 0 && errno == ECHILD ? 2 : 0;
}

int psWaitChild(pid_t pid, int* status)
{
    for (;;) {
        if (waitpid(pid, status, 0) == pid) return 0;
        if (errno != EINTR) return -1;
    }
}

int psExecFileInfo(const char* path, uid_t* owner, mode_t* mode, int* executable)
{
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    *owner = st.st_uid;
    *mode = st.st_mode;
    *executable = S_ISREG(st.st_mode) && access(path, X_OK) == 0;
    return 0;
}

int psDirRootOnly(const char* dir)
{
    char real[PATH_MAX];
    if (!realpath(dir, real)) return 0;
    size_t len = strlen(real);
    // Walks from the folder up to the root by cutting the path at its last slash: /etc/app, then
    // /etc, then the empty string, which stands for /.
    for (bool first = true;; first = false) {
        struct stat st;
        if (stat(len ? real : "/", &st) != 0 || st.st_uid != 0 || (first && !S_ISDIR(st.st_mode))) return 0;
        // Group write counts only when the group is not 0.
        bool othersWrite = (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != 0);
        // The folder itself must be closed; one above it may be sticky.
        if (othersWrite && (first || !(st.st_mode & S_ISVTX))) return 0;
        if (len == 0) return 1;
        while (len > 0 && real[len] != '/') --len;
        real[len] = '\0';
    }
}

int psRealPath(const char* path, char* out, size_t size)
{
    char real[PATH_MAX];
    if (!realpath(path, real)) return -1;
    // The terminator needs a byte too: size 10 takes at most 9 characters.
    if (strlen(real) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(out, real);
    return 0;
}

void psCloseFrom(int lowFd, int keep)
{
    // A keep below lowFd, such as -1, lies outside the range, so one call covers everything.
    if (keep < lowFd) {
        close_range(unsigned(lowFd), ~0U, 0);
        return;
    }
    // With lowFd 3 and keep 5 this closes 3 to 4 and the next call closes 6 upwards. When keep
    // equals lowFd the lower range is empty and is skipped; the INT_MAX test stops keep + 1 from
    // overflowing.
    if (keep > lowFd) close_range(unsigned(lowFd), unsigned(keep - 1), 0);
    if (keep < INT_MAX) close_range(unsigned(keep + 1), ~0U, 0);
}

int psParentDeathSignal(int sig) { return prctl(PR_SET_PDEATHSIG, sig); }

// An ordinary exec turns the flag on again, so the program to be protected must call this itself.
void psNotDumpable() { prctl(PR_SET_DUMPABLE, 0); }

void psClearEnvironment() { clearenv(); }
