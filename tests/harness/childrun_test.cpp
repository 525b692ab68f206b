// The test harness itself: the child runner (status, output, time bound,
// user, environment), a child's failure or skip made the parent's, and
// CTest's verdict on a test that starts a child, with failures planted.
#include "tests/support/childrun.h"
#include "tests/support/main/testmain.h"
#include "tests/support/privtest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string plant()
{
    const char* p = getenv("ZQT_PLANT");
    return p ? p : "";
}

// The failures a call adds, intercepted.
std::vector<std::string> failuresOf(const std::function<void()>& call)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter trap(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        call();
    }
    std::vector<std::string> out;
    for (int i = 0; i < results.size(); ++i) out.push_back(results.GetTestPartResult(i).message());
    return out;
}

} // namespace

// ---- Children started by the tests below ----

// The children fail, skip and hang on purpose: only as children.
const char* kChildEnv = "ZQT_HARNESS_CHILD";
#define ONLY_AS_CHILD() \
    if (!getenv(kChildEnv)) GTEST_SKIP() << "runs only as a child of the harness tests"

TEST(HarnessChild, Passes)
{
    ONLY_AS_CHILD();
    printf("ZQT passed 1\n");
}

TEST(HarnessChild, Fails)
{
    ONLY_AS_CHILD();
    // A skipped child's lines, printed by a child that fails.
    printf("[  SKIPPED ] Something.Else (0 ms)\n%s Something.Else: printed\n", ZQT_SKIP_MARK);
    ADD_FAILURE() << "the child's own failure";
}

TEST(HarnessChild, Skips)
{
    ONLY_AS_CHILD();
    GTEST_SKIP() << "the child skips";
}

TEST(HarnessChild, Hangs)
{
    ONLY_AS_CHILD();
    sleep(60);
}

TEST(HarnessChild, ReportsItsIds)
{
    ONLY_AS_CHILD();
    printf("ZQT ids %d %d %d %d\n", int(getuid()), int(geteuid()), int(getgid()), int(getegid()));
}

// ---- The runner ----

TEST(ChildRun, StatusOutputEnvironmentAndTimeBound)
{
    setenv("ZQT_HARNESS_GONE", "there", 1);
    struct Case {
        const char* name;
        std::vector<std::string> argv, env;
        int seconds, status;
        bool timedOut;
        std::string output;
    } cases[] = {
        {"exit status and output", {"sh", "-c", "echo out; echo err >&2; exit 3"}, {}, 20, 3, false, "out\nerr\n"},
        {"ended by a signal", {"sh", "-c", "kill -TERM $$"}, {}, 20, 128 + SIGTERM, false, ""},
        {"environment set and removed", {"sh", "-c", "echo ${ZQT_HARNESS_NEW}-${ZQT_HARNESS_GONE:-none}"},
         {"ZQT_HARNESS_NEW=set", "ZQT_HARNESS_GONE"}, 20, 0, false, "set-none\n"},
        {"not found", {"/nonexistent/program"}, {}, 20, 127, false, ""},
        {"overrun", {"sleep", "30"}, {}, 1, 128 + SIGKILL, true, ""},
        // What it left running keeps the output open: the child's end counts.
        {"grandchild keeps the output", {"sh", "-c", "sleep 30 & echo left"}, {}, 20, 0, false, "left\n"},
    };
    for (const Case& c : cases) {
        ZqtChild child;
        child.argv = c.argv;
        child.env = c.env;
        child.seconds = c.seconds;
        auto start = std::chrono::steady_clock::now();
        ZqtChildResult r = zqtRunChild(child);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
        EXPECT_EQ(r.timedOut, c.timedOut) << c.name;
        if (c.status != 127) {
            EXPECT_EQ(r.output, c.output) << c.name;
        }
        EXPECT_LT(took, c.seconds + 3.0) << c.name;
    }
    unsetenv("ZQT_HARNESS_GONE");
}

TEST(ChildRun, InputReachesTheChild)
{
    ZqtChild child;
    child.argv = {"sh", "-c", "read a; read b; echo \"$b $a\""};
    child.input = "one\ntwo\n";
    ZqtChildResult r = zqtRunChild(child);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "two one\n");
}

// A child test that fails, skips, hangs or matches nothing fails its parent;
// one that passes does not.
TEST(ChildRun, AChildsFailureIsTheParentsFailure)
{
    struct Case {
        const char* test;
        int seconds;
        const char* failure;   // nullptr: none
    } cases[] = {
        {"HarnessChild.Passes", 60, nullptr},
        {"HarnessChild.Fails", 60, "failed with status 1"},
        {"HarnessChild.Skips", 60, "was skipped"},
        {"HarnessChild.Hangs", 1, "overran its 1 s"},
        {"HarnessChild.NoSuchTest", 60, "did not run"},
    };
    for (const Case& c : cases) {
        ZqtChild child;
        child.seconds = c.seconds;
        child.env = {std::string(kChildEnv) + "=1"};
        std::string out;
        auto failures = failuresOf([&] { out = zqtRunChildTest("", c.test, child); });
        if (!c.failure) {
            EXPECT_TRUE(failures.empty()) << c.test << ": " << (failures.empty() ? "" : failures[0]);
            EXPECT_EQ(zqtChildReports(out)["passed"], "1") << out;
            continue;
        }
        ASSERT_EQ(failures.size(), 1u) << c.test;
        EXPECT_NE(failures[0].find(c.failure), std::string::npos) << c.test << ": " << failures[0];
        if (std::string(c.test) == "HarnessChild.Fails") {   // the child's own words, indented
            EXPECT_NE(failures[0].find("    | "), std::string::npos) << failures[0];
        }
    }
}

// A copy of this program in a folder made for the test, run as the test
// user: it runs with the user's ids and group alone.
TEST(ChildRun, ACopyRunsAsTheTestUser)
{
    ZQT_REQUIRE_TEST_USERS("to run a child as a test user");
    uid_t uid;
    gid_t gid;
    ASSERT_TRUE(zqtUserIds(ZQT_RUN_USER, &uid, &gid));
    ZqtUserDir dir;
    std::string copy = dir.copyIn(zqtSelfPath(), "harnesschild", 0755);
    ASSERT_FALSE(copy.empty());
    ZqtChild child;
    child.user = ZQT_RUN_USER;
    child.dir = dir.path();
    child.env = {std::string(kChildEnv) + "=1",
                 "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};   // as for every child run as a test user
    std::string out = zqtRunChildTest(copy, "HarnessChild.ReportsItsIds", child);
    std::string id = std::to_string(uid), g = std::to_string(gid);
    EXPECT_EQ(zqtChildReports(out)["ids"], id + " " + id + " " + g + " " + g) << out;
}

// ---- CTest's verdict ----

// Passes as it stands; ZQT_PLANT plants a failure, a failing child or a
// skip. It prints a skipped child's output first, as the agent tests do.
TEST(Planted, TestBesideASkippingChild)
{
    ZqtChild child;
    child.argv = {zqtSelfPath(), "--gtest_filter=HarnessChild.Skips"};
    child.env = {std::string(kChildEnv) + "=1"};
    ZqtChildResult r = zqtRunChild(child);
    printf("%s", r.output.c_str());
    EXPECT_EQ(r.status, ZQT_SKIP_STATUS);
    if (plant() == "fail") ADD_FAILURE() << "planted failure";
    if (plant() == "childfail") {
        ZqtChild failing;
        failing.env = {std::string(kChildEnv) + "=1"};
        zqtRunChildTest("", "HarnessChild.Fails", failing);
    }
    if (plant() == "skip") GTEST_SKIP() << "planted skip";
}

// CTest runs the planted test as the build registered it: a failure is
// reported failed whatever the children print, a skip skipped.
TEST(CTestVerdict, AFailingTestIsFailedWhateverItsChildrenPrint)
{
    const std::string tests = ZQ_BINARY_DIR "/tests/harness_childrun_test[1]_tests.cmake";
    struct stat st;
    ASSERT_EQ(stat(tests.c_str(), &st), 0) << tests;
    TempDir dir;
    zqtWriteFile(dir.file("CTestTestfile.cmake"), "include(\"" + tests + "\")\n");
    struct Case {
        const char* plant;
        int ctestStatus;
        const char* verdict;
    } cases[] = {
        {"", 0, "Passed"},
        {"fail", 8, "***Failed"},
        {"childfail", 8, "***Failed"},
        {"skip", 0, "***Skipped"},
    };
    for (const Case& c : cases) {
        ZqtChild ctest;
        ctest.argv = {ZQ_CTEST_COMMAND, "-R", "^harness\\.Planted\\.TestBesideASkippingChild$"};
        ctest.dir = dir.path();
        ctest.env = {std::string("ZQT_PLANT=") + c.plant};
        ctest.seconds = 100;
        ZqtChildResult r = zqtRunChild(ctest);
        EXPECT_EQ(r.status, c.ctestStatus) << c.plant << "\n" << r.output;
        size_t line = r.output.find("harness.Planted.TestBesideASkippingChild .");
        ASSERT_NE(line, std::string::npos) << c.plant << "\n" << r.output;
        std::string verdict = r.output.substr(line, r.output.find('\n', line) - line);
        EXPECT_NE(verdict.find(c.verdict), std::string::npos) << c.plant << ": " << verdict;
        if (std::string(c.verdict) != "***Skipped") {
            EXPECT_EQ(verdict.find("Skipped"), std::string::npos) << verdict;
        }
    }
}
