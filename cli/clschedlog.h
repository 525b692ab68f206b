// Pruning of the schedule log after a scheduled run: the kept lines go to
// a work file made fresh in the log's folder, which is renamed over the
// log only once every line reached its place; pruned lines are saved
// beside it when the retention asks for it.
#pragma once
#include "runtime/options/optrecord.h"

extern const char SCHED_SAVE_NAME[];   // "zqvsched.pru"

// 0 when done or not needed, -1 after a failure (message 1485; the log
// stays as it was). Options from opts, or the thread's record when null.
int PruneScheduleLog(const clientOptions* opts = nullptr);
