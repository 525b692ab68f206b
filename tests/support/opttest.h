// Shared by the option tests: the client library is started once per test
// program, as every program does before it makes its option object, with
// the trace object on standard error.
#pragma once
#include "runtime/coreinit.h"
#include "runtime/trace.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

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

// A client installation in a temporary tree: ZQV_DIR names root/inst (for
// zqv.sys), ZQV_CONFIG root/user.opt; the other variables of the
// environment step are unset. zqtOptClearEnvironment puts them away again.
inline void zqtOptClearEnvironment()
{
    for (const char* v : {"ZQV_DIR", "ZQV_CONFIG", "ZQV_LOG", "ZQVI_DIR", "ZQVI_CONFIG", "ZQVI_LOG"})
        unsetenv(v);
}
inline void zqtOptInstallation(const std::string& root)
{
    zqtOptClearEnvironment();
    mkdir((root + "/inst").c_str(), 0755);
    setenv("ZQV_DIR", (root + "/inst").c_str(), 1);
    setenv("ZQV_CONFIG", (root + "/user.opt").c_str(), 1);
}
