// Shared by the option tests: the client library is started once per test
// program, as every program does before it makes its option object.
#pragma once
#include "runtime/coreinit.h"

#include <gtest/gtest.h>

namespace {
struct OptTestEnv : ::testing::Environment {
    void SetUp() override { ASSERT_EQ(zqCoreInit(), 0); }
    void TearDown() override { zqCoreCleanUp(); }
};
[[maybe_unused]] ::testing::Environment* const optTestEnv =
    ::testing::AddGlobalTestEnvironment(new OptTestEnv);
}  // namespace
