// SIGCHLD saved, unblocked and restored around a library's session.
#include "jur/pssigsave.h"

// The action is read before the mask changes, so a failure leaves the process as it was; both
// stored values must later reach psRestoreChildSignal.
int psUnblockChildSignal(struct sigaction* savedAction, sigset_t* savedMask)
{
    sigemptyset(savedMask);
    if (sigaction(SIGCHLD, nullptr, savedAction) != 0) return -1;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    return sigprocmask(SIG_UNBLOCK, &set, savedMask) == 0 ? 0 : -1;
}

int psRestoreChildSignal(const struct sigaction* savedAction, const sigset_t* savedMask)
{
    int rc = sigaction(SIGCHLD, savedAction, nullptr);
    // The mask is put back even when the action could not be.
    if (sigprocmask(SIG_SETMASK, savedMask, nullptr) != 0) rc = -1;
    return rc == 0 ? 0 : -1;
}
