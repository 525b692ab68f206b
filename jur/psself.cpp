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

// The value kept in known, asked of the system the first time.
template <typename T> T remembered(std::atomic<long long>& known, T (*ask)())
{
    const long long v = known.load(std::memory_order_relaxed);
    if (v >= 0) return T(v);
    watchForks();
    const T got = ask();
    known.store((long long)got, std::memory_order_relaxed);
    return got;
}

pid_t askPid() { return getpid(); }
uid_t askEuid() { return geteuid(); }

}   // namespace

pid_t psSelfPid() { return remembered(knownPid, askPid); }
uid_t psSelfEuid() { return remembered(knownEuid, askEuid); }

void psSelfEuidChanged() { knownEuid.store(-1, std::memory_order_relaxed); }
