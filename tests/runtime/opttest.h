// Shared by the option tests: the national-language table is set up once
// per test program, as the client library's start-up does before options.
#pragma once
#include "runtime/nlsinfo.h"

#include <gtest/gtest.h>

namespace {
struct OptTestEnv : ::testing::Environment {
    void SetUp() override { nlsInit(); }
};
[[maybe_unused]] ::testing::Environment* const optTestEnv =
    ::testing::AddGlobalTestEnvironment(new OptTestEnv);
}  // namespace
