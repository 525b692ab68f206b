// The length of a scheduler minute. Schedules count in minutes; a build
// made for the tests (ZQ_TEST_TIME_SCALE) lets the environment shorten the
// minute so that a run with sleeps and retries takes seconds. Any other
// build always uses 60 seconds.
#pragma once
#include <cstdint>

constexpr uint32_t SCHED_MINUTE_SECONDS = 60;
// The environment setting a test build reads: seconds per minute, 1 to 60.
constexpr const char* SCHED_TEST_MINUTE_ENV = "ZQ_TEST_SCHED_MINUTE";

uint32_t schedMinuteSeconds();
// Seconds of the given number of scheduler minutes.
uint32_t schedMinutes(uint32_t minutes);
