// Running out of memory at every allocation of a sign-on in turn: the
// heap's countdown fails the first, the second, ... request of Logon and
// the close that follows, against the loopback server, until a run goes
// through without meeting the failure. Every run must end in success or
// the no-memory code, and leave the heap as it found it.
#include "tests/runtime/heaptest.h"
#include "tests/session/signontest.h"

namespace {

// Off until the session layer mends what it finds: blocks left in use after
// a failure in or after TcpOpen, and code -50 when the connect timer
// cannot be made. Run it with --gtest_also_run_disabled_tests.
TEST_F(Scenario, DISABLED_EveryFailedAllocationOfASignOnEndsInTheNoMemoryCode)
{
    start(scenarioConfig());
    // One sign-on first, so that what is made once per process is made.
    ZqtLogin::passwords = {"secret1"};
    Sess_o* first = session(0);
    ASSERT_EQ(Logon(first), 0);
    end(first);
    zqvMemStats base = zqtHeapStats();

    std::vector<std::string> faults;
    long n = 1;
    for (; n < 20000; ++n) {
        ZqtLogin::reset();
        ZqtLogin::passwords = {"secret1"};
        Sess_o* s = session(0);
        ASSERT_NE(s, nullptr);
        zqvFailNthAllocation(n);
        int rc = Logon(s);
        end(s);
        bool failed = !zqvAllocationFailurePending();
        zqvFailNthAllocation(0);
        if (!failed) {
            EXPECT_EQ(rc, 0);
            break;
        }
        if (rc != 0 && rc != RC_NO_MEMORY)
            faults.push_back("request " + std::to_string(n) + ": code " + std::to_string(rc));
        zqvMemStats now = zqtHeapStats();
        if (now.totalAlloced != base.totalAlloced || now.dirBlockCount != base.dirBlockCount)
            faults.push_back("request " + std::to_string(n) + ": " +
                             std::to_string(now.totalAlloced - base.totalAlloced) + " bytes left in use");
    }
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
    EXPECT_GT(n, 3) << "a sign-on should allocate more than a few times";
}

} // namespace
