// Performance counters of the backup and restore progress displays, with
// the platform hooks that may publish them, and the mount prompt.
#pragma once
#include "runtime/int64.h"
#include "runtime/timers.h"

#include <cstdint>

struct PerformanceCounterData {
    zqUint64_t bytesSent;
    zqUint64_t bytesCommitted;
    uint32_t   objectsCommitted;
    zqUint64_t bytesReceived;
    zqUint64_t bytesRestored;
    uint32_t   objectsRestored;
    zqTimer_t* timer;
    double     rateSent;
    double     rateCommitted;
    double     rateReceived;
    double     rateRestored;
    double     rateObjectsCommitted;
    double     rateObjectsRestored;
    int        active;   // the platform publishes counters
};

// The platform hooks: this platform publishes nothing.
struct PerfHooks {
    int  (*init)(PerformanceCounterData*);
    void (*report)(PerformanceCounterData*);
    void (*cleanup)(PerformanceCounterData*);
};
int  psInitPerformanceCounterData(PerformanceCounterData*);
void psReportPerformanceCounterData(PerformanceCounterData*);
void psCleanupPerformanceCounterData(PerformanceCounterData*);
// Tests: replace the hooks (null puts the platform's back).
void clSetPerfHooks(const PerfHooks* hooks);
// Tests: the elapsed seconds the report takes (negative: the timer's own).
void clSetPerfElapsedForTest(double seconds);

int  initPerformanceCounterData(PerformanceCounterData* data);
void reportPerformanceCounterData(PerformanceCounterData* data);
void cleanupPerformanceCounterData(PerformanceCounterData* data);

// The mount prompt: 908 to 912 for the five choices, 101 for the sixth
// response or at end of input.
int ciDoMountPrompt(const char* name, const char* volume, const char* item, int allow3, int allow4);
