// The registered yield hook and the library's call of it.
#include "runtime/yieldhook.h"

#include <atomic>

namespace {
// Set at start-up; read from any thread that yields.
std::atomic<zqYieldHook_t> gYieldHook{nullptr};
} // namespace

void zqSetYieldHook(zqYieldHook_t hook) { gYieldHook.store(hook, std::memory_order_release); }

void zqYield(int flag)
{
    if (zqYieldHook_t hook = gYieldHook.load(std::memory_order_acquire)) hook(flag);
}
