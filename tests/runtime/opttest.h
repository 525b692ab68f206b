// Shared by the option tests: the client library is started once per test
// program, as every program does before it makes its option object, with
// the trace object on standard error.
#pragma once
#include "runtime/coreinit.h"
#include "runtime/trace.h"

#include <gtest/gtest.h>

namespace {
struct OptTestEnv : ::testing::Environment {
    void SetUp() override
    {
        ASSERT_EQ(zqCoreInit(), 0);
        ASSERT_EQ(new_TraceObject(), 0);
        trStartTracing();
    }
    void TearDown() override
    {
        delete_TraceObject();
        zqCoreCleanUp();
    }
};
[[maybe_unused]] ::testing::Environment* const optTestEnv =
    ::testing::AddGlobalTestEnvironment(new OptTestEnv);
}  // namespace
