// The remembered pid and effective user id: asked for once, and asked anew
// in a forked child, which has its own pid and may take another user's ids
// by a system call of its own.
#include "jur/psself.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a forked child; its exit status (0: all held).
int inChild(int (*body)())
{
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}   // namespace

TEST(Self, AForkedChildHasItsOwnPid)
{
    ASSERT_EQ(psSelfPid(), getpid());
    ASSERT_EQ(psSelfEuid(), geteuid());
    EXPECT_EQ(inChild([] { return psSelfPid() == getpid() ? 0 : 1; }), 0);
    EXPECT_EQ(psSelfPid(), getpid());
}

TEST(Self, AForkedChildThatTakesAnotherUserSeesIt)
{
    if (geteuid() != 0) GTEST_SKIP() << "taking another user's id needs root";
    ASSERT_EQ(psSelfEuid(), 0u);
    EXPECT_EQ(inChild([] {
                  // Straight to the system, as a child between fork and exec does.
                  if (syscall(SYS_setresuid, 65534, 65534, 65534) != 0) return 2;
                  return psSelfEuid() == 65534u ? 0 : 1;
              }),
              0);
    EXPECT_EQ(psSelfEuid(), 0u);
}
