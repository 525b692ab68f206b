// What the tests' main tells its callers (CTest, scripts/test and tests
// that run a test program as a child).
#pragma once

// The exit status of a run whose tests were all skipped.
constexpr int ZQT_SKIP_STATUS = ZQ_TEST_SKIP_STATUS;   // set by the build
// Each skip prints "<mark> <suite>.<test>: <reason>" on a line of its own.
#define ZQT_SKIP_MARK "zqtest-skipped"
