// psCmdExecute and its SIGCHLD handler DeadSchedChild.
#include "jur/pscmd.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kShell = "/bin/sh";   // by absolute path: no PATH search

// Pids of the commands started without waiting, 0 for a free slot. Written
// with SIGCHLD blocked, read and cleared by the handler.
std::atomic<pid_t> running[PS_CMD_MAX_RUNNING];
static_assert(std::atomic<pid_t>::is_always_lock_free);

void installReaper()
{
    struct sigaction sa = {};
    sa.sa_handler = DeadSchedChild;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_NOCLDSTOP | SA_RESTART;   // a stopped child raises nothing
    sigaction(SIGCHLD, &sa, nullptr);
}

std::atomic<pid_t>* freeSlot()
{
    for (auto& slot : running)
        if (slot.load() == 0)
            return &slot;
    return nullptr;
}

}  // namespace

void DeadSchedChild(int)
{
    int saved = errno;
    for (auto& slot : running) {
        pid_t pid = slot.load();
        if (pid <= 0)
            continue;
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            slot.store(0);
    }
    errno = saved;
}

int psCmdExecute(const char* command, int wait)
{
    if (!wait)
        installReaper();

    // SIGCHLD stays blocked until the pid is recorded or the child waited
    // for, so the handler can neither miss a child nor interrupt the wait.
    sigset_t chld, old;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old);

    std::atomic<pid_t>* slot = nullptr;
    if (!wait) {
        slot = freeSlot();
        if (slot == nullptr) {
            DeadSchedChild(SIGCHLD);
            slot = freeSlot();
        }
        if (slot == nullptr) {
            sigprocmask(SIG_SETMASK, &old, nullptr);
            TRLOG(TR_GENERAL, "Schedule command fork error : %d commands still running\n", PS_CMD_MAX_RUNNING);
            return RC_CMD_FORK_FAILED;
        }
    }

    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        errno = e;
        perror("Schedule command fork error ");
        return RC_CMD_FORK_FAILED;
    }
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        execl(kShell, "sh", "-c", command, (char*)nullptr);
        perror(command);
        _exit(PS_CMD_EXEC_FAILED_EXIT);   // no stdio flush: the parent's buffers stay its own
    }

    if (!wait) {
        slot->store(pid);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return 0;
    }
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return r == pid ? status : -1;
}
