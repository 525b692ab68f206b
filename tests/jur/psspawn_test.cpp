// A start whose caller goes on while the child executes the program: the
// child runs with the caller's signal mask (not the one that holds signals
// back until the exec), and a program that cannot be executed gives its
// errno at the end as psSpawn does, its child reaped.
#include "jur/psstathlp.h"
#include "tests/support/testsupport.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace {

// The SigBlk line of a status file as a mask.
unsigned long long blockedIn(const std::string& status)
{
    size_t at = status.find("SigBlk:");
    return at == std::string::npos ? ~0ULL : std::stoull(status.substr(at + 7), nullptr, 16);
}

TEST(SpawnJob, TheChildHasTheCallersMask)
{
    sigset_t mask, old;
    sigemptyset(&mask);
    sigaddset(&mask, SIGUSR1);
    pthread_sigmask(SIG_SETMASK, &mask, &old);
    psSpawnJob job;
    const int begun = psSpawnBegin(&job, "/bin/sleep", "30");
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_EQ(begun, 0);
    const pid_t pid = psSpawnEnd(&job);
    ASSERT_GT(pid, 0);
    // The spawn is over once the program runs: its mask is the one it started with.
    const std::string seen = zqtReadFile("/proc/" + std::to_string(pid) + "/status");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(blockedIn(seen), 1ULL << (SIGUSR1 - 1)) << seen;
}

TEST(SpawnJob, AProgramThatCannotStartGivesItsErrno)
{
    TempDir dir;
    zqtWriteFile(dir.file("plain"), "not a program\n");
    chmod(dir.file("plain").c_str(), 0644);
    const struct {
        std::string path;
        int err;
    } cases[] = {{dir.file("missing"), ENOENT}, {dir.file("plain"), EACCES}, {std::string(2000, 'a'), ENAMETOOLONG}};
    for (const auto& c : cases) {
        psSpawnJob job;
        ASSERT_EQ(psSpawnBegin(&job, c.path.c_str(), "x"), 0) << c.err;
        errno = 0;
        EXPECT_EQ(psSpawnEnd(&job), -1) << c.err;
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(waitpid(job.pid, nullptr, WNOHANG), -1) << c.err;
    }
}

} // namespace
