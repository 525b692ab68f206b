// Shell commands and signal wrappers: real commands through /bin/sh, the
// shell itself as the reference for exit statuses, and /proc for zombies.
#include "jur/pscmd.h"
#include "jur/pssignal.h"
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// State letter of a process from /proc ('Z' zombie, 'T' stopped), or 0 when
// the process no longer exists.
char procState(pid_t pid)
{
    std::string stat = zqtReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Waits up to ten seconds for the state to become want.
bool waitForState(pid_t pid, char want)
{
    for (int i = 0; i < 1000; i++) {
        if (procState(pid) == want)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The pid that a command wrote into a file (the shell's $$ is the child).
pid_t readPid(const std::string& file)
{
    for (int i = 0; i < 1000; i++) {
        std::string text = zqtReadFile(file);
        if (!text.empty() && text.back() == '\n')
            return (pid_t)std::stol(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// The wait status the system's shell gives for a command, run by posix_spawn.
int shellStatus(const std::string& command)
{
    pid_t pid;
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -2;
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

TEST(ShellCommand, WaitedCommandsReturnTheirWaitStatus)
{
    struct { const char* command; } cases[] = {
        {"exit 3"}, {"true"}, {"exit 255"}, {"nosuchcommand_zq_4711"}, {"kill -TERM $$"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(psCmdExecute(c.command, 1), shellStatus(c.command)) << c.command;
    EXPECT_EQ(psCmdExecute("exit 3", 1), 3 * 256);
    int missing = psCmdExecute("nosuchcommand_zq_4711", 1);
    EXPECT_TRUE(WIFEXITED(missing));
    EXPECT_EQ(WEXITSTATUS(missing), 127);                 // dash: command not found
}

TEST(ShellCommand, AShellThatCannotStartEndsTheChildWith902)
{
    // One argument above the kernel's 128 KiB limit: exec fails with E2BIG.
    std::string huge(200 * 1024, 'x');
    int saved = dup(2), null = open("/dev/null", O_WRONLY);
    dup2(null, 2);                                        // the child's perror line
    int status = psCmdExecute(huge.c_str(), 1);
    dup2(saved, 2);
    close(saved);
    close(null);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), PS_CMD_EXEC_FAILED_EXIT & 0xFF);
}

TEST(ShellCommand, AFailedForkGives901)
{
    pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        // No more processes for this user: every fork now fails.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        struct rlimit none = {0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            _exit(4);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        _exit(psCmdExecute("true", 1) == RC_CMD_FORK_FAILED &&
              psCmdExecute("true", 0) == RC_CMD_FORK_FAILED ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ShellCommand, UnwaitedCommandsReturnAtOnceAndLeaveNoZombie)
{
    TempDir dir;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(psCmdExecute(("echo $$ > " + dir.file("slow") + "; sleep 1").c_str(), 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));

    std::vector<pid_t> pids;
    for (int i = 0; i < 20; i++) {                        // many ending together
        std::string f = dir.file("p" + std::to_string(i));
        ASSERT_EQ(psCmdExecute(("echo $$ > " + f).c_str(), 0), 0);
        pids.push_back(readPid(f));
    }
    pids.push_back(readPid(dir.file("slow")));
    for (pid_t pid : pids) {
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitForState(pid, 0)) << "pid " << pid << " state " << procState(pid);
    }
    struct sigaction sa;
    sigaction(SIGCHLD, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, DeadSchedChild);
    EXPECT_EQ(sa.sa_flags & (SA_NOCLDSTOP | SA_RESTART), SA_NOCLDSTOP | SA_RESTART);
}

TEST(ShellCommand, WaitedStatusStaysRightBesideUnwaitedCommands)
{
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ(psCmdExecute("exit 5", 0), 0);
        ASSERT_EQ(psCmdExecute("sleep 0.05; exit 4", 0), 0);   // ends during the wait
        EXPECT_EQ(psCmdExecute("sleep 0.1; exit 3", 1), 3 * 256) << i;
        EXPECT_EQ(psCmdExecute("true", 1), 0) << i;
    }
}

TEST(ShellCommand, TheReaperLeavesOtherChildrenToTheirOwner)
{
    TempDir dir;
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    pid_t own = fork();
    ASSERT_GE(own, 0);
    if (own == 0) {
        close(pipeFd[0]);
        _exit(7);
    }
    close(pipeFd[1]);
    char c;
    EXPECT_EQ(read(pipeFd[0], &c, 1), 0);                 // the child is gone
    close(pipeFd[0]);
    ASSERT_TRUE(waitForState(own, 'Z'));

    std::string f = dir.file("cmd");
    ASSERT_EQ(psCmdExecute(("echo $$ > " + f).c_str(), 0), 0);   // its SIGCHLD runs the reaper
    pid_t cmd = readPid(f);
    ASSERT_TRUE(waitForState(cmd, 0));
    EXPECT_EQ(procState(own), 'Z');                        // still ours to collect
    int status = 0;
    ASSERT_EQ(waitpid(own, &status, WNOHANG), own);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(ShellCommand, AStoppedChildDoesNotHangTheProcess)
{
    TempDir dir;
    std::string f = dir.file("stopped");
    ASSERT_EQ(psCmdExecute(("echo $$ > " + f + "; kill -STOP $$; exit 0").c_str(), 0), 0);
    pid_t pid = readPid(f);
    ASSERT_TRUE(waitForState(pid, 'T'));
    EXPECT_EQ(psCmdExecute("exit 3", 1), 3 * 256);         // life goes on
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_TRUE(waitForState(pid, 0));
}

void noteSignal(int) {}

TEST(SignalWrappers, FlagsAndMask)
{
    struct sigaction sa;
    ASSERT_EQ(pkInstallSignalHandler(SIGUSR1, noteSignal), 0);
    sigaction(SIGUSR1, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, noteSignal);
    EXPECT_EQ(sa.sa_flags & (SA_NOCLDSTOP | SA_RESTART | SA_RESETHAND), 0);
    EXPECT_EQ(sigismember(&sa.sa_mask, SIGINT), 0);

    ASSERT_EQ(install_sig_handler(SIGUSR2, noteSignal), 0);
    sigaction(SIGUSR2, nullptr, &sa);
    EXPECT_EQ(sa.sa_flags & SA_NOCLDSTOP, SA_NOCLDSTOP);

    ASSERT_EQ(pkInstallSignalHandler(SIGUSR1, SIG_IGN), 0);
    sigaction(SIGUSR1, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_IGN);
    EXPECT_EQ(pkInstallSignalHandler(SIGKILL, noteSignal), -1);
    EXPECT_EQ(pkInstallSignalHandler(0, noteSignal), -1);
}

}  // namespace
