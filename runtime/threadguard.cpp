// The guard of the calls one thread owns.
#include "runtime/threadguard.h"

std::atomic<bool> zqvGuardArmed{false};

namespace {

std::atomic<long> strays{0};
thread_local bool owner = false;

}   // namespace

void zqvGuardArm(bool on)
{
    owner = on;
    strays.store(0);
    zqvGuardArmed.store(on);
}

long zqvGuardStrays() { return strays.load(); }

void zqvGuardCount()
{
    if (!owner) strays.fetch_add(1);
}
