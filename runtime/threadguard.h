// A guard a test arms over the calls only one thread may make (the heap,
// the message layer, the trace): each such call made from another thread
// while it is armed is counted.
#pragma once
#include <atomic>

extern std::atomic<bool> zqvGuardArmed;
// Armed (on) or let go by the thread that owns the calls; arming clears
// the count.
void zqvGuardArm(bool on);
// Calls made from other threads since it was armed.
long zqvGuardStrays();
void zqvGuardCount();
inline void zqvGuardThread()
{
    if (zqvGuardArmed.load(std::memory_order_relaxed)) zqvGuardCount();
}
