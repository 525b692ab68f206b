// The scheduler's minute, shortened only in test builds.
#include "cli/clschedtime.h"

#include <cstdlib>

uint32_t schedMinuteSeconds()
{
#ifdef ZQ_TEST_TIME_SCALE
    if (const char* v = std::getenv(SCHED_TEST_MINUTE_ENV)) {
        char* end = nullptr;
        unsigned long n = std::strtoul(v, &end, 10);
        // The whole text must be a number from 1 to 60: "5" is taken, while "5s", "0" and "61"
        // leave the normal minute.
        if (end != v && *end == '\0' && n >= 1 && n <= SCHED_MINUTE_SECONDS) return uint32_t(n);
    }
#endif
    return SCHED_MINUTE_SECONDS;
}

uint32_t schedMinutes(uint32_t minutes)
{
    // Multiplied in 64 bits and capped: 71582789 minutes of 60 seconds would wrap.
    uint64_t s = uint64_t(minutes) * schedMinuteSeconds();
    return s > UINT32_MAX ? UINT32_MAX : uint32_t(s);
}
