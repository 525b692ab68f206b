// The process's own ids, remembered until a fork or a change of the
// effective user id.
#include "jur/psself.h"

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<long long> knownPid{-1}, knownEuid{-1};
std::once_flag         forkHook;

void forget()
{
    knownPid.store(-1, std::memory_order_relaxed);
    knownEuid.store(-1, std::memory_order_relaxed);
}

// A child has its own pid, and may take other ids before it asks again.
void watchForks() { std::call_once(forkHook, [] { pthread_atfork(nullptr, nullptr, forget); }); }

}   // namespace

pid_t psSelfPid()
{
    long long v = knownPid.load(std::memory_order_relaxed);
    if (v >= 0) return pid_t(v);
    watchForks();
    const pid_t pid = getpid();
    knownPid.store(pid, std::memory_order_relaxed);
    return pid;
}

uid_t psSelfEuid()
{
    long long v = knownEuid.load(std::memory_order_relaxed);
    if (v >= 0) return uid_t(v);
    watchForks();
    const uid_t uid = geteuid();
    knownEuid.store(uid, std::memory_order_relaxed);
    return uid;
}

void psSelfEuidChanged() { knownEuid.store(-1, std::memory_order_relaxed); }
