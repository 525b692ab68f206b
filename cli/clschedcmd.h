// The SCHEDULE command of zqvc: builds the scheduler over the program's
// session and runs it until it stops.
#pragma once
#include "cli/zqvccb.h"

// The scheduler's return code; -1 when SCHEDULE is refused (no generated
// password, loop mode), 102 when the scheduler cannot be made.
int ZqcSchedule(zqvcCB_t* cb);
