// System calls of the stat helper channel.
#include "jur/psstathlp.h"
#include "jur/pssys.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

// Wraps the system calls for shared memory, semaphore sets, child processes and file status. The
// create calls return ids that the attach, set, wait and remove calls take, and both kinds of
// object outlive the process until removed. A child is started either in one step by psSpawn, or
// by psSpawnBegin and then psSpawnEnd, which share a psSpawnJob. Failures mostly come back as -1
// or null with errno set.
int psShmCreatePrivate(size_t size) { return shmget(IPC_PRIVATE, size, IPC_CREAT | IPC_EXCL | 0600); }

void* psShmAttach(int id)
{
    void* p = shmat(id, nullptr, 0);
    return p == reinterpret_cast<void*>(-1) ? nullptr : p;
}

int psShmDetach(const void* addr) { return shmdt(addr); }
// The segment goes away only after the last detach, so processes still attached keep their memory.
int psShmRemove(int id) { return shmctl(id, IPC_RMID, nullptr); }

int psShmExists(int id)
{
    struct shmid_ds ds;
    // 0 also when the segment is there but this user may not read it.
    return shmctl(id, IPC_STAT, &ds) == 0;
}

int psSemCreatePrivate(int n) { return semget(IPC_PRIVATE, n, IPC_CREAT | IPC_EXCL | 0600); }
int psSemRemove(int id) { return semctl(id, 0, IPC_RMID); }
int psSemSetVal(int id, int num, int value) { return semctl(id, num, SETVAL, value); }
int psSemSetAll(int id, const unsigned short* values) { return semctl(id, 0, SETALL, values); }

int psSemExists(int id)
{
    struct semid_ds ds;
    return semctl(id, 0, IPC_STAT, &ds) == 0;
}

// The deadline is fixed once, so signals that interrupt the wait don't lengthen it.
int psSemWaitZero(int id, int num, long millis, int (*interrupted)())
{
    struct timespec now, end;
    clock_gettime(CLOCK_MONOTONIC, &now);
    end.tv_sec = now.tv_sec + millis / 1000;
    end.tv_nsec = now.tv_nsec + (millis % 1000) * 1000000L;
    // Carry: 10.7 s plus 1500 ms gives 11 s and 1200000000 ns, which becomes 12.2 s.
    if (end.tv_nsec >= 1000000000L) { end.tv_sec++; end.tv_nsec -= 1000000000L; }
    // Operation 0 waits for the value zero and leaves it unchanged.
    struct sembuf op = {static_cast<unsigned short>(num), 0, 0};
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        struct timespec left = {end.tv_sec - now.tv_sec, end.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0) { left.tv_sec--; left.tv_nsec += 1000000000L; }
        // The same errno as semtimedop's own timeout, so callers test for one value.
        if (left.tv_sec < 0) { errno = EAGAIN; return -1; }
        if (semtimedop(id, &op, 1, &left) == 0) return 0;
        if (errno != EINTR) return -1;
        if (interrupted && interrupted()) { errno = EINTR; return -1; }
    }
}

pid_t psSpawn(const char* path, const char* arg)
{
    // A spawn shares the caller's memory until the exec rather than copying
    // its page tables, and gives back the exec's failure itself.
    char* const argv[] = {const_cast<char*>(path), const_cast<char*>(arg), nullptr};
    pid_t pid;
    int err = posix_spawn(&pid, path, nullptr, nullptr, argv, environ);
    if (err == 0) return pid;
    errno = err;
    return -1;
}

// Returns 0 or the errno value itself, not -1. An exec failure shows only in psSpawnEnd.
int psSpawnBegin(psSpawnJob* job, const char* path, const char* arg)
{
    job->pid = -1;
    job->failed = -1;
    int fds[2];
    // Close-on-exec makes a successful exec close the child's write end, which psSpawnEnd reads as
    // end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    char* const argv[] = {const_cast<char*>(path), const_cast<char*>(arg), nullptr};
    // No handler of the caller's runs in the child: every signal waits until
    // the child has set them back to their defaults.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        for (int sig = 1; sig < NSIG; sig++) {
            struct sigaction sa;
            if (sigaction(sig, nullptr, &sa) != 0 || sa.sa_handler == SIG_IGN || sa.sa_handler == SIG_DFL) continue;
            sa.sa_handler = SIG_DFL;
            sa.sa_flags = 0;
            sigaction(sig, &sa, nullptr);
        }
        // Only now, with the handlers gone, may waiting signals arrive; the exec'd program
        // inherits this mask.
        sigprocmask(SIG_SETMASK, &old, nullptr);
        execve(path, argv, environ);
        int err = errno;
        if (write(fds[1], &err, sizeof err) != ssize_t(sizeof err)) {}
        // Skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    int err = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // While the parent held this end open, the read in psSpawnEnd would never see end of file.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return err;
    }
    job->pid = pid;
    job->failed = fds[0];
    return 0;
}

pid_t psSpawnEnd(psSpawnJob* job)
{
    // Also the case after a failed begin or a second call.
    if (job->failed < 0) {
        errno = ECHILD;
        return -1;
    }
    // The pipe closes with the exec; the errno comes when there was none.
    int err = 0;
    ssize_t r;
    do r = read(job->failed, &err, sizeof err);
    while (r < 0 && errno == EINTR);
    close(job->failed);
    job->failed = -1;
    if (r != ssize_t(sizeof err)) return job->pid;
    // Reaps the child whose exec failed, so that no zombie stays.
    while (waitpid(job->pid, nullptr, 0) < 0 && errno == EINTR) {}
    errno = err;
    return -1;
}

int psReapNoWait(pid_t pid)
{
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return 1;
    // ECHILD counts as ended: the child was already reaped elsewhere.
    return r < 0 && errno == ECHILD ? 1 : 0;
}

int psKillProcess(pid_t pid, int sig) { return kill(pid, sig); }

int psInstallChildHandler(void (*handler)(int))
{
    struct sigaction old;
    if (sigaction(SIGCHLD, nullptr, &old) != 0) return 0;
    // Leaves a host program's own handler, or SIG_IGN, in place and returns 0.
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return 0;
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    return sigaction(SIGCHLD, &sa, nullptr) == 0;
}

int psPathOwnerMode(const char* path, uid_t* owner, mode_t* mode, int* regular)
{
    struct stat st;
    // lstat judges a symbolic link itself, so it's reported as not regular.
    if (psSys.lstat(path, &st) != 0) return -1;
    *owner = st.st_uid;
    *mode = st.st_mode & 07777;
    *regular = S_ISREG(st.st_mode);
    return 0;
}

uid_t psProgramOwner()
{
    struct stat st;
    return psSys.stat("/proc/self/exe", &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

int psStatDirect(int op, const char* path, void* result)
{
    // Numbers match the SHB_OP_ values; result must have room for the record of its operation.
    switch (op) {
    case 0:
    case 1: return psSys.statvfs(path, static_cast<struct statvfs*>(result));
    case 2: return psSys.stat(path, static_cast<struct stat*>(result));
    case 3: return psSys.lstat(path, static_cast<struct stat*>(result));
    default: errno = EINVAL; return -1;
    }
}
