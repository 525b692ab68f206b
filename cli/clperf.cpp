// Performance counters and the mount prompt.
#include "cli/clperf.h"
#include "console/clprompt.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstring>

// Keeps transfer totals, turns them into per-second rates and passes the record to a replaceable
// set of hooks; a separate routine asks the user what to do about a volume to be mounted. The
// platform's own init hook answers 0, which leaves a record inactive, so that reporting and
// cleanup return at once. A record must go through initPerformanceCounterData first, may then be
// reported repeatedly, and ends in cleanupPerformanceCounterData.
int psInitPerformanceCounterData(PerformanceCounterData*) { return 0; }
void psReportPerformanceCounterData(PerformanceCounterData*) {}
void psCleanupPerformanceCounterData(PerformanceCounterData*) {}

namespace {

const PerfHooks platformHooks = { psInitPerformanceCounterData, psReportPerformanceCounterData,
                                  psCleanupPerformanceCounterData };
const PerfHooks* hooks = &platformHooks;
double elapsedForTest = -1;

double asDouble(zqUint64_t n) { return (double)n.hi * 4294967296.0 + (double)n.lo; }

}  // namespace

// The table is kept by pointer, so it must outlive its use here; a record started earlier is
// reported and cleaned up through whichever table is set by then.
void clSetPerfHooks(const PerfHooks* h) { hooks = h ? h : &platformHooks; }
void clSetPerfElapsedForTest(double seconds) { elapsedForTest = seconds; }

int initPerformanceCounterData(PerformanceCounterData* d)
{
    std::memset(d, 0, sizeof *d);
    d->active = hooks->init(d);
    if (d->active) d->timer = zqCreateTimer();
    return d->active;
}

void reportPerformanceCounterData(PerformanceCounterData* d)
{
    if (!d->active) return;
    double elapsed = elapsedForTest >= 0 ? elapsedForTest : (d->timer ? zqElapsedTime(d->timer) : 0);
    // Whole seconds are the divisor: 2.9 counts as 2. Below one second the rates keep their
    // earlier values, which also avoids dividing by zero.
    uint32_t seconds = (uint32_t)elapsed;
    if (seconds != 0) {
        d->rateSent = asDouble(d->bytesSent) / (double)seconds;
        d->rateCommitted = asDouble(d->bytesCommitted) / (double)seconds;
        d->rateReceived = asDouble(d->bytesReceived) / (double)seconds;
        d->rateRestored = asDouble(d->bytesRestored) / (double)seconds;
        // This is an integer division: 7 objects in 2 seconds give 3, not 3.5.
        d->rateObjectsCommitted = (double)(d->objectsCommitted / seconds);
        d->rateObjectsRestored = (double)(d->objectsRestored / seconds);
    }
    hooks->report(d);
}

void cleanupPerformanceCounterData(PerformanceCounterData* d)
{
    if (!d->active) return;
    // Cleared before the release, so a second cleanup returns early.
    d->active = 0;
    if (d->timer) zqDestroyTimer(d->timer);
    d->timer = nullptr;
    hooks->cleanup(d);
}

int ciDoMountPrompt(const char* name, const char* volume, const char* item, int allow3, int allow4)
{
    static const int answers[6] = { 908, 909, 910, 911, 912, RC_USER_ABORT };
    nlprintf(MSG_NEWLINE_11381);
    nlprintf(MSG_SERVER_WAITS_VOLUME_MOUNTED);
    nlprintf(MSG_OBJECT_11383, name ? name : "");
    nlprintf(MSG_VOLUME, volume ? volume : "");
    nlprintf(MSG_ITEM, item ? item : "");
    nlprintf(MSG_NEWLINE_11401);
    nlprintf(MSG_WAIT_VOLUME, 1);
    nlprintf(MSG_WAIT_VOLUME_NOT_ASK, 2);
    if (allow3) nlprintf(MSG_SKIP_OBJECT, 3);
    else nlprintf(MSG_NOT_AVAILABLE_11393, 3);
    if (allow4) nlprintf(MSG_SKIP_EVERY_OBJECT_VOLUME, 4);
    else nlprintf(MSG_NOT_AVAILABLE_11394, 4);
    nlprintf(MSG_SKIP_NOT_ASK_AGAIN, 5);
    nlprintf(MSG_NEWLINE_11410);
    // Asks again until an offered choice comes: with allow3 zero a 3 is refused, while 2 returns
    // answers[1], 909.
    for (;;) {
        nlprintf(MSG_CHOICE_1_5_6);
        int r = CheckResp(MSG_CHOICE_1_5_6);
        if (r == RC_USER_ABORT) return RC_USER_ABORT;   // end of input
        if (r < 1 || r > 6) continue;
        if ((r == 3 && !allow3) || (r == 4 && !allow4)) continue;
        return answers[r - 1];
    }
}
