// Waits on nanosleep: a signal does not cut a wait short, and no signal
// handler or interval timer of the process is touched.
#include "jur/psdelay.h"

#include <cerrno>
#include <ctime>

static constexpr long US_PER_SEC = 1000000;
static constexpr long NS_PER_US  = 1000;

static int sleepFor(struct timespec left)
{
    while (nanosleep(&left, &left) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

void psSuspendCPU(unsigned seconds)
{
    sleepFor(timespec{(time_t)seconds, 0});
}

int psDelay(long microseconds)
{
    if (microseconds <= 0) return 0;
    return sleepFor(timespec{(time_t)(microseconds / US_PER_SEC), (microseconds % US_PER_SEC) * NS_PER_US});
}
