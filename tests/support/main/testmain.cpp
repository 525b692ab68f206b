// The main of every test program: GoogleTest's, except that a run in which
// every test that ran was skipped ends with the skip status, and each skip
// reason is printed on one marked line. CTest tells a skip by that status
// alone, so nothing a test or its children print can turn a failure into a
// skip.
#include "tests/support/main/testmain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The test's name is taken at its start: asking GoogleTest for it while a
// result is reported would wait on a lock the reporter holds.
class SkipReasons : public ::testing::EmptyTestEventListener {
    std::string current_ = "?";
    void OnTestStart(const ::testing::TestInfo& t) override
    {
        current_ = std::string(t.test_suite_name()) + "." + t.name();
    }
    void OnTestPartResult(const ::testing::TestPartResult& r) override
    {
        if (!r.skipped()) return;
        std::string reason = r.message();
        for (char& c : reason)
            if (c == '\n' || c == '\r') c = ' ';
        printf("%s %s: %s\n", ZQT_SKIP_MARK, current_.c_str(), reason.empty() ? "(no reason given)" : reason.c_str());
        fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipReasons);
    int rc = RUN_ALL_TESTS();
    const ::testing::UnitTest* u = ::testing::UnitTest::GetInstance();
    if (rc == 0 && u->skipped_test_count() > 0 && u->successful_test_count() == 0) return ZQT_SKIP_STATUS;
    return rc;
}
