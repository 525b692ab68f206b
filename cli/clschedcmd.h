// The SCHEDULE command of zqvc: builds the scheduler over the program's
// session and runs it until it stops.
#pragma once
#include "cli/zqvccb.h"

// The scheduler's return code; -1 when SCHEDULE is refused (no generated
// password, loop mode), 102 when the scheduler cannot be made.
int ZqcSchedule(zqvcCB_t* cb);

// Inside a schedule, the backup, archive, restore and retrieve commands
// mark their start, end and statistics in the schedule log (messages 11432
// to 11435, with the schedule's name and window start).
bool schedRunMessagesOn(const zqvcCB_t* cb);
void schedRunMessage(zqvcCB_t* cb, unsigned msgNum);
