// Running out of memory at every allocation of a sign-on in turn: the
// heap's countdown fails the first, the second, ... request of Logon and
// the close that follows, against the loopback server, until a run goes
// through without meeting the failure. Every run must end in success or
// the no-memory code, and leave no block behind.
#include <algorithm>
#include "tests/support/heaptest.h"
#include "tests/support/signontest.h"

namespace {

// Each request is failed twice: the first failure may load the texts of the
// messages it reports, which stay cached; the second run must leave the
// heap exactly as it found it.
TEST_F(Scenario, EveryFailedAllocationOfASignOnEndsInTheNoMemoryCode)
{
    start(scenarioConfig());
    // One sign-on first, so that what is made once per process is made.
    ZqtLogin::passwords = {"secret1"};
    Sess_o* first = session(0);
    ASSERT_EQ(Logon(first), 0);
    end(first);

    // One sign-on and close with the nth request failing: its code; failed
    // tells whether the countdown reached the request at all.
    auto signOn = [&](long n, bool* failed) {
        ZqtLogin::reset();
        ZqtLogin::passwords = {"secret1"};
        Sess_o* s = session(0);
        if (!s) return -1;
        zqvFailNthAllocation(n);
        int rc = Logon(s);
        end(s);
        *failed = !zqvAllocationFailurePending();
        zqvFailNthAllocation(0);
        return rc;
    };
    std::vector<std::string> faults;
    long n = 1;
    for (; n < 20000; ++n) {
        bool failed = false;
        int rc1 = signOn(n, &failed);
        if (!failed) {
            EXPECT_EQ(rc1, 0);
            break;
        }
        // A reply read in more pieces on a loaded machine moves the nth
        // request to another allocation, which may be one that caches a
        // text: a block left is a leak only when a further run leaves one too.
        long left = 0;
        for (int run = 0; run < 3; ++run) {
            zqvMemStats base = zqtHeapStats();
            int rc2 = signOn(n, &failed);
            zqvMemStats now = zqtHeapStats();
            if (rc2 != 0 && rc2 != RC_NO_MEMORY)
                faults.push_back("request " + std::to_string(n) + ": code " + std::to_string(rc2));
            left = now.dirBlockCount != base.dirBlockCount ? std::max(1L, long(now.totalAlloced - base.totalAlloced))
                                                           : long(now.totalAlloced - base.totalAlloced);
            if (left == 0) break;
        }
        if (rc1 != 0 && rc1 != RC_NO_MEMORY)
            faults.push_back("request " + std::to_string(n) + ": code " + std::to_string(rc1));
        if (left)
            faults.push_back("request " + std::to_string(n) + ": " + std::to_string(left) + " bytes left in use");
    }
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
    EXPECT_GT(n, 3) << "a sign-on should allocate more than a few times";
}

} // namespace
