// Tests that need root or the test users (made by scripts/testusers):
// without root they skip and say so; as root nothing may stop them, so a
// missing test user fails the test. scripts/test fails a run as root in
// which a test skipped with this reason.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

constexpr const char* ZQT_RUN_USER = "zqtprivrun";   // runs the programs
constexpr const char* ZQT_OWN_USER = "zqtprivown";   // owns files of another user
// Uses the installed programs; no other test runs as it, so what it leaves
// in shared memory is the installation test's.
constexpr const char* ZQT_INSTALL_USER = "zqtprivins";
#define ZQT_NEEDS_ROOT "needs root: "

// True when the test users exist.
bool zqtTestUsersPresent();

#define ZQT_REQUIRE_ROOT(why)                                   \
    do {                                                        \
        if (geteuid() != 0) GTEST_SKIP() << ZQT_NEEDS_ROOT << why; \
    } while (0)
#define ZQT_REQUIRE_TEST_USERS(why)                                                        \
    do {                                                                                   \
        ZQT_REQUIRE_ROOT(why);                                                             \
        ASSERT_TRUE(zqtTestUsersPresent()) << "the test users are missing: run scripts/testusers"; \
    } while (0)
