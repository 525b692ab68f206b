// Shared by the heap, pool and out-of-memory tests: the heap's counters as
// a fresh pool check recounts them, and a fixture that starts and ends each
// test with every trace class off and the memory module reset.
#pragma once
#include "runtime/memheap.h"
#include "runtime/trace.h"

#include <gtest/gtest.h>
#include <cstring>

inline zqvMemStats zqtHeapStats()
{
    zqvCheckMemory();
    zqvMemStats s;
    zqvGetMemStats(&s);
    return s;
}

class MemoryTest : public ::testing::Test {
protected:
    virtual void resetMemory() = 0;     // the module under test back to its start
    void SetUp() override
    {
        memset(Trace, 0, sizeof Trace);
        resetMemory();
    }
    void TearDown() override
    {
        memset(Trace, 0, sizeof Trace);
        resetMemory();
    }
};
