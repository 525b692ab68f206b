// QUERY SCHEDULE: the node's schedules as the server defines them, one
// message per field.
#pragma once
#include "cli/clschedverbs.h"
#include "session/session.h"

#include <cstddef>

constexpr size_t SCHED_FIELD_TEXT = 128;   // buffers of the formatted fields

// 0 when all went well or the server has no schedules, else -1.
int QuerySchedules(Sess_o* sess);
void DisplaySched(const schedListRecord* rec);
void showInterval(uint32_t value, uint32_t unit, char* buffer);
void showDayOfWeek(uint32_t code, char* buffer);
void CsShowDate(const nfDate* date, char* buffer);
